# Each library compiles against an include view: a folder in the build tree
# holding links to its own source folders and to those of the libraries it
# depends on, and nothing else. An include that climbs to a library above
# therefore fails to compile instead of waiting for a review to notice it.

set(TALVO_VIEWS_DIR ${CMAKE_BINARY_DIR}/include_views)

# Makes |view| show each source folder in |dirs| at its own relative path.
# A folder inside another listed folder is already shown through its parent's
# link (and must not be linked again: that would write into the sources).
function(_talvo_make_view view dirs)
  file(REMOVE_RECURSE ${view})
  foreach(dir IN LISTS dirs)
    set(nested FALSE)
    foreach(other IN LISTS dirs)
      string(FIND "${dir}" "${other}/" at)
      if(at EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    if(nested)
      continue()
    endif()
    get_filename_component(parent ${view}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${view}/${dir} SYMBOLIC)
  endforeach()
endfunction()

# talvo_library(NAME name DIR folder [MODULE] [SOURCES ...]
#               [DEPS talvo libraries ...] [HEADERS talvo libraries ...]
#               [LIBS external targets ...])
# DIR is the folder the library owns, relative to the source root. A MODULE
# is a shared object loaded at run time; HEADERS are libraries whose headers
# it sees without linking them.
function(talvo_library)
  cmake_parse_arguments(ARG "MODULE" "NAME;DIR" "SOURCES;DEPS;HEADERS;LIBS"
    ${ARGN})
  set(dirs ${ARG_DIR})
  foreach(dep IN LISTS ARG_DEPS ARG_HEADERS)
    get_property(dep_dirs GLOBAL PROPERTY TALVO_VIEW_${dep})
    list(APPEND dirs ${dep_dirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set_property(GLOBAL PROPERTY TALVO_VIEW_${ARG_NAME} "${dirs}")
  set(view ${TALVO_VIEWS_DIR}/${ARG_NAME})
  _talvo_make_view(${view} "${dirs}")

  if(ARG_MODULE)
    add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  endif()
  target_include_directories(${ARG_NAME} PRIVATE ${view})
  talvo_relative_paths(${ARG_NAME} ${view})
endfunction()

# The program's bytes depend on the sources alone, not on where they or the
# build folder lie: paths in log lines and debug data are relative, and a
# header reached through |view| is named as in the sources. (Tests keep
# absolute paths: some find their data beside their own file.)
function(talvo_relative_paths target view)
  target_compile_options(${target} PRIVATE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=
    -ffile-prefix-map=${view}/=)
endfunction()

# talvo_tests(NAME name LIBRARY library [DEPS ...])
# A test program of the calling folder's *_unittest.cc files for |library|,
# compiled against that library's view plus the views of its test helpers in
# DEPS.
function(talvo_tests)
  if(NOT TALVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;LIBRARY" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_unittest.cc)
  set(dirs "")
  foreach(dep IN LISTS ARG_LIBRARY ARG_DEPS)
    get_property(dep_dirs GLOBAL PROPERTY TALVO_VIEW_${dep})
    list(APPEND dirs ${dep_dirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(view ${TALVO_VIEWS_DIR}/${ARG_NAME})
  _talvo_make_view(${view} "${dirs}")

  add_executable(${ARG_NAME} ${sources})
  target_include_directories(${ARG_NAME} PRIVATE ${view})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARY} ${ARG_DEPS}
    GTest::gmock GTest::gtest_main)
  # The desktop libraries keep some memory until exit on purpose. No test
  # drives the accessibility bus, and a toolkit that starts one on a test's
  # private session bus leaves its daemons behind.
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan_suppressions.txt"
    ENVIRONMENT_MODIFICATION "NO_AT_BRIDGE=set:1")
endfunction()

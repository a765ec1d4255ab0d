#include "base/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace base {
namespace {

TEST(SharedLibraryTest, BindsAFunctionOfALoadedLibrary) {
  std::string error;
  std::unique_ptr<SharedLibrary> library =
      SharedLibrary::Open("libm.so.6", &error);
  ASSERT_TRUE(library) << error;
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(library->Bind("cos", &cosine, &error)) << error;
  EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibraryTest, SaysWhyALibraryOrSymbolIsMissing) {
  std::string error;
  EXPECT_FALSE(SharedLibrary::Open("libtalvo-not-there.so.7", &error));
  EXPECT_NE(error.find("libtalvo-not-there.so.7"), std::string::npos) << error;

  std::unique_ptr<SharedLibrary> library =
      SharedLibrary::Open("libm.so.6", &error);
  ASSERT_TRUE(library) << error;
  void (*missing)() = nullptr;
  error.clear();
  EXPECT_FALSE(library->Bind("talvo_no_such_function", &missing, &error));
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(error.find("talvo_no_such_function"), std::string::npos) << error;
}

// The library's own link decides when its imports must be there: one
// linked to bind at once is refused when it loads, naming what is missing;
// one that binds on first call loads, and fails only if that call comes.
TEST(SharedLibraryTest, BindsImportsWhenTheLibraryWasLinkedTo) {
  struct Case {
    const char* path;
    bool loads;
  };
  for (const Case& c : {Case{TALVO_MISSING_IMPORT_NOW, false},
                        Case{TALVO_MISSING_IMPORT_LAZY, true}}) {
    std::string error;
    std::unique_ptr<SharedLibrary> library =
        SharedLibrary::Open(c.path, &error);
    EXPECT_EQ(library != nullptr, c.loads) << c.path;
    if (!c.loads) {
      EXPECT_NE(error.find("talvo_function_nobody_defines"), std::string::npos)
          << error;
    }
  }
}

}  // namespace
}  // namespace base

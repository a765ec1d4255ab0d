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

}  // namespace
}  // namespace base

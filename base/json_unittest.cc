#include "base/json.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(JsonTest, WritesMembersSorted) {
  Value value = Value::object();
  value["b"] = 1;
  value["a"] = "x";
  value["C"] = Value::array({1, "two"});
  EXPECT_EQ(WriteJson(value), R"({"C":[1,"two"],"a":"x","b":1})");
}

TEST(JsonTest, BadInputGivesNoValueWithoutThrowing) {
  for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]", "\xff"}) {
    EXPECT_FALSE(ParseJson(text).has_value()) << text;
  }
  auto value = ParseJson(R"({"GS":{"UUID":"abc"}})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)["GS"]["UUID"], "abc");
}

TEST(JsonTest, InvalidUtf8IsReplacedWhenWritten) {
  Value value = std::string("ok\xff");
  EXPECT_EQ(WriteJson(value), "\"ok\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace base

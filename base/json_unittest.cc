/*
 * Checks ParseJson and WriteJson: sorted compact output, no value and no exception for bad or
 * over-deep input, and replacement of invalid UTF-8 on writing.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(JsonTest, WritesMembersSorted) {
  Value value = Value::object();
  value["b"] = 1;
  value["a"] = "x";
  value["C"] = Value::array({1, "two"});
  // Byte order puts uppercase "C" before "a" and "b", whatever the insertion order.
  EXPECT_EQ(WriteJson(value), R"({"C":[1,"two"],"a":"x","b":1})");
}

TEST(JsonTest, BadInputGivesNoValueWithoutThrowing) {
  for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]", "\xff"}) {
    EXPECT_FALSE(ParseJson(text).has_value()) << text;
  }
  // What follows a NUL byte would otherwise go unread, and be lost when
  // the value is written back.
  EXPECT_FALSE(ParseJson(std::string("{\"a\":1}\0{\"b\":2}", 15)).has_value());
  auto value = ParseJson(R"({"GS":{"UUID":"abc"}})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)["GS"]["UUID"], "abc");
}

TEST(JsonTest, NestingBeyondTheBoundIsRefused) {
  auto nested = [](int depth, const char* open, const char* inner,
                   const char* close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
      text += close;
    return text;
  };
  // By these cases, 16 levels of arrays, or 15 objects around an empty one, are accepted, and one
  // more level of either shape is refused.
  EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth, "[", "1", "]")).has_value());
  EXPECT_TRUE(
      ParseJson(nested(kMaxJsonDepth - 1, "{\"a\":", "{}", "}")).has_value());
  for (const std::string& text :
       {nested(kMaxJsonDepth + 1, "[", "1", "]"),
        nested(kMaxJsonDepth, "{\"a\":", "[]", "}"),
        nested(20000, "[", "", "]"),
        "{\"x\":1,\"y\":" + nested(20000, "[", "", "]") + "}",
        nested(20000, "[", "", "")}) {
    EXPECT_FALSE(ParseJson(text).has_value()) << text.substr(0, 40);
  }
}

TEST(JsonTest, InvalidUtf8IsReplacedWhenWritten) {
  Value value = std::string("ok\xff");
  EXPECT_EQ(WriteJson(value), "\"ok\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace base

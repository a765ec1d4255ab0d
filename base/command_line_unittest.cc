/*
 * Checks how CommandLine parses argv into switches and plain arguments. Also covers empty results
 * for missing switches, replacement on append, the ASCII-only and path reads, and the process-wide
 * object that is created only once.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(CommandLineTest, ParsesSwitchesWithAndWithoutValues) {
  const char* argv[] = {
      "prog",   "--lang=de", "--nometrics", "--host=https://a/?x=1",
      "plain",  "-single",   "--empty=",    "--",
      "--after"};
  // Of the nine entries, four are switches and "--" is consumed as the end marker; "plain",
  // "-single" and "--after" stay arguments.
  CommandLine command_line(9, argv);
  EXPECT_EQ(command_line.GetSwitchValueASCII("lang"), "de");
  EXPECT_TRUE(command_line.HasSwitch("nometrics"));
  EXPECT_EQ(command_line.GetSwitchValueASCII("nometrics"), "");
  // Only the first "=" separates name and value.
  EXPECT_EQ(command_line.GetSwitchValueASCII("host"), "https://a/?x=1");
  // "--empty=" is a switch with an empty value, so HasSwitch is true though the value reads as
  // empty.
  EXPECT_TRUE(command_line.HasSwitch("empty"));
  EXPECT_FALSE(command_line.HasSwitch("single"));
  EXPECT_FALSE(command_line.HasSwitch("after"));
  EXPECT_EQ(command_line.args(),
            (std::vector<std::string>{"plain", "-single", "--after"}));
}

TEST(CommandLineTest, MissingSwitchesReadEmpty) {
  CommandLine command_line;
  EXPECT_FALSE(command_line.HasSwitch("profile"));
  EXPECT_EQ(command_line.GetSwitchValueASCII("profile"), "");
  EXPECT_TRUE(command_line.GetSwitchValuePath("profile").empty());
}

TEST(CommandLineTest, AppendingReplacesTheCallersValue) {
  const char* argv[] = {"prog", "--version=9.9.9.9", "--pipeid=mine"};
  CommandLine command_line(3, argv);
  command_line.AppendSwitchASCII("version", "0.0.0.0");
  command_line.AppendSwitchPath("pipeid", "/tmp/x");
  command_line.AppendSwitch("nometrics");
  EXPECT_EQ(command_line.GetSwitchValueASCII("version"), "0.0.0.0");
  EXPECT_EQ(command_line.GetSwitchValuePath("pipeid"), "/tmp/x");
  // Three entries: version and pipeid are replaced in place, and nometrics is added.
  EXPECT_EQ(command_line.switches().size(), 3u);
}

TEST(CommandLineTest, AsciiReadRejectsOtherTextButPathReadKeepsIt) {
  const char* argv[] = {"prog", "--profile=/home/j\xc3\xbcrgen"};
  CommandLine command_line(2, argv);
  // The value holds non-ASCII bytes, so the ASCII read gives empty text while the path read keeps
  // the bytes.
  EXPECT_EQ(command_line.GetSwitchValueASCII("profile"), "");
  EXPECT_EQ(command_line.GetSwitchValuePath("profile"), "/home/j\xc3\xbcrgen");
}

TEST(CommandLineTest, ProcessObjectIsCreatedOnce) {
  // Reset both first and last, so other tests in the same process find no object left over.
  CommandLine::ResetForTesting();
  EXPECT_EQ(CommandLine::ForCurrentProcess(), nullptr);
  const char* first[] = {"prog", "--a=1"};
  const char* second[] = {"prog", "--a=2"};
  EXPECT_TRUE(CommandLine::Init(2, first));
  EXPECT_FALSE(CommandLine::Init(2, second));
  EXPECT_EQ(CommandLine::ForCurrentProcess()->GetSwitchValueASCII("a"), "1");
  CommandLine::ResetForTesting();
}

}  // namespace
}  // namespace base

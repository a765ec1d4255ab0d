#include "updatechecker/ui/failure_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "resources/string_ids.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace talvo {
namespace {

class FailureTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string tag = u"en";
    RcL10nHandler::GetInstance()->SetLanguage(&tag);
  }
};

TEST_F(FailureTextTest, EveryKnownCauseHasItsLine) {
  for (int32_t cause = 1; cause <= static_cast<int32_t>(FailureCause::kLast);
       ++cause) {
    EXPECT_FALSE(
        FailureCauseText({static_cast<FailureCause>(cause), 1}).empty())
        << cause;
  }
  EXPECT_EQ(FailureCauseText({}), "");
}

TEST_F(FailureTextTest, TheCauseGoesUnderTheHeadlineWithItsDetail) {
  EXPECT_EQ(
      FailureText(kStringDownloadFailed, {FailureCause::kServerError, 404}),
      "Failed to download Talvo Zeph.\n"
      "The server answered with an error (404).");
  EXPECT_EQ(
      FailureText(kStringPackageCorrupted, {FailureCause::kInstallerFailed, 7}),
      "The package is corrupted.\n"
      "The package's installer ended with code 7.");
  // A disk without room: the amounts in the progress line's units, and
  // where the part is kept.
  EXPECT_EQ(FailureText(kStringDownloadFailed,
                        {FailureCause::kDiskFullPartKept, 25600, 8192,
                         "/home/u/.cache/talvo/downloads/ab"}),
            "Failed to download Talvo Zeph.\n"
            "The package needs 26.2 MB more, but only 8.3 MB is free in "
            "/home/u/.cache/talvo/downloads/ab. What was downloaded so far is "
            "kept there for the next run; delete that folder to free its "
            "space.");
  // A certificate out of its dates names the computer's date.
  std::string expired = FailureCauseText({FailureCause::kCertificateExpired});
  EXPECT_TRUE(std::regex_search(
      expired, std::regex("date is wrong \\(it is set to "
                          "20[0-9][0-9]-[01][0-9]-[0-3][0-9]\\)\\.$")))
      << expired;
  // An unknown cause adds no line.
  EXPECT_EQ(FailureText(kStringInstallError, {}),
            "An error occurred while attempting to install Talvo Zeph!");
  // A cause from a newer peer is read as unknown.
  ChannelMessage message{kMsgCheckFailed, {int32_t{99}, int32_t{1}}};
  EXPECT_EQ(FailureReport::From(message, 0), FailureReport{});
  message.params = {int32_t{4}, int32_t{502}};
  EXPECT_EQ(FailureReport::From(message, 0),
            (FailureReport{FailureCause::kServerError, 502}));
}

// Only a refused package is called corrupted: a full disk or a mount that
// refuses the move is not the package's fault.
TEST_F(FailureTextTest, APreparationsHeadlineFollowsItsCause) {
  const struct {
    FailureCause cause;
    int headline;
  } kCases[] = {
      {FailureCause::kWrongSigner, kStringPackageCorrupted},
      {FailureCause::kInstallerFailed, kStringPackageCorrupted},
      {FailureCause::kInstallerNotStarted, kStringPackageCorrupted},
      {FailureCause::kPackageNotSaved, kStringInstallFailed},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PreparationHeadline({c.cause, 0}), c.headline)
        << static_cast<int>(c.cause);
}

}  // namespace
}  // namespace talvo

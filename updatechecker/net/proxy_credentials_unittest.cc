/*
 * Tests ProxyCredentials::Fill against an in-memory store over the fixture's map and a scripted
 * dialog that records what it was shown and answers as set. The text source renders each text as
 * its id and substitution, for example "37058[proxy.corp:3128]", so messages compare exactly. Each
 * test builds its own ProxyCredentials through Make. The map and the dialog live in the fixture,
 * so changes made after Make are still seen.
 */
#include "updatechecker/net/proxy_credentials.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace talvo {
namespace {

// Entries in memory; counts writes.
class MemoryStore : public platform::CredentialStore {
 public:
  MemoryStore(
      std::map<std::string, std::pair<std::string, std::string>>* entries,
      bool can_save)
      : entries_(entries), can_save_(can_save) {}
  bool CanSave() override { return can_save_; }
  bool Read(const std::string& target,
            std::string* user,
            std::string* password) override {
    // Reads the map live, so entries a test adds after construction are found.
    auto it = entries_->find(target);
    if (it == entries_->end())
      return false;
    *user = it->second.first;
    *password = it->second.second;
    return true;
  }
  bool Write(const std::string& target,
             const std::string& user,
             const std::string& password) override {
    (*entries_)[target] = {user, password};
    return true;
  }

 private:
  std::map<std::string, std::pair<std::string, std::string>>* entries_;
  bool can_save_;
};

// What the dialog was shown, and a scripted answer.
struct ScriptedDialog {
  platform::CredentialPromptResult result =
      platform::CredentialPromptResult::kOk;
  std::string user = "typed", password = "typed-secret";
  bool save = false;
  int shown = 0;
  std::string caption, message, prefilled_user, prefilled_password;
  bool prefilled_save = false;
  bool offered_save = false;

  // Records the prompt before overwriting it, as a user editing the fields would; shown counts the
  // calls.
  platform::CredentialPromptResult operator()(
      platform::CredentialPrompt* prompt) {
    ++shown;
    caption = prompt->caption;
    message = prompt->message;
    prefilled_user = prompt->user;
    prefilled_password = prompt->password;
    prefilled_save = prompt->save;
    offered_save = prompt->can_save;
    prompt->user = user;
    prompt->password = password;
    prompt->save = save;
    return result;
  }
};

class ProxyCredentialsTest : public ::testing::Test {
 protected:
  // The prompter lambda forwards to the fixture's dialog_, so replacing or changing it after Make
  // still takes effect.
  ProxyCredentials Make(bool can_save = true) {
    return ProxyCredentials(
        std::make_unique<MemoryStore>(&entries_, can_save),
        [this](platform::CredentialPrompt* prompt) { return dialog_(prompt); },
        [](int id, const std::string& substitution) {
          return std::to_string(id) + "[" + substitution + "]";
        });
  }
  const base::Url proxy_{"http://proxy.corp:3128/"};
  // Must equal TargetName(proxy_), or entries the tests add would not be found.
  const std::string target_ =
      "TalvoSoftware_Autoupdate_http://proxy.corp:3128/";
  std::map<std::string, std::pair<std::string, std::string>> entries_;
  ScriptedDialog dialog_;
};

TEST_F(ProxyCredentialsTest, FirstAttemptUsesOnlySavedCredentials) {
  ProxyCredentials credentials = Make();
  ProxyInfo info;
  credentials.Fill("proxy.corp:3128", proxy_, /*ask_user=*/false, &info);
  EXPECT_EQ(info.user_name, "");
  EXPECT_EQ(info.password, "");
  EXPECT_EQ(dialog_.shown, 0);

  // This entry is added to the same store after the first Fill; still no dialog appears, since
  // ask_user is false.
  entries_[target_] = {"alice", "s3cret"};
  credentials.Fill("proxy.corp:3128", proxy_, false, &info);
  EXPECT_EQ(info.user_name, "alice");
  EXPECT_EQ(info.password, "s3cret");
  EXPECT_EQ(dialog_.shown, 0);
  EXPECT_FALSE(info.cancelled_by_user || info.no_ui);
}

TEST_F(ProxyCredentialsTest, TheDialogIsPrefilledAndNamesTheProxyAndItsRealm) {
  // Without a saved entry or realm, the message is the sign-in text alone. With both, the realm
  // follows on its own line, passed through unescaped.
  struct Case {
    bool saved;
    const char* realm;
    const char* message;
  } cases[] = {
      {false, "", "37058[proxy.corp:3128]"},
      {true, "Corp <Proxy> &", "37058[proxy.corp:3128]\n37059[Corp <Proxy> &]"},
  };
  for (const Case& c : cases) {
    entries_.clear();
    if (c.saved)
      entries_[target_] = {"alice", "s3cret"};
    // A fresh dialog each case, so shown counts only this Fill.
    dialog_ = ScriptedDialog();
    ProxyCredentials credentials = Make();
    ProxyInfo info;
    info.realm = c.realm;
    credentials.Fill("proxy.corp:3128", proxy_, /*ask_user=*/true, &info);
    EXPECT_EQ(dialog_.shown, 1);
    EXPECT_EQ(dialog_.caption, "37000[]");
    EXPECT_EQ(dialog_.message, c.message);
    EXPECT_EQ(dialog_.prefilled_user, c.saved ? "alice" : "");
    EXPECT_EQ(dialog_.prefilled_password, c.saved ? "s3cret" : "");
    EXPECT_EQ(dialog_.prefilled_save, c.saved);
    EXPECT_EQ(info.user_name, "typed");
    EXPECT_EQ(info.password, "typed-secret");
  }
}

TEST_F(ProxyCredentialsTest, TheAnswerIsSavedOnlyWhenTheBoxIsTicked) {
  ProxyCredentials credentials = Make();
  ProxyInfo info;
  // The save box is left unticked here, so nothing is written.
  credentials.Fill("proxy.corp:3128", proxy_, true, &info);
  EXPECT_TRUE(entries_.empty());

  dialog_.save = true;
  credentials.Fill("proxy.corp:3128", proxy_, true, &info);
  ASSERT_EQ(entries_.count(target_), 1u);
  EXPECT_EQ(entries_[target_],
            std::make_pair(std::string("typed"), std::string("typed-secret")));

  // The next request's first attempt uses it without asking.
  ProxyInfo next;
  credentials.Fill("proxy.corp:3128", proxy_, false, &next);
  EXPECT_EQ(next.user_name, "typed");
  // Two, not three: the third Fill used the saved entry without prompting.
  EXPECT_EQ(dialog_.shown, 2);
}

// A machine without a credential store: the box is not offered, and a
// ticked answer from an old dialog saves nothing.
TEST_F(ProxyCredentialsTest, WithoutAStoreTheBoxIsNotOffered) {
  // The store reports it cannot save, so the prompt's can_save is false and the ticked answer is
  // not saved, though it is still used.
  ProxyCredentials credentials = Make(/*can_save=*/false);
  dialog_.save = true;
  ProxyInfo info;
  credentials.Fill("proxy.corp:3128", proxy_, true, &info);
  EXPECT_FALSE(dialog_.offered_save);
  EXPECT_TRUE(entries_.empty());
  EXPECT_EQ(info.user_name, "typed");

  // The same dialog_ serves this second object, whose store can save.
  ProxyCredentials with_store = Make();
  with_store.Fill("proxy.corp:3128", proxy_, true, &info);
  EXPECT_TRUE(dialog_.offered_save);
}

TEST_F(ProxyCredentialsTest,
       CancelNoUiAndFailureSetTheirFlagsAndNoCredentials) {
  struct Case {
    platform::CredentialPromptResult result;
    bool cancelled;
    bool no_ui;
  } cases[] = {
      {platform::CredentialPromptResult::kCancelled, true, false},
      {platform::CredentialPromptResult::kNoUi, false, true},
      {platform::CredentialPromptResult::kFailed, false, false},
  };
  // A saved entry and a ticked box show that each early return neither copies the saved
  // credentials out nor writes the answer.
  entries_[target_] = {"alice", "s3cret"};
  for (const Case& c : cases) {
    dialog_.result = c.result;
    dialog_.save = true;
    ProxyCredentials credentials = Make();
    ProxyInfo info;
    credentials.Fill("proxy.corp:3128", proxy_, true, &info);
    EXPECT_EQ(info.cancelled_by_user, c.cancelled);
    EXPECT_EQ(info.no_ui, c.no_ui);
    EXPECT_EQ(info.user_name, "");
    EXPECT_EQ(info.password, "");
    EXPECT_EQ(entries_[target_].first, "alice");  // Nothing overwritten.
  }
}

}  // namespace
}  // namespace talvo

/*
 * Runs the mail composer against a recorder script in place of the real mailer and checks the
 * argument list, the attachment files and the reported result. compose in the fixture starts a
 * draft and pumps the shared loop until the callback delivers a result, so each test reads as one
 * synchronous call. The attachments live on disk as long as the composer does, which the first
 * test relies on when it reads them back after sending.
 */
#include "tolvex/linux/xdg_email_composer.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scoped_env.h"
#include "test_files.h"
#include "tolvex/linux/poll_run_loop.h"

namespace tolvex::linux_host {
namespace {

using platform::MailResult;
using ::testing::ElementsAre;

constexpr double kGenerous = 10.0;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class LinuxXdgEmailComposer : public ::testing::Test {
 protected:
  // Composes and pumps until finished; answers the result.
  std::optional<MailResult> compose(XdgEmailComposer& composer, platform::MailDraft draft) {
    std::optional<MailResult> result;
    composer.compose(nullptr, std::move(draft), [&](MailResult r) {
      // The result has to be delivered on the thread that pumps the loop.
      EXPECT_EQ(std::this_thread::get_id(), testThread);
      result = r;
    });
    // On a timeout the result stays empty, which equals neither sent nor failed, so the caller's
    // check fails.
    loop.runUntil([&] { return result.has_value(); }, kGenerous);
    return result;
  }

  testing::TempDir dir;
  std::filesystem::path record = dir.path() / "argv";
  PollRunLoop loop;
  std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(LinuxXdgEmailComposer, DraftBecomesTheExactArgumentVector) {
  const auto script = testing::writeRecorderScript(dir.path() / "mailer", record);
  std::vector<std::string> attachmentDirs;
  {
    XdgEmailComposer composer(loop, script.string());
    EXPECT_TRUE(composer.canSendMail());
    platform::MailDraft draft;
    draft.subject = "Report; \"quoted\" $(id)";
    draft.body = "line one\nline two";
    draft.recipients = {"support@example.com", "second@example.com"};
    draft.attachments = {{bytes("first log"), "text/plain", "log.txt"},
                         {bytes(std::string("binary\0data", 11)), "application/octet-stream", "log.txt"},
                         {bytes("escape attempt"), "text/plain", "../../evil"}};
    // The draft is passed by copy, so the original is still here to compare with.
    ASSERT_EQ(compose(composer, draft), MailResult::sent);

    const auto args = testing::recordedArguments(record);
    ASSERT_TRUE(args.has_value());
    // One for --utf8, two each for subject and body, 3 * 2 for the attachments and two recipients:
    // 1 + 2 + 2 + 6 + 2 = 13.
    ASSERT_EQ(args->size(), 13U);
    const std::vector<std::string> head(args->begin(), args->begin() + 5);
    EXPECT_THAT(head, ElementsAre("--utf8", "--subject", draft.subject, "--body", draft.body));
    EXPECT_THAT(std::vector<std::string>(args->end() - 2, args->end()),
                ElementsAre("support@example.com", "second@example.com"));
    for (std::size_t i = 0; i < draft.attachments.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((*args)[5 + 2 * i], "--attach");
      // The five leading arguments come first, so the attachment paths are at 6, 8 and 10.
      const std::filesystem::path file = (*args)[6 + 2 * i];
      const auto& data = draft.attachments[i].data;
      EXPECT_EQ(testing::readFile(file), std::string(data.begin(), data.end()));
      EXPECT_EQ(testing::fileMode(file), 0600U);
      // The private directory is two levels above the file. The level between lets two attachments
      // both be called log.txt without one overwriting the other.
      const auto privateDir = file.parent_path().parent_path();
      EXPECT_EQ(testing::fileMode(privateDir), 0700U);
      EXPECT_THAT(privateDir.filename().string(), ::testing::StartsWith("tolvex-mail-"));
      attachmentDirs.push_back(privateDir.string());
    }
    EXPECT_EQ(std::filesystem::path((*args)[6]).filename(), "log.txt");
    EXPECT_EQ(std::filesystem::path((*args)[8]).filename(), "log.txt");
    // The slashes become underscores, so "../../evil" turns into a single file name and cannot
    // lead out of the private directory.
    EXPECT_EQ(std::filesystem::path((*args)[10]).filename(), ".._.._evil");
  }
  // The composer went out of scope just above, and its attachment directories must have gone with
  // it.
  for (const auto& attachmentDir : attachmentDirs) {
    EXPECT_FALSE(std::filesystem::exists(attachmentDir));
  }
}

TEST_F(LinuxXdgEmailComposer, EmptySubjectBodyAndAttachmentsAreLeftOut) {
  const auto script = testing::writeRecorderScript(dir.path() / "mailer", record);
  XdgEmailComposer composer(loop, script.string());
  platform::MailDraft draft;
  draft.recipients = {"a@example.com"};
  ASSERT_EQ(compose(composer, draft), MailResult::sent);
  // --utf8 stays although there is no text; the options for missing parts are dropped rather than
  // passed with empty values.
  EXPECT_THAT(*testing::recordedArguments(record), ElementsAre("--utf8", "a@example.com"));
}

TEST_F(LinuxXdgEmailComposer, FailingMailerReportsFailed) {
  const auto script = testing::writeRecorderScript(dir.path() / "mailer", record, 3);
  XdgEmailComposer composer(loop, script.string());
  platform::MailDraft draft;
  draft.recipients = {"a@example.com"};
  EXPECT_EQ(compose(composer, draft), MailResult::failed);
}

// The recorder exits 0, so anything but failed means the draft went out.
TEST_F(LinuxXdgEmailComposer, OptionLikeRecipientFailsTheDraft) {
  const auto script = testing::writeRecorderScript(dir.path() / "mailer", record);
  XdgEmailComposer composer(loop, script.string());
  platform::MailDraft draft;
  // The first recipient is valid, so this also shows that one bad entry fails the whole draft
  // instead of being skipped.
  draft.recipients = {"a@example.com", "-oProxyCommand=evil"};
  EXPECT_EQ(compose(composer, draft), MailResult::failed);
}

TEST_F(LinuxXdgEmailComposer, MissingMailerCannotSendAndFails) {
  XdgEmailComposer composer(loop, (dir.path() / "no-such-mailer").string());
  EXPECT_FALSE(composer.canSendMail());
  platform::MailDraft draft;
  draft.recipients = {"a@example.com"};
  EXPECT_EQ(compose(composer, draft), MailResult::failed);
}

TEST_F(LinuxXdgEmailComposer, DefaultMailerIsLookedUpOnPath) {
  // PATH holds nothing but the temporary directory, so an installed xdg-email is out of reach. The
  // first check finds the directory empty and the second finds the script, which is looked up but
  // not run.
  const testing::ScopedEnv emptyPath("PATH", dir.path().string());
  EXPECT_FALSE(XdgEmailComposer(loop).canSendMail());
  testing::writeRecorderScript(dir.path() / "xdg-email", record);
  EXPECT_TRUE(XdgEmailComposer(loop).canSendMail());
}

}  // namespace
}  // namespace tolvex::linux_host

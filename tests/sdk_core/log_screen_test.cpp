/*
 * Opens the log viewer over the game's root screen in a headless host and presses its buttons by
 * action name, then checks the text shown, the log buffer, the mail composer and the log file. The
 * fixture starts the SDK, empties the buffer and presents the screen, so a test begins with an
 * empty log. Ownership is checked as well: the host keeps a presented or waiting controller alive,
 * and dismissing it lets it go. The service mode matters throughout, because in the real mode
 * nothing is logged, cleared or mailed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test.h"
#include "ui/LogViewController.h"
#include "util/TolvexUtil.h"

namespace tolvex::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LogScreenTest : public CoreTest {
 protected:
  // The SDK initialised in the mode, an empty buffer, then the log screen over the game's root.
  std::shared_ptr<headless::HeadlessScreen> openLogScreen(std::int32_t mode = kServiceModeAlpha) {
    initSDK(mode);
    // Has to follow initSDK, whose banner would otherwise be the first text on the screen.
    TolvexLog::sharedManager().resetForTesting();
    return presentLogScreen();
  }

  // Leaves SDK and buffer alone, so a test can open a second screen on lines it has already
  // pushed. Assigning controller_ drops the fixture's hold on the previous controller.
  std::shared_ptr<headless::HeadlessScreen> presentLogScreen() {
    controller_ = LogViewController::create();
    EXPECT_NE(controller_, nullptr);
    // EXPECT_NE records the failure but goes on, and ASSERT_NE cannot be used in a function that
    // returns a value. Callers check the null themselves.
    if (!controller_) return nullptr;
    controller_->presentOn(root(), true);
    return host().screenHost().findPresented(LogViewController::kIdentifier);
  }

  // Looks the screen up afresh, so it gives null once the screen has been dismissed, while a
  // pointer a test kept still refers to the old one.
  std::shared_ptr<headless::HeadlessScreen> logScreen() {
    return host().screenHost().findPresented(LogViewController::kIdentifier);
  }

  static std::string shownText(const std::shared_ptr<headless::HeadlessScreen>& screen) {
    return screen->text(LogViewController::kTextControl);
  }

  // The test's own strong reference. Ownership tests reset it to find out whether the host alone
  // keeps the controller alive.
  std::shared_ptr<LogViewController> controller_;
};

// The view shows a line break, the buffer and another line break, so an empty buffer gives "\n\n"
// and not an empty string.
TEST_F(LogScreenTest, OpensOnTheBufferBetweenLineBreaks) {
  const auto empty = openLogScreen();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(shownText(empty), "\n\n");
  // The root must be free again: a second screen presented over an occupied root would wait
  // instead of appearing.
  empty->press("pushClose:");

  TolvexLog::pushLog("one");
  TolvexLog::pushLog("two");
  const auto filled = presentLogScreen();
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(shownText(filled), "\n" + TolvexLog::sharedManager().logText() + "\n");
}

TEST_F(LogScreenTest, ReloadShowsTheCurrentBuffer) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("later line");
  // Pushing a line does not touch an open screen; it keeps its old text until a reload is pressed.
  EXPECT_EQ(shownText(screen), "\n\n");
  EXPECT_TRUE(screen->press("pushReloadLogs:"));
  EXPECT_EQ(shownText(screen), "\n" + TolvexLog::sharedManager().logText() + "\n");
  EXPECT_TRUE(screen->press("pushReloadLogs:"));  // replaced, not appended
  EXPECT_EQ(shownText(screen), "\n" + TolvexLog::sharedManager().logText() + "\n");
}

TEST_F(LogScreenTest, ClearEmptiesTheBufferAndTheView) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("to be cleared");
  EXPECT_TRUE(screen->press("pushClearLogs:"));
  EXPECT_THAT(TolvexLog::sharedManager().logs(), IsEmpty());
  // After a clear the text is truly empty, without the two line breaks that opening or reloading
  // puts around the buffer.
  EXPECT_EQ(shownText(screen), "");
}

TEST_F(LogScreenTest, ClearInTheRealModeEmptiesOnlyTheView) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("kept");
  // Switched only after the push, because a line pushed in the real mode would not be stored and
  // there would be nothing left to keep.
  TolvexSDK::setServiceMode(kServiceModeReal);
  EXPECT_TRUE(screen->press("pushClearLogs:"));
  EXPECT_EQ(TolvexLog::sharedManager().logs().size(), 1U);
  EXPECT_EQ(shownText(screen), "");
}

// With the fixture's reference gone, the presented view is what keeps the controller alive.
// Closing must break that tie, or every opened log screen would stay in memory.
TEST_F(LogScreenTest, CloseDismissesAndReleasesTheController) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  const std::weak_ptr<LogViewController> controller = controller_;
  controller_.reset();
  EXPECT_FALSE(controller.expired());  // the presented view keeps it
  EXPECT_TRUE(screen->press("pushClose:"));
  EXPECT_EQ(logScreen(), nullptr);
  EXPECT_TRUE(controller.expired());
  EXPECT_EQ(host().screens().presentedBy(root()), nullptr);
}

TEST_F(LogScreenTest, AScreenRefusedIsReleasedAndOneWaitingIsHeldUntilItHasGone) {
  auto refused = LogViewController::create();
  ASSERT_NE(refused, nullptr);
  // With no screen to present on, the call is refused and the host takes no hold, so the caller's
  // pointer is the last one.
  EXPECT_EQ(refused->presentOn(nullptr, true), platform::Presentation::refused);
  const std::weak_ptr<LogViewController> refusedWatcher = refused;
  refused.reset();
  EXPECT_TRUE(refusedWatcher.expired());

  const auto other = LogViewController::create();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->presentOn(root(), false), platform::Presentation::presented);
  auto waiting = LogViewController::create();
  ASSERT_NE(waiting, nullptr);
  // The root already shows the other controller, so this one is queued. Asking again while it
  // waits is refused and does not queue it twice.
  EXPECT_EQ(waiting->presentOn(root(), true), platform::Presentation::waiting);
  EXPECT_EQ(waiting->presentOn(root(), true), platform::Presentation::refused) << "handed over once";
  const std::weak_ptr<LogViewController> watcher = waiting;
  const std::weak_ptr<platform::Screen> view = waiting->view();
  waiting.reset();
  EXPECT_FALSE(watcher.expired()) << "the host holds what waits";
  EXPECT_EQ(logScreen(), other->view());
  // The pointer from lock() is a temporary that ends with this statement. The check on the next
  // line therefore sees only references held elsewhere, and dismissing must have removed the
  // host's.
  watcher.lock()->dismiss(true);  // given up before it came
  EXPECT_TRUE(watcher.expired());
  EXPECT_TRUE(view.expired());
  EXPECT_EQ(logScreen(), other->view());
}

TEST_F(LogScreenTest, ScreenStillPresentedGoesWithItsHost) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  const std::weak_ptr<LogViewController> watcher = controller_;
  controller_.reset();
  // Replaces the host while the screen is still up. The old host held the controller, so it has to
  // be released here without a close being pressed.
  restart();
  EXPECT_TRUE(watcher.expired());
  // The test's own pointer keeps the view object alive after its controller has gone. Pressing
  // still returns true, so the action must cope with a missing controller.
  EXPECT_TRUE(screen->press("pushClose:"));  // a stale view's action reaches nothing
  EXPECT_EQ(host().screens().presentedBy(root()), nullptr);
}

TEST_F(LogScreenTest, SendMailsTheLogAfterDismissingTheScreen) {
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("[login] type : %d", 1000);
  TolvexLog::pushLog("second line");
  // Taken before sending, then used to compare the attachment, the saved file and the buffer
  // afterwards.
  const std::string logText = TolvexLog::sharedManager().logText();

  EXPECT_TRUE(screen->press("pushSendToEMail:"));

  EXPECT_EQ(logScreen(), nullptr);
  const auto& mails = host().mailComposer().mails;
  ASSERT_EQ(mails.size(), 1U);
  const platform::MailDraft& draft = mails[0].draft;
  // The composer is presented by the game's root, not by the log screen, which has already been
  // dismissed at this point.
  EXPECT_EQ(mails[0].presenter, "GameRoot");
  EXPECT_EQ(draft.subject, "[TolvexSDK] Log file");
  EXPECT_EQ(draft.body, "Log file is attached.");
  EXPECT_FALSE(draft.bodyIsHTML);
  EXPECT_THAT(draft.recipients, ElementsAre(kSupportEmail));
  ASSERT_EQ(draft.attachments.size(), 1U);
  EXPECT_EQ(draft.attachments[0].fileName, "log.txt");
  EXPECT_EQ(draft.attachments[0].mimeType, "text/plain");
  EXPECT_EQ(std::string(draft.attachments[0].data.begin(), draft.attachments[0].data.end()), logText);
  EXPECT_EQ(readFile(dataDir() / "Documents" / "log.txt"), logText);

  EXPECT_TRUE(host().mailComposer().finish(platform::MailResult::sent));
  // A composer can be finished once; the second call finds none open and returns false.
  EXPECT_FALSE(host().mailComposer().finish(platform::MailResult::sent));
  EXPECT_EQ(host().screens().presentedBy(root()), nullptr);
  EXPECT_EQ(TolvexLog::sharedManager().logText(), logText);  // mailing changes nothing in the log
}

// Covers the results other than sent. Each pass opens the screen over the same root, so a composer
// left behind would make the next one wait.
TEST_F(LogScreenTest, EveryMailResultEndsTheComposer) {
  for (const auto result : {platform::MailResult::cancelled, platform::MailResult::saved,
                            platform::MailResult::failed}) {
    const auto screen = openLogScreen();
    ASSERT_NE(screen, nullptr);
    TolvexLog::pushLog("line");
    EXPECT_TRUE(screen->press("pushSendToEMail:"));
    EXPECT_TRUE(host().mailComposer().finish(result));
    EXPECT_EQ(host().screens().presentedBy(root()), nullptr);
  }
  // The list of mails is not cleared between the passes, so it holds one per result.
  EXPECT_EQ(host().mailComposer().mails.size(), 3U);
}

// Being unable to send mail still closes the log screen; the player is not left on it.
TEST_F(LogScreenTest, WithoutMailTheScreenIsDismissedAndNoMailIsMade) {
  host().mailComposer().canSend = false;
  const auto screen = openLogScreen();
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("line");
  EXPECT_TRUE(screen->press("pushSendToEMail:"));
  EXPECT_EQ(logScreen(), nullptr);
  EXPECT_THAT(host().mailComposer().mails, IsEmpty());
}

// Here sending does nothing at all: no mail, no log.txt, and the screen stays open, unlike the
// case without mail, where it is dismissed.
TEST_F(LogScreenTest, RealModeSavesAndSendsNothing) {
  const auto screen = openLogScreen(kServiceModeReal);
  ASSERT_NE(screen, nullptr);
  TolvexLog::pushLog("never logged");
  EXPECT_EQ(shownText(screen), "\n\n");
  EXPECT_TRUE(screen->press("pushSendToEMail:"));
  EXPECT_THAT(host().mailComposer().mails, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "Documents" / "log.txt"));
  EXPECT_EQ(logScreen(), screen);
}

}  // namespace
}  // namespace tolvex::test

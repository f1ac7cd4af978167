// Routing of a remote notification's payload by the application's state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "hostile_addresses.h"
#include "push_env.h"

namespace tolvex::pushtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Where the application is when the payload arrives.
enum class Moment { active, background, justBack, backForASecond };

// One payload, the moment it arrives and what it must cause. The trace and the opened addresses
// are compared whole, so an empty list there means that nothing of the kind may happen. An empty
// list of lines makes the stronger claim that routing logs nothing at all.
struct RouteCase {
  const char* name;
  JSON payload;
  Moment moment;
  std::vector<std::string> trace;   // the SDK events raised
  std::vector<std::string> opened;  // the addresses the browser got
  std::vector<std::string> lines;   // log lines that must be there
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// struct's bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RoutingTest : public PushTest, public ::testing::WithParamInterface<RouteCase> {
 protected:
  // Builds the moment in steps and leaves as soon as it is reached: active needs no event,
  // background just the first one. The two remaining moments share the return to the foreground
  // and differ only in the virtual time that passes after it.
  void arriveAt(Moment moment) {
    if (moment == Moment::active) return;
    enterBackground();
    if (moment == Moment::background) return;
    enterForeground();
    // The state turns active one second after the return. At 0.5 s a payload is therefore still
    // routed as in the background (state 2), while at 1.0 s it already counts as arriving in an
    // active application.
    advance(moment == Moment::justBack ? 0.5 : 1.0);
  }
};

TEST_P(RoutingTest, ThePayloadIsRoutedOnlyWhenTheApplicationWasNotActive) {
  const RouteCase& c = GetParam();
  arriveAt(c.moment);
  TolvexSDK::applicationDidReceiveRemoteNotification(c.payload);
  // Runs the tasks due now without moving the clock. A web link opens in such a task, so checking
  // earlier would miss it, and a larger step could turn the half-second case active.
  advance(0);
  EXPECT_EQ(trace, c.trace);
  EXPECT_EQ(host().urlOpener().opened, c.opened);
  // These two lines are expected for every payload, including those that are dropped or are no
  // object at all.
  EXPECT_EQ(countMessage("didReceiveRemoteNotification : " + c.payload.dump()), 1) << logText();
  EXPECT_EQ(countMessage("[receiveNotification] userInfo : " + c.payload.dump()), 1);
  for (const std::string& line : c.lines) EXPECT_EQ(countMessage(line), 1) << line << "\n" << logText();
  // A case without lines is one whose payload is dropped before routing begins, so not even its
  // link or the application's state is logged.
  if (c.lines.empty()) {
    EXPECT_EQ(logCount("receiveNotification - "), 0) << logText();
  }
}

// The alert stands beside the link keys to show that additional content does not disturb the
// routing.
const JSON kAppPayload = {{"aps", {{"alert", "A gift for you"}}}, {"linktype", "app"}, {"linkurl", "game://shop/7"}};
const JSON kWebPayload = {{"linktype", "web"}, {"linkurl", "https://example.com/event?id=3"}};

INSTANTIATE_TEST_SUITE_P(
    Payloads, RoutingTest,
    ::testing::Values(
        RouteCase{"AppWhileActive", kAppPayload, Moment::active, {}, {},
                  {"receiveNotification - app : game://shop/7", "receiveNotification - app state : 0",
                   "receiveNotification - app : app is active."}},
        RouteCase{"AppInTheBackground", kAppPayload, Moment::background, {"didReceivePushUrl:game://shop/7"}, {},
                  {"receiveNotification - app state : 2", "receiveNotification - didReceivePushUrl : game://shop/7"}},
        RouteCase{"AppWithinASecondOfComingBack", kAppPayload, Moment::justBack, {"didReceivePushUrl:game://shop/7"},
                  {}, {"receiveNotification - app state : 2"}},
        RouteCase{"AppASecondAfterComingBack", kAppPayload, Moment::backForASecond, {}, {},
                  {"receiveNotification - app : app is active."}},
        RouteCase{"AppWithAnEmptyLinkIsPassedOn", {{"linktype", "app"}, {"linkurl", ""}}, Moment::background,
                  {"didReceivePushUrl:"}, {}, {"receiveNotification - didReceivePushUrl : "}},
        RouteCase{"WebInTheBackground", kWebPayload, Moment::background, {}, {"https://example.com/event?id=3"},
                  {"receiveNotification - web : https://example.com/event?id=3",
                   "receiveNotification - app state : 2", "receiveNotification - open web url."}},
        RouteCase{"WebWithinASecondOfComingBack", {{"linktype", "web"}, {"linkurl", "http://example.com"}},
                  Moment::justBack, {}, {"http://example.com"}, {"receiveNotification - open web url."}},
        RouteCase{"WebWhileActive", kWebPayload, Moment::active, {}, {},
                  {"receiveNotification - app state : 0", "receiveNotification - web : app is active."}},
        RouteCase{"WebWithoutAScheme", {{"linktype", "web"}, {"linkurl", "example.com/event"}}, Moment::background,
                  {}, {}, {}},
        RouteCase{"WebWithAnotherScheme", {{"linktype", "web"}, {"linkurl", "ftp://example.com"}},
                  Moment::background, {}, {}, {}},
        RouteCase{"NoLinkType", {{"linkurl", "game://shop/7"}}, Moment::background, {}, {}, {}},
        RouteCase{"NoLink", {{"linktype", "app"}}, Moment::background, {}, {}, {}},
        RouteCase{"LinkThatIsNotText", {{"linktype", "app"}, {"linkurl", 7}}, Moment::background, {}, {}, {}},
        RouteCase{"LinkTypeThatIsNotText", {{"linktype", {"app"}}, {"linkurl", "x"}}, Moment::background, {}, {},
                  {}},
        RouteCase{"UnknownLinkType", {{"linktype", "App"}, {"linkurl", "game://shop/7"}}, Moment::background, {}, {},
                  {}},
        RouteCase{"NullLinkType", {{"linktype", nullptr}, {"linkurl", "https://example.com"}}, Moment::background, {},
                  {}, {}},
        RouteCase{"PayloadThatIsAList", JSON::array({"linktype", "app"}), Moment::background, {}, {}, {}},
        RouteCase{"PayloadThatIsText", JSON("linktype=app"), Moment::background, {}, {}, {}}),
    testing::CaseName());

using RoutingOrderTest = PushTest;

// Anyone may send a push: a "web" link that is no web address reaches nothing.
TEST_F(RoutingOrderTest, AWebLinkThatIsNoWebAddressOpensNothing) {
  // One call serves the whole test, because advance(0) never brings the application back.
  enterBackground();
  for (const auto& hostile : testing::kHostileAddresses) {
    SCOPED_TRACE(hostile.name);
    TolvexSDK::applicationDidReceiveRemoteNotification({{"linktype", "web"}, {"linkurl", hostile.text}});
    advance(0);
    // The log is not cleared between rounds, so a count of 1 needs the texts in the list to differ
    // from one another.
    EXPECT_EQ(countMessage("[parseNotification] the web link is not a web address : " + std::string(hostile.text)), 1);
  }
  EXPECT_THAT(host().urlOpener().opened, IsEmpty());
  EXPECT_THAT(host().urlOpener().refused, IsEmpty()) << "not even offered to the opener";
  EXPECT_EQ(logCount("receiveNotification - "), 0) << logText();
  // The counter-check: real web addresses take the same path and do open, so the empty lists above
  // cannot come from routing that does nothing. Each hook call leaves its own task, and the single
  // advance below runs them all.
  for (const auto& address : testing::kWebAddresses) {
    TolvexSDK::applicationDidReceiveRemoteNotification({{"linktype", "web"}, {"linkurl", address.text}});
  }
  advance(0);
  EXPECT_EQ(host().urlOpener().opened.size(), testing::kWebAddresses.size());
}

// Pins the order: when the hook returns, the link is the last thing logged and the browser has
// nothing yet. The opening needs the next turn of the clock's tasks, even though no time passes.
TEST_F(RoutingOrderTest, AWebLinkOpensInATaskOfItsOwnAfterTheHookReturned) {
  enterBackground();
  TolvexSDK::applicationDidReceiveRemoteNotification(kWebPayload);
  EXPECT_THAT(host().urlOpener().opened, IsEmpty());
  EXPECT_EQ(logMessages().back(), "receiveNotification - web : https://example.com/event?id=3");
  advance(0);
  EXPECT_THAT(host().urlOpener().opened, ElementsAre("https://example.com/event?id=3"));
}

// Covers both ways of having no handler: a delegate that sets a different callback only, then no
// delegate at all. The state line is still counted twice, so the payload got as far as routing
// each time. It is logged before the hook returns, which is why no advance is needed.
TEST_F(RoutingOrderTest, WithoutAPushUrlHandlerNothingMoreHappens) {
  auto delegate = std::make_shared<TolvexSDKDelegate>();
  delegate->didFinishedLogin = [] {};
  TolvexSDK::setDelgate(delegate);
  enterBackground();
  TolvexSDK::applicationDidReceiveRemoteNotification(kAppPayload);
  TolvexSDK::setDelgate(nullptr);
  TolvexSDK::applicationDidReceiveRemoteNotification(kAppPayload);
  EXPECT_EQ(countMessage("receiveNotification - app state : 2"), 2);
  EXPECT_EQ(logCount("receiveNotification - didReceivePushUrl"), 0) << logText();
  EXPECT_THAT(trace, IsEmpty());
}

// A notification the player opened (on the desktop, where pushes are shown)
// is routed whether the application is active or not; one only shown is not.
TEST_F(RoutingOrderTest, AnOpenedNotificationIsRoutedWhateverTheApplicationsState) {
  // The test never enters the background, so the state stays 0 throughout and an arriving payload
  // would not be followed.
  TolvexSDK::applicationWillPresentRemoteNotification(kAppPayload);
  TolvexSDK::applicationWillPresentRemoteNotification(kWebPayload);
  advance(0);
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_THAT(host().urlOpener().opened, IsEmpty());
  EXPECT_EQ(countMessage("willPresentRemoteNotification : " + kAppPayload.dump()), 1);

  // The same payloads, now opened, reach their targets in the same active state. The state is
  // still logged, once for each payload, but no longer decides.
  TolvexSDK::applicationDidOpenRemoteNotification(kAppPayload);
  TolvexSDK::applicationDidOpenRemoteNotification(kWebPayload);
  advance(0);
  EXPECT_THAT(trace, ElementsAre("didReceivePushUrl:game://shop/7"));
  EXPECT_THAT(host().urlOpener().opened, ElementsAre("https://example.com/event?id=3"));
  EXPECT_EQ(countMessage("[openNotification] userInfo : " + kAppPayload.dump()), 1);
  EXPECT_EQ(countMessage("receiveNotification - opened by the player."), 2);
  EXPECT_EQ(countMessage("receiveNotification - app state : 0"), 2) << "while active";
}

// Leaves the SDK uninitialised, so that a test can deliver the launch first and choose when
// initialisation happens.
class LaunchRoutingTest : public PushTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, since that is where the option takes effect.
    fixtureOptions.initSDK = false;
    PushTest::SetUp();
  }
  void initialise() { TolvexSDK::initSDK(testing::kGameKey, kServiceModeAlpha, root(), tracingDelegate()); }
};

// Launched through a notification: the player opened it, so it is routed as
// opened, once the game has initialised the SDK, and once.
TEST_F(LaunchRoutingTest, ALaunchNotificationIsRoutedAsOpenedOnceTheSdkIsInitialised) {
  // The second entry is unrelated to pushes; only the payload under the remote notification key
  // may appear in the log line below.
  const TolvexSDK::LaunchOptions options = {{platform::kLaunchOptionsRemoteNotificationKey, kAppPayload},
                                            {"UIApplicationLaunchOptionsSourceApplicationKey", "org.example"}};
  TolvexSDK::didFinishLaunching(&options);
  // Gives queued tasks a chance to run, so the missing routing lines show that the payload is
  // being held and not merely waiting for its turn.
  advance(0);
  EXPECT_EQ(countMessage("[openLaunchNotification] userInfo : " + kAppPayload.dump()), 1) << logText();
  EXPECT_EQ(logCount("receiveNotification - "), 0) << "not before the SDK is initialised";

  initialise();
  EXPECT_THAT(trace, IsEmpty()) << "not inside the initialisation";
  advance(0);
  EXPECT_THAT(trace, ElementsAre("didReceivePushUrl:game://shop/7"));
  EXPECT_EQ(countMessage("receiveNotification - opened by the player."), 1);
  // Initialising again must not find the payload still held: the trace keeps its single entry.
  initialise();
  advance(0);
  EXPECT_THAT(trace, SizeIs(1)) << "routed once";

  // Once the SDK is initialised, a launch notification is routed at once.
  const TolvexSDK::LaunchOptions web = {{platform::kLaunchOptionsRemoteNotificationKey, kWebPayload}};
  TolvexSDK::didFinishLaunching(&web);
  advance(0);
  EXPECT_THAT(host().urlOpener().opened, ElementsAre("https://example.com/event?id=3"));

  // A launch through a URL and a launch without options are both accepted and neither counts as a
  // push. The two lines expected below come from the app and web launches. The trace stays at one
  // entry because a web link raises no event.
  const TolvexSDK::LaunchOptions without = {{"UIApplicationLaunchOptionsURLKey", "game://open"}};
  TolvexSDK::didFinishLaunching(&without);
  TolvexSDK::didFinishLaunching(nullptr);
  advance(0);
  EXPECT_EQ(logCount("[openLaunchNotification]"), 2) << "only the launches with a push";
  EXPECT_THAT(trace, SizeIs(1));
}

}  // namespace
}  // namespace tolvex::pushtest

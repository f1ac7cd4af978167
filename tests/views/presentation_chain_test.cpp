// The presentation chain every screen host keeps, through the headless host:
// one screen per presenter, the others waiting in order, what waited for a
// screen that goes waiting for its presenter, and what each screen hears.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvex/headless/headless_screen_host.h"

namespace tolvex::views {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Presentation;
using platform::PresentationChange;

// Runs one headless host with bare screens and compares three views of it: shown() for the chain
// from the lowest screen up, waiting() for the queue in the order asked, and story for what the
// screens were told. Root presents the others but is never presented itself, so it appears in
// neither list.
class PresentationChainTest : public ::testing::Test {
 protected:
  // A screen that writes what it hears into the story ("A presented").
  std::shared_ptr<headless::HeadlessScreen> screen(const std::string& name) {
    auto made = screens_.makeBareScreen(name);
    // Only screens made here write to the story; root_ comes straight from the host and stays
    // silent.
    made->setPresentationHandler([this, name](PresentationChange change) {
      story.push_back(name + (change == PresentationChange::presented ? " presented" : " dismissed"));
    });
    return made;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> names;
    for (const auto& screen : screens_.presentedScreens()) names.push_back(screen->identifier());
    return names;
  }
  std::vector<std::string> waiting() const {
    std::vector<std::string> names;
    for (const auto& screen : screens_.waitingScreens()) names.push_back(screen->identifier());
    return names;
  }

  // Declared before root_, whose initialiser calls it; members are built in the order of their
  // declaration.
  headless::HeadlessScreenHost screens_{std::filesystem::path()};
  std::shared_ptr<headless::HeadlessScreen> root_ = screens_.makeBareScreen("Root");
  std::vector<std::string> story;
};

TEST_F(PresentationChainTest, AScreenHandedToABusyPresenterWaitsAndComesInTheOrderAsked) {
  const auto a = screen("A");
  const auto b = screen("B");
  const auto c = screen("C");
  EXPECT_EQ(screens_.present(root_, a, false), Presentation::presented);
  EXPECT_EQ(screens_.present(root_, b, false), Presentation::waiting);
  EXPECT_EQ(screens_.present(root_, c, false), Presentation::waiting);
  EXPECT_THAT(shown(), ElementsAre("A"));
  EXPECT_THAT(waiting(), ElementsAre("B", "C"));
  EXPECT_EQ(screens_.state()["waiting"][0], (nlohmann::json{{"identifier", "B"}, {"waitsFor", "Root"}}));

  // Names the presenter, whereas dismiss further down names the screen that goes; either way the
  // presenter is free and its next screen comes.
  screens_.dismissPresented(root_, false);
  EXPECT_THAT(shown(), ElementsAre("B"));
  // B already stands in A's place when A's handler runs, so a handler that looks at the host sees
  // the new chain.
  EXPECT_THAT(story, ElementsAre("A presented", "B presented", "A dismissed")) << "the next comes before the gone hears";
  screens_.dismiss(b, false);
  EXPECT_THAT(shown(), ElementsAre("C"));
  EXPECT_THAT(waiting(), IsEmpty());
}

TEST_F(PresentationChainTest, WhatWaitedForAScreenThatGoesWaitsForItsPresenter) {
  const auto a = screen("A");
  const auto above = screen("Above");
  const auto forA = screen("ForA");
  const auto forRoot = screen("ForRoot");
  ASSERT_EQ(screens_.present(root_, a, false), Presentation::presented);
  ASSERT_EQ(screens_.present(a, above, false), Presentation::presented);
  ASSERT_EQ(screens_.present(root_, forRoot, false), Presentation::waiting);
  ASSERT_EQ(screens_.present(a, forA, false), Presentation::waiting);
  // Drops the entries of the set-up, leaving only what the dismissal causes.
  story.clear();

  screens_.dismiss(a, false);  // takes Above along
  EXPECT_THAT(shown(), ElementsAre("ForRoot")) << "the one asked for first";
  // A is gone, so ForA now waits for Root, which has just taken ForRoot, asked for earlier.
  EXPECT_THAT(waiting(), ElementsAre("ForA"));
  EXPECT_EQ(screens_.state()["waiting"][0]["waitsFor"], "Root");
  EXPECT_THAT(story, ElementsAre("ForRoot presented", "A dismissed", "Above dismissed")) << "lowest first";
  // Shows that the inherited wait is a working one: ForA comes as soon as Root is free again.
  screens_.dismissPresented(root_, false);
  EXPECT_THAT(shown(), ElementsAre("ForA"));
}

TEST_F(PresentationChainTest, AScreenWaitingForAScreenThatWaitsComesOverIt) {
  const auto a = screen("A");
  const auto b = screen("B");
  const auto overB = screen("OverB");
  ASSERT_EQ(screens_.present(root_, a, false), Presentation::presented);
  ASSERT_EQ(screens_.present(root_, b, false), Presentation::waiting);
  EXPECT_EQ(screens_.present(b, overB, false), Presentation::waiting) << "not over a screen that is not shown";
  // One dismissal brings two screens: Root is free for B, and B, now shown, is free for OverB.
  screens_.dismiss(a, false);
  EXPECT_THAT(shown(), ElementsAre("B", "OverB"));

  // A waiting screen given up: what waited for it waits for its presenter.
  const auto c = screen("C");
  const auto overC = screen("OverC");
  ASSERT_EQ(screens_.present(overB, c, false), Presentation::presented);
  const auto d = screen("D");
  ASSERT_EQ(screens_.present(overB, d, false), Presentation::waiting);
  // The chain is now B, OverB, C, with D waiting for OverB and OverC waiting for D.
  ASSERT_EQ(screens_.present(d, overC, false), Presentation::waiting);
  story.clear();
  // D was never shown, so nothing in the chain moves. OverC passes to OverB, which is still busy
  // with C, and therefore stays silent too.
  screens_.dismiss(d, false);
  EXPECT_THAT(story, ElementsAre("D dismissed")) << "it hears it will never come";
  // Frees OverB, so OverC comes over it although it was first asked for over D.
  screens_.dismiss(c, false);
  EXPECT_THAT(shown(), ElementsAre("B", "OverB", "OverC"));
}

TEST_F(PresentationChainTest, RefusedAreNoPresenterTheSameScreenTwiceAndAScreenOverItself) {
  const auto a = screen("A");
  EXPECT_EQ(screens_.present(nullptr, a, false), Presentation::refused);
  // A refusal leaves no mark on the screen: the same A is accepted by Root right after this.
  EXPECT_EQ(screens_.present(a, a, false), Presentation::refused);
  ASSERT_EQ(screens_.present(root_, a, false), Presentation::presented);
  EXPECT_EQ(screens_.present(root_, a, false), Presentation::refused);
  const auto b = screen("B");
  ASSERT_EQ(screens_.present(root_, b, false), Presentation::waiting);
  // A has nothing over it and could take B at once; the wait for Root alone is what rules it out.
  EXPECT_EQ(screens_.present(a, b, false), Presentation::refused) << "waiting already";
  // Refusals show only in the return value; no handler is called for them.
  EXPECT_THAT(story, ElementsAre("A presented"));
}

TEST_F(PresentationChainTest, AScreenHandedOverAgainWhileItLeavesKeepsItsController) {
  const auto a = screen("A");
  const auto controller = std::make_shared<int>(7);
  const std::weak_ptr<int> watcher = controller;
  a->setOwner(controller);
  a->setPresentationHandler([this, a](PresentationChange change) {
    // Called from inside the dismissal. A must have left the chain by then, or this would be
    // refused as the same screen twice. This handler replaces the one that writes the story.
    if (change == PresentationChange::dismissed) screens_.present(root_, a, false);
  });
  ASSERT_EQ(screens_.present(root_, a, false), Presentation::presented);
  screens_.dismissPresented(root_, false);
  EXPECT_THAT(shown(), ElementsAre("A"));
  EXPECT_FALSE(watcher.expired());
}

}  // namespace
}  // namespace tolvex::views

// The sample's engine on its own: objects and components, scene loading,
// the frame's order, message delivery, the immediate-mode interface, the
// game's resources and the console. A pump of the test's own stands in for
// the SDK's host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Engine.h"
#include "scratch_files.h"

namespace sample::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hands its messages over during tick(), as the host does.
class ScriptedPump final : public SdkPump {
 public:
  void setReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  void tick() override {
    ++ticks;
    std::vector<Message> due;
    // The queue is emptied before anything is delivered, so a message queued by a receiver waits
    // for the next tick and cannot disturb the loop.
    due.swap(queued);
    for (auto& message : due) receiver_(std::move(message));
  }
  // Moves the clock instead of sleeping, so idle time costs the tests nothing.
  void idle(double seconds) override { clock += seconds; }
  [[nodiscard]] double now() const override { return clock; }

  std::vector<Message> queued;
  int ticks = 0;
  double clock = 0;

 private:
  Receiver receiver_;
};

// Writes what happens to it into a shared record.
class Recorder final : public Component {
 public:
  static constexpr std::string_view kClassName = "Recorder";

  // Keeps a reference to the record, which must outlive the component because the destructor
  // writes to it as well.
  Recorder(std::string tag, std::vector<std::string>& record) : tag_(std::move(tag)), record_(record) {
    addMessageMethod("ping", [this](const std::string& text) { record_.push_back(tag_ + " ping " + text); });
  }
  ~Recorder() override { record_.push_back(tag_ + " destroyed"); }

  [[nodiscard]] std::string_view className() const override { return kClassName; }
  void start() override { record_.push_back(tag_ + " start"); }
  void update() override { record_.push_back(tag_ + " update"); }
  void onGui(Gui& /*gui*/) override { record_.push_back(tag_ + " gui"); }

 private:
  std::string tag_;
  std::vector<std::string>& record_;
};

// A component with nothing but a name, for lookups that have to tell one class from another.
class Other final : public Component {
 public:
  static constexpr std::string_view kClassName = "Other";
  [[nodiscard]] std::string_view className() const override { return kClassName; }
};

class SampleEngine : public ::testing::Test {
 protected:
  // The scenes are only described here; each function runs when its scene is loaded, so the record
  // stays empty until a frame has loaded one.
  SampleEngine() {
    engine.addScene("One",
                    [this](Scene& scene) { scene.addObject("TolvexListener").addComponent<Recorder>("one", record); });
    engine.addScene("Two", [this](Scene& scene) { scene.addObject("Other").addComponent<Recorder>("two", record); });
  }

  // Before the engine: its components write here while it goes.
  std::vector<std::string> record;
  tolvex::testing::TempDir folder{"tolvex-engine"};
  ScriptedPump pump;
  // Declared last because it uses the folder's path and the pump, and so that it is destroyed
  // before them. Its resources lie in the game subfolder, which leaves room beside it for a file
  // that must not be found.
  Engine engine{{{800, 600}, folder.path() / "game"}, &pump};
};

// The scene is built by hand and never handed to the engine to run, so this is about lookup alone.
// Names match by exact case, and the second Panel stays without components, which makes it the
// object whose lookup finds nothing.
TEST_F(SampleEngine, ObjectsAreFoundByNameAndComponentsByClassName) {
  Scene scene("Test", engine);
  GameObject& first = scene.addObject("Panel");
  scene.addObject("Panel");
  first.addComponent<Other>();
  auto& recorder = first.addComponent<Recorder>("r", record);

  EXPECT_EQ(scene.find("Panel"), &first) << "the first of that name";
  EXPECT_EQ(scene.find("panel"), nullptr);
  EXPECT_EQ(first.getComponent("Recorder"), &recorder);
  EXPECT_EQ(first.getComponent<Recorder>(), &recorder);
  EXPECT_EQ(first.getComponent("Missing"), nullptr);
  EXPECT_EQ(scene.objects()[1]->getComponent<Other>(), nullptr);
  EXPECT_EQ(&recorder.engine(), &engine);
}

TEST_F(SampleEngine, AFrameStartsNewComponentsThenPumpsDeliversUpdatesAndDraws) {
  ASSERT_TRUE(engine.loadScene("One"));
  EXPECT_EQ(engine.currentScene(), nullptr) << "a scene loads with the next frame";
  // Queued before the scene exists, yet it arrives: the frame loads the scene and starts its
  // components before it ticks the pump.
  pump.queued.push_back({"TolvexListener", "ping", "a"});
  engine.frame();
  EXPECT_THAT(record, ElementsAre("one start", "one ping a", "one update", "one gui"));
  // Cleared so that the second frame shows on its own that start is not called again.
  record.clear();
  engine.frame();
  EXPECT_THAT(record, ElementsAre("one update", "one gui"));
  EXPECT_EQ(pump.ticks, 2);
  EXPECT_EQ(engine.frameCount(), 2U);
}

TEST_F(SampleEngine, ALoadedSceneReplacesTheCurrentOneWithTheNextFrame) {
  engine.loadScene("One");
  engine.frame();
  record.clear();
  ASSERT_TRUE(engine.loadScene("Two"));
  EXPECT_EQ(engine.currentSceneName(), "One");
  EXPECT_TRUE(engine.hasPendingScene());
  engine.frame();
  // The old scene is gone before the new one's components start, so the two never run side by
  // side.
  EXPECT_THAT(record, ElementsAre("one destroyed", "two start", "two update", "two gui"));
  EXPECT_EQ(engine.currentSceneName(), "Two");

  // An unknown name is refused at once with a line on the console. Nothing becomes pending, and
  // the current scene stays through the next frame.
  EXPECT_FALSE(engine.loadScene("Three"));
  EXPECT_TRUE(engine.console().contains("There is no scene named \"Three\"."));
  engine.frame();
  EXPECT_EQ(engine.currentSceneName(), "Two");
}

// The first frame only loads the scene. The second delivers both "first" messages, each of which
// posts a "second"; those two wait for the third frame, although they were posted during delivery.
TEST_F(SampleEngine, MessagesArriveInOrderAndThoseAHandlerCausesWaitForTheNextUpdate) {
  engine.addScene("Chain", [this](Scene& scene) {
    struct Relay final : Component {
      explicit Relay(std::vector<std::string>& record) {
        // Capturing the reference parameter by reference binds to the fixture's vector itself, so
        // the handler stays valid after the constructor has returned.
        addMessageMethod("first", [this, &record](const std::string& text) {
          record.push_back("first " + text);
          engine().post({"TolvexListener", "second", "b"});
        });
        addMessageMethod("second", [&record](const std::string& text) { record.push_back("second " + text); });
      }
      [[nodiscard]] std::string_view className() const override { return "Relay"; }
    };
    scene.addObject("TolvexListener").addComponent<Relay>(record);
  });
  engine.loadScene("Chain");
  engine.frame();
  pump.queued = {{"TolvexListener", "first", "a"}, {"TolvexListener", "first", "c"}};
  engine.frame();
  EXPECT_THAT(record, ElementsAre("first a", "first c"));
  engine.frame();
  EXPECT_THAT(record, ElementsAre("first a", "first c", "second b", "second b"));
}

// The observer sees messages whether or not they find a receiver, so it records all four: the one
// posted before any scene, the one to Nobody, the unknown method and the one that arrives.
TEST_F(SampleEngine, AMessageWithoutItsObjectOrMethodIsDroppedWithAWarning) {
  std::vector<std::string> observed;
  engine.setMessageObserver([&observed](const Message& message) { observed.push_back(message.method); });
  engine.post({"TolvexListener", "ping", "before any scene"});
  engine.frame();
  EXPECT_TRUE(engine.console().contains("No object named \"TolvexListener\" in the scene; message ping dropped."));

  engine.loadScene("One");
  engine.frame();
  pump.queued = {{"Nobody", "ping", "x"}, {"TolvexListener", "pong", "y"}, {"TolvexListener", "ping", "z"}};
  engine.frame();
  EXPECT_TRUE(engine.console().contains("No object named \"Nobody\" in the scene; message ping dropped."));
  EXPECT_TRUE(engine.console().contains("\"TolvexListener\" has no method pong; message dropped."));
  EXPECT_EQ(engine.console().lines().back().level, Console::Level::warning);
  EXPECT_THAT(record, ::testing::Contains("one ping z")) << "the others still arrive";
  EXPECT_THAT(observed, ElementsAre("ping", "ping", "pong", "ping"));
}

TEST_F(SampleEngine, ATapIsTakenByTheFirstButtonUnderItDuringTheNextPassOnly) {
  Gui& gui = engine.gui();
  int taken = 0;
  // Draws two buttons that overlap between x = 50 and x = 100, and returns which of them took the
  // tap. The sum in taken shows at the end that three taps pressed two buttons in all.
  const auto pass = [&](const Rect& where) {
    gui.beginPass();
    const bool first = gui.button({0, 0, 100, 50}, "First");
    const bool overlapping = gui.button({50, 0, 100, 50}, "Second");
    gui.label(where, "label");
    gui.endPass();
    taken += first + overlapping;
    return std::pair{first, overlapping};
  };
  EXPECT_EQ(pass({}), std::pair(false, false));
  // Lies in both buttons, so the one asked first takes it. The tap at x = 120 lies in the second
  // alone, and the one at 400, 400 in neither.
  gui.tap({75, 25});
  EXPECT_EQ(pass({}), std::pair(true, false)) << "one tap, one button";
  EXPECT_TRUE(gui.lastTapTaken());
  EXPECT_EQ(pass({}), std::pair(false, false)) << "a tap is taken once";
  gui.tap({120, 25});
  EXPECT_EQ(pass({}), std::pair(false, true));
  gui.tap({400, 400});
  EXPECT_EQ(pass({}), std::pair(false, false));
  EXPECT_FALSE(gui.lastTapTaken());
  EXPECT_EQ(taken, 2);
  // The label counts as a widget too, so the last pass holds three, in the order they were made.
  ASSERT_EQ(gui.lastFrame().size(), 3U);
  EXPECT_EQ(gui.lastFrame()[1].caption(), "Second");
}

// A control copies the colours and the style when it is made: the first button stays black
// although the background colour changes before the pass ends. The skin belongs to the Gui and not
// to the pass, so its font size is still 50 afterwards.
TEST_F(SampleEngine, ControlsKeepTheColoursAndStylesOfTheirMakingAndTheSkinLasts) {
  Gui& gui = engine.gui();
  gui.skin().button.fontSize = 50;
  gui.beginPass();
  gui.backgroundColor = colors::black;
  gui.contentColor = colors::red;
  gui.button({0, 0, 10, 10}, "Dark");
  gui.backgroundColor = colors::clear;
  gui.button({0, 0, 10, 10}, Texture{"icon", {}}, gui.skin().box);
  gui.endPass();
  const GuiFrame& frame = gui.lastFrame();
  ASSERT_EQ(frame.size(), 2U);
  EXPECT_EQ(frame[0].backgroundColor, colors::black);
  EXPECT_EQ(frame[0].contentColor, colors::red);
  EXPECT_EQ(frame[0].style.effectiveFontSize(), 50);
  EXPECT_EQ(frame[1].kind, Widget::Kind::imageButton);
  EXPECT_EQ(frame[1].caption(), "icon");
  EXPECT_EQ(frame[1].backgroundColor, colors::clear);
  EXPECT_EQ(frame[1].style.name, "box");
  EXPECT_EQ(gui.skin().button.fontSize, 50);
}

// Names are paths below the game folder without their extension, and the extension decides the
// kind: a .png is no text and a .txt no texture.
TEST_F(SampleEngine, ResourcesAreFoundByNameInsideTheirFolderOnly) {
  const std::filesystem::path game = folder.path() / "game";
  tolvex::testing::writeFile(game / "Settings.json", "{}");
  tolvex::testing::writeFile(game / "Notes.txt", "notes");
  tolvex::testing::writeFile(game / "Icons" / "account.png", "png");
  tolvex::testing::writeFile(folder.path() / "outside.txt", "secret");
  const Resources& resources = engine.resources();
  EXPECT_EQ(resources.loadText("Settings"), "{}");
  EXPECT_EQ(resources.loadText("Notes"), "notes");
  EXPECT_EQ(resources.loadTexture("Icons/account")->path, game / "Icons" / "account.png");
  // An absolute name needs a check of its own, because joining it to the folder with
  // std::filesystem would drop the folder altogether.
  for (const char* name : {"Missing", "", "Settings.json", "../outside", "/etc/hostname", "Icons/account"}) {
    EXPECT_EQ(resources.loadText(name), std::nullopt) << name;
  }
  EXPECT_EQ(resources.loadTexture("Notes"), std::nullopt);
}

TEST(SampleConsole, KeepsTheNewestLinesAndFindsTextAfterAMark) {
  Console console;
  std::vector<std::string> seen;
  console.setSink([&seen](const Console::Line& line) { seen.push_back(Console::format(line)); });
  console.warning("careful");
  console.error("broken");
  const std::size_t mark = console.written();
  for (std::size_t i = 0; i < Console::kKeptLines; ++i) console.log("line " + std::to_string(i));
  EXPECT_EQ(console.lines().size(), Console::kKeptLines);
  EXPECT_EQ(console.lines().front().text, "line 0");
  EXPECT_EQ(console.written(), Console::kKeptLines + 2);
  EXPECT_TRUE(console.contains("line 0", mark));
  EXPECT_FALSE(console.contains("careful")) << "dropped";
  EXPECT_FALSE(console.contains("line 5", console.written() - 3));
  EXPECT_EQ(seen[0], "warning: careful");
  EXPECT_EQ(seen[1], "error: broken");
  // The sink gets each line as it is written, so it still has the two that the console dropped.
  EXPECT_EQ(seen.size(), Console::kKeptLines + 2);
}

// Uses no fixture, as the fixture's own engine would be alive and there would be no moment without
// a current one. When the inner engine goes, the outer becomes current again, and after the last
// one current() throws.
TEST(SampleEngineCurrent, IsTheNewestLivingEngine) {
  EXPECT_THROW(Engine::current(), std::logic_error);
  {
    Engine outer({}, nullptr);
    {
      Engine inner({}, nullptr);
      EXPECT_EQ(&Engine::current(), &inner);
    }
    EXPECT_EQ(&Engine::current(), &outer);
    outer.frame();  // no pump, no scene: nothing to do
    EXPECT_THAT(outer.console().lines(), IsEmpty());
  }
  EXPECT_THROW(Engine::current(), std::logic_error);
}

}  // namespace
}  // namespace sample::engine

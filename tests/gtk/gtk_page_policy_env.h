#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gtk_screens_env.h"
#include "gtk_web_view.h"
#include "sandbox_process.h"

namespace tolvex::gtktest {

// The address of one of the sandbox's check pages, at its own base URL or another.
std::string checkPage(const testing::SandboxProcess& sandbox, const std::string& name, const std::string& base = {});

// Titles a window with one of its own in the display the test shares with others.
void giveUniqueTitle(GtkWidget* window);
// A press of the pointer at the middle of the widget, through the X server
// (as a player's would be), in the window given a unique title.
bool clickThroughX(GtkWidget* window, GtkWidget* target);

// The host's web view alone in a window, the sandbox's pages to load, and a
// decider that records what it is asked and says yes to everything: what is
// no web page must not show all the same.
class GtkWebViewPolicy : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] const platform::Navigation* askedFor(const std::string& url) const;
  bool waitAsked(const std::string& url);
  // Loads the address and waits until it (or what it moved to) has loaded.
  bool loadAndWait(const std::string& url);

  testing::SandboxProcess sandbox;
  GtkWidget* window = nullptr;
  std::shared_ptr<gtk::GtkWebView> web;
  std::vector<platform::Navigation> asked;
  int loads = 0;
};

// The SDK's screens on libtolvex-gtk (GtkScreensTest), the sandbox's pages,
// and a browser on the PATH that writes down the addresses it is given.
class GtkPagePolicy : public GtkScreensTest {
 protected:
  void SetUp() override;

  bool waitForLog(const std::string& text, double seconds = 15);
  // What the browser was given, a line each.
  [[nodiscard]] std::string openedText() const;

  testing::SandboxProcess sandbox;
  std::filesystem::path opened;
};

}  // namespace tolvex::gtktest

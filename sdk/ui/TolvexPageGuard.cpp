/*
 * Answers what a web screen asks before it acts on a navigation. The answers rest on two pieces of
 * state: the address given to setLoadedPage, needed before a command's origin can be judged, and
 * the last touch used, which takeTouch alone changes.
 */
#include "ui/TolvexPageGuard.h"

#include "tolvex/platform/web_address.h"
#include "util/TolvexLog.h"

namespace tolvex::ui {

bool PageGuard::mayLoad(const platform::Navigation& navigation) const {
  if (platform::isWebViewAddress(navigation.url)) return true;
  TolvexLog::pushLog("[shouldStartLoadWithRequest] refused, not a web address : %@", navigation.url);
  return false;
}

bool PageGuard::isFromLoadedPage(const platform::Navigation& navigation) const {
  // The frame is tested before the origin, so a sub-frame is refused even when its page has the
  // loaded origin.
  const char* why = nullptr;
  if (navigation.frame == platform::NavigationFrame::sub) {
    why = "a frame inside the page";
  } else if (navigation.frame == platform::NavigationFrame::unknown) {
    why = "a frame the web view cannot name";
  } else if (!platform::sameOrigin(navigation.pageURL, loadedPage_)) {
    why = "a page of another origin";
  }
  if (why == nullptr) return true;
  TolvexLog::pushLog("[shouldStartLoadWithRequest] refused, the command came from %@ : %@", why, navigation.url);
  return false;
}

bool PageGuard::takeTouch(const platform::Navigation& navigation) {
  // Touch 0 stands for no touch and is also where lastTouchUsed_ starts. Navigations with touches
  // 7, 7 and 8 get true, false and true.
  if (navigation.touch == 0) {
    TolvexLog::pushLog("[shouldStartLoadWithRequest] not opened, no touch of the player asked for it : %@",
                       navigation.url);
    return false;
  }
  if (navigation.touch == lastTouchUsed_) {
    TolvexLog::pushLog("[shouldStartLoadWithRequest] not opened, this touch opened the browser already : %@",
                       navigation.url);
    return false;
  }
  lastTouchUsed_ = navigation.touch;
  return true;
}

bool PageGuard::leftLoadedOrigin(const std::string& url) const { return !platform::sameOrigin(url, loadedPage_); }

}  // namespace tolvex::ui

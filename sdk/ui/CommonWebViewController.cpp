/*
 * Makes the given-address page screen, or null when its view fails.
 */
#include "ui/CommonWebViewController.h"

std::shared_ptr<CommonWebViewController> CommonWebViewController::create() {
  return instantiate<CommonWebViewController>(kIdentifier);
}

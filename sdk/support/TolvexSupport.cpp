#include "support/TolvexSupport.h"

TolvexSupport& TolvexSupport::sharedInstance() {
  static TolvexSupport* const instance = new TolvexSupport();  // never destroyed
  return *instance;
}

#pragma once

#include "routes.h"

namespace tolvex::sandbox {

// The support menu and its pages, the terms' full texts (GET pages for the
// SDK's web view), the night-push consent ("/agreement.aspx") and, when
// recording, the stored consents on "/_sandbox/agreements".
void registerSupportRoutes(RouteContext& context);

}  // namespace tolvex::sandbox

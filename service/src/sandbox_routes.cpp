// The recorded service requests, for tests; present only with --record-requests.
#include "routes.h"

namespace tolvex::sandbox {

void registerSandboxRoutes(RouteContext& context) {
  RequestRecorder* recorder = context.recorder;
  if (!recorder) return;
  context.server.Get("/_sandbox/requests",
                     [recorder](const httplib::Request&, httplib::Response& response) {
                       sendJson(response, 200, recorder->entries());
                     });
  context.server.Post("/_sandbox/requests/clear",
                      [recorder](const httplib::Request&, httplib::Response& response) {
                        recorder->clear();
                        sendJson(response, 200, {{"code", 200}});
                      });
}

}  // namespace tolvex::sandbox

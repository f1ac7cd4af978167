// What tests look at: the recorded service requests and the stored banner
// action reports; present only with --record-requests.
#include "routes.h"

namespace tolvex::sandbox {
namespace {

nlohmann::json optionalText(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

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
  // The reports as stored, unlike the recorded requests, which also hold refused ones.
  PromotionStore& promotions = context.promotions;
  context.get("/_sandbox/promotion/actions",
              [&promotions](const httplib::Request&, httplib::Response& response) {
                nlohmann::json stored = nlohmann::json::array();
                for (const BannerAction& action : promotions.actions()) {
                  stored.push_back({{"gameKey", action.gameKey},
                                    {"userKey", optionalText(action.accountKey)},
                                    {"bannerId", optionalText(action.bannerId)},
                                    {"stage", action.stage},
                                    {"reportedAt", action.reportedAt}});
                }
                sendJson(response, 200, stored);
              });
}

}  // namespace tolvex::sandbox

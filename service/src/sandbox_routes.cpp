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
  context.routes.add("GET", "/_sandbox/requests",
                     [recorder](const HttpRequest&) { return jsonAnswer(200, recorder->entries()); });
  context.routes.add("POST", "/_sandbox/requests/clear", [recorder](const HttpRequest&) {
    recorder->clear();
    return jsonAnswer(200, {{"code", 200}});
  });
  // The reports as stored, unlike the recorded requests, which also hold refused ones.
  PromotionStore& promotions = context.promotions;
  context.get("/_sandbox/promotion/actions", [&promotions](const HttpRequest&) {
                nlohmann::json stored = nlohmann::json::array();
                for (const BannerAction& action : promotions.actions()) {
                  stored.push_back({{"gameKey", action.gameKey},
                                    {"userKey", optionalText(action.accountKey)},
                                    {"bannerId", optionalText(action.bannerId)},
                                    {"stage", action.stage},
                                    {"reportedAt", action.reportedAt}});
                }
                return jsonAnswer(200, stored);
              });
}

}  // namespace tolvex::sandbox

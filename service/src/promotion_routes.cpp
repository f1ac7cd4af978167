// Banner lists per placement code and the reports of what users did with them.
#include "content_pages.h"
#include "routes.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// Who sends these never changes a list, but the members must still be text.
void checkIdentityMembers(const ServiceRequest& request) {
  // The results are dropped; the calls are made for their check alone.
  for (const char* name : {"pUserKey", "pLinkToken", "pIDP"}) request.text(name);
}

// The content address is made absolute with the origin taken from the request's own Host header,
// so it leads back under the name the client used.
json bannerAnswer(const Banner& banner, const std::string& origin) {
  return {{"cPMIdx", banner.id},
          {"cType", banner.type},
          {"cDirection", banner.direction},
          {"cLocation", banner.location},
          {"cShowSec", banner.showSeconds},
          {"cOneday", banner.oneDay},
          {"cAccessUrl", origin + contentPagePath(kBannerPages, banner.page)},
          {"cLinkType", banner.linkType},
          {"cLinkUrl", banner.linkUrl}};
}

json bannerList(AccountStore& accounts, PromotionStore& promotions,
                const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  const std::string code = request.required("pCode");
  checkIdentityMembers(request);
  const auto origin = originOfHost(request.host());
  // Checked before the banners are looked up, so a bad Host is refused even when the list would be
  // empty.
  if (!origin) throw ServiceError(400, "the Host header is missing or malformed");
  // An explicit array, because a default json value is null: a placement without banners answers
  // [].
  json list = json::array();
  for (const Banner& banner : promotions.banners(gameKey, code)) {
    list.push_back(bannerAnswer(banner, *origin));
  }
  return list;
}

json bannerAction(AccountStore& accounts, PromotionStore& promotions,
                  const ServiceRequest& request) {
  BannerAction action;
  action.gameKey = requireGame(request, accounts);
  const auto stage = parseDecimal(request.required("pStage"));
  if (!stage) throw ServiceError(400, "\"pStage\" must be a decimal number");
  action.stage = *stage;
  checkIdentityMembers(request);
  action.accountKey = signedInAccount(request, action.gameKey, accounts);
  // An empty "pPMIdx" is treated like none at all: bannerId stays unset and the action is still
  // recorded. Any other value must be a banner of this same game.
  if (std::string bannerId = request.optional("pPMIdx"); !bannerId.empty()) {
    if (!promotions.hasBanner(action.gameKey, bannerId)) {
      throw ServiceError(404, fmt::format("game \"{}\" has no banner \"{}\"", action.gameKey,
                                          bannerId));
    }
    // Moved only after the check, since the error message above still needs the text.
    action.bannerId = std::move(bannerId);
  }
  // Comes after all checks, so a refused request leaves no record.
  promotions.recordAction(action);
  return {{"code", 200}};
}

}  // namespace

void registerPromotionRoutes(RouteContext& context) {
  using Access = Database::Access;
  // The handlers capture the stores and not the context, so the stores must live as long as the
  // routes, while the context object itself is not used after registration.
  AccountStore& accounts = context.accounts;
  PromotionStore& promotions = context.promotions;
  addServiceRoute(context, "/Promotion/Info.aspx", Access::Read,
                  [&accounts, &promotions](const ServiceRequest& r) {
                    return bannerList(accounts, promotions, r);
                  });
  // Asks for write access because bannerAction() records a row of its own, whereas the list above
  // only reads.
  addServiceRoute(context, "/Promotion/Action.aspx", Access::Write,
                  [&accounts, &promotions](const ServiceRequest& r) {
                    return bannerAction(accounts, promotions, r);
                  });
}

}  // namespace tolvex::sandbox

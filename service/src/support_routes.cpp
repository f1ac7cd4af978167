// Pages a web view navigates to answer HTML, errors included, since the
// player sees them; the consent is a service request and answers JSON.
#include "support_routes.h"

#include "agreement_store.h"
#include "support_pages.h"

#include <fmt/format.h>

#include <memory>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// A page request that cannot be served, answered as an HTML error page.
struct PageRefusal {
  int status;
  std::string message;  // may hold outside input; escaped when rendered
};

using PageHandler = std::function<std::string(const httplib::Request&)>;

httplib::Server::Handler servingPage(PageHandler render) {
  return [render = std::move(render)](const httplib::Request& request, httplib::Response& response) {
    try {
      sendHtml(response, 200, render(request));
    } catch (const PageRefusal& refusal) {
      sendHtml(response, refusal.status, renderSupportErrorPage(refusal.message));
    }
  };
}

// A parameter given twice would leave the page to guess which one was meant.
std::optional<std::string> singleParameter(const httplib::Request& request, const char* name) {
  if (request.get_param_value_count(name) > 1) {
    throw PageRefusal{400, fmt::format("The address gives {} more than once.", name)};
  }
  if (!request.has_param(name)) return std::nullopt;
  return request.get_param_value(name);
}

std::string requirePageGame(const httplib::Request& request, AccountStore& accounts) {
  std::string gameKey = singleParameter(request, "pGameIdx").value_or("");
  if (gameKey.empty()) throw PageRefusal{400, "The address names no game (pGameIdx)."};
  if (!accounts.hasGame(gameKey)) {
    throw PageRefusal{404, fmt::format("There is no game \"{}\".", gameKey)};
  }
  return gameKey;
}

std::string supportPage(std::string_view name, const httplib::Request& request,
                        AccountStore& accounts) {
  SupportVisitor visitor;
  visitor.gameKey = requirePageGame(request, accounts);
  visitor.userKey = singleParameter(request, "pUserKey").value_or("");
  return *renderSupportPage(name, visitor);
}

std::string termsPage(const httplib::Request& request, AccountStore& accounts) {
  requirePageGame(request, accounts);
  const auto code = singleParameter(request, "pTermsType");
  if (!code) throw PageRefusal{400, "The address names no kind of terms (pTermsType)."};
  const auto kind = termsKindOf(*code);
  if (!kind) throw PageRefusal{404, fmt::format("There is no terms text of kind \"{}\".", *code)};
  return renderTermsPage(*kind, singleParameter(request, "pLanguage").value_or(""));
}

void refuseMethod(const httplib::Request&, httplib::Response& response) {
  response.set_header("Allow", "GET, HEAD");
  sendHtml(response, 405, renderSupportErrorPage("Support pages can only be opened (GET)."));
}

bool isProviderCode(std::string_view code) {
  return code == kGuestIdp || code == kFacebookIdp || code == kGoogleIdp;
}

json storeNightPushConsent(AccountStore& accounts, AgreementStore& agreements,
                           const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  const std::string provider = request.optional("pIDP");
  if (!provider.empty() && !isProviderCode(provider)) {
    throw ServiceError(400, fmt::format("unknown pIDP \"{}\"", provider));
  }
  const std::string consent = request.required("pIsNightPush");
  if (consent != "1" && consent != "0") throw ServiceError(400, "\"pIsNightPush\" must be \"1\" or \"0\"");
  agreements.putNightPush(gameKey, provider, consent == "1");
  return {{"code", 200}};
}

json consentsAnswer(AgreementStore& agreements) {
  json stored = json::array();
  for (const NightPushConsent& consent : agreements.nightPushConsents()) {
    stored.push_back({{"gameKey", consent.gameKey},
                      {"provider", consent.provider},
                      {"nightPush", consent.agreed},
                      {"updatedAt", consent.updatedAt}});
  }
  return stored;
}

}  // namespace

void registerSupportRoutes(RouteContext& context) {
  AccountStore& accounts = context.accounts;
  for (std::string_view name : supportPageNames()) {
    context.get(fmt::format("{}{}.aspx", kSupportPagePrefix, name),
                servingPage([name, &accounts](const httplib::Request& request) {
                  return supportPage(name, request, accounts);
                }));
  }
  context.get(kTermsPagePath, servingPage([&accounts](const httplib::Request& request) {
                return termsPage(request, accounts);
              }));
  // Registered after the pages, so these take only what no page matched.
  const std::string everyPage = exactPath(kSupportPagePrefix) + ".*";
  context.server.Get(everyPage, servingPage([](const httplib::Request&) -> std::string {
                       throw PageRefusal{404, "There is no such support page."};
                     }));
  context.server.Post(everyPage, refuseMethod);
  context.server.Put(everyPage, refuseMethod);
  context.server.Patch(everyPage, refuseMethod);
  context.server.Delete(everyPage, refuseMethod);
  context.server.Options(everyPage, refuseMethod);

  AgreementStore& agreements = context.agreements;
  addServiceRoute(context, "/agreement.aspx", Database::Access::Write,
                  [&accounts, &agreements](const ServiceRequest& request) {
                    return storeNightPushConsent(accounts, agreements, request);
                  });
  if (context.recorder) {
    context.get("/_sandbox/agreements",
                [&agreements](const httplib::Request&, httplib::Response& response) {
                  sendJson(response, 200, consentsAnswer(agreements));
                });
  }
}

}  // namespace tolvex::sandbox

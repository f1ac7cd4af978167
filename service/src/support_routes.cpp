// Pages a web view navigates to answer HTML, errors included, since the
// player sees them; the consent is a service request and answers JSON.
#include "support_routes.h"

#include "agreement_store.h"
#include "support_pages.h"
#include "url_encoded.h"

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

using PageHandler = std::function<std::string(const UrlFields& query)>;

Route servingPage(PageHandler render) {
  return [render = std::move(render)](const HttpRequest& request) {
    try {
      return htmlAnswer(200, render(parseUrlEncoded(queryOf(request.target))));
    } catch (const PageRefusal& refusal) {
      return htmlAnswer(refusal.status, renderSupportErrorPage(refusal.message));
    }
  };
}

// A parameter given twice would leave the page to guess which one was meant.
std::optional<std::string> singleParameter(const UrlFields& query, const std::string& name) {
  const auto [first, last] = query.equal_range(name);
  if (first == last) return std::nullopt;
  if (std::next(first) != last) throw PageRefusal{400, fmt::format("The address gives {} more than once.", name)};
  return first->second;
}

std::string requirePageGame(const UrlFields& query, AccountStore& accounts) {
  std::string gameKey = singleParameter(query, "pGameIdx").value_or("");
  if (gameKey.empty()) throw PageRefusal{400, "The address names no game (pGameIdx)."};
  if (!accounts.hasGame(gameKey)) {
    throw PageRefusal{404, fmt::format("There is no game \"{}\".", gameKey)};
  }
  return gameKey;
}

std::string supportPage(std::string_view name, const UrlFields& query, AccountStore& accounts) {
  SupportVisitor visitor;
  visitor.gameKey = requirePageGame(query, accounts);
  visitor.userKey = singleParameter(query, "pUserKey").value_or("");
  return *renderSupportPage(name, visitor);
}

std::string termsPage(const UrlFields& query, AccountStore& accounts) {
  requirePageGame(query, accounts);
  const auto code = singleParameter(query, "pTermsType");
  if (!code) throw PageRefusal{400, "The address names no kind of terms (pTermsType)."};
  const auto kind = termsKindOf(*code);
  if (!kind) throw PageRefusal{404, fmt::format("There is no terms text of kind \"{}\".", *code)};
  return renderTermsPage(*kind, singleParameter(query, "pLanguage").value_or(""));
}

RouteAnswer refuseMethod(const HttpRequest&) {
  RouteAnswer answer = htmlAnswer(405, renderSupportErrorPage("Support pages can only be opened (GET)."));
  answer.headers.emplace_back("Allow", "GET, HEAD");
  return answer;
}

bool isProviderCode(std::string_view code) {
  return code == kGuestIdp || code == kFacebookIdp || code == kGoogleIdp;
}

json storeNightPushConsent(AccountStore& accounts, AgreementStore& agreements,
                           const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  const std::string provider = request.optional("pIDP");
  // An empty provider is accepted and stored as ""; only a code that is given and unknown is
  // refused.
  if (!provider.empty() && !isProviderCode(provider)) {
    throw ServiceError(400, fmt::format("unknown pIDP \"{}\"", provider));
  }
  const std::string consent = request.required("pIsNightPush");
  // The request's text() turns JSON booleans and numbers into text first, so true and 1 are
  // accepted just like "1".
  if (consent != "1" && consent != "0") throw ServiceError(400, "\"pIsNightPush\" must be \"1\" or \"0\"");
  agreements.putNightPush(gameKey, provider, consent == "1");
  return {{"code", 200}};
}

json consentsAnswer(AgreementStore& agreements) {
  // Starts as an array so that an empty store answers [] and not null.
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
                servingPage([name, &accounts](const UrlFields& query) { return supportPage(name, query, accounts); }));
  }
  context.get(kTermsPagePath,
              servingPage([&accounts](const UrlFields& query) { return termsPage(query, accounts); }));
  // Taken only by what no page took: another path, or another method.
  context.routes.addUnder(kSupportPagePrefix, "GET", [](const HttpRequest&) {
    return htmlAnswer(404, renderSupportErrorPage("There is no such support page."));
  });
  context.routes.addUnder(kSupportPagePrefix, "", refuseMethod);

  AgreementStore& agreements = context.agreements;
  addServiceRoute(context, "/agreement.aspx", Database::Access::Write,
                  [&accounts, &agreements](const ServiceRequest& request) {
                    return storeNightPushConsent(accounts, agreements, request);
                  });
  if (context.recorder) {
    context.get("/_sandbox/agreements",
                [&agreements](const HttpRequest&) { return jsonAnswer(200, consentsAnswer(agreements)); });
  }
}

}  // namespace tolvex::sandbox

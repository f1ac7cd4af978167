#include "dev_identity_endpoints.h"

#include "consent_page.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tolvex::sandbox {
namespace {

std::string allowed(const std::vector<std::string_view>& methods) {
  return fmt::format("{}", fmt::join(methods, ", "));
}

std::function<RouteAnswer()> refusingPage(const DevProvider& p,
                                          const std::vector<std::string_view>& methods) {
  return [&p, methods] {
    RouteAnswer answer = htmlAnswer(
        405, renderErrorPage(p.displayName, fmt::format("this address takes {} only", allowed(methods))));
    answer.headers.emplace_back("Allow", allowed(methods));
    return answer;
  };
}

std::function<RouteAnswer()> refusingOAuth(const std::vector<std::string_view>& methods) {
  return [methods] {
    RouteAnswer answer = oauthErrorAnswer(
        {405, "invalid_request", fmt::format("this endpoint takes {} only", allowed(methods))});
    answer.headers.emplace_back("Allow", allowed(methods));
    return answer;
  };
}

}  // namespace

std::vector<DevEndpoint> devIdentityEndpoints(DevIdentityStore& store) {
  using Serve = RouteAnswer (*)(const DevProvider&, DevIdentityStore&, const HttpRequest&);
  const auto serving = [&store](const DevProvider& p, Serve serve) {
    return [&p, &store, serve](const HttpRequest& request) { return serve(p, store, request); };
  };
  const std::vector<std::string_view> get = {"GET"};
  const std::vector<std::string_view> post = {"POST"};
  const std::vector<std::string_view> getOrPost = {"GET", "POST"};

  std::vector<DevEndpoint> endpoints;
  for (const DevProvider& p : devProviders()) {
    endpoints.push_back({p.authorizePath, get, serving(p, authorizationPage), refusingPage(p, get)});
    endpoints.push_back({p.approvePath, post, serving(p, approval), refusingPage(p, post)});
    endpoints.push_back({p.tokenPath, post, serving(p, tokenEndpoint), refusingOAuth(post)});
    endpoints.push_back({p.revokePath, post, serving(p, revocationEndpoint), refusingOAuth(post)});
    if (!p.userInfoPath.empty()) {
      endpoints.push_back(
          {p.userInfoPath, getOrPost, serving(p, userInfoEndpoint), refusingOAuth(getOrPost)});
    }
  }
  endpoints.push_back({kGraphMePath, get,
                       [&store](const HttpRequest& request) { return graphMe(store, request); },
                       {}});
  return endpoints;
}

}  // namespace tolvex::sandbox

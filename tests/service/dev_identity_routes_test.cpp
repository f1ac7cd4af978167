#include "crypto.h"
#include "form_post.h"
#include "in_process_sandbox.h"
#include "oauth_rules.h"

#include "tolvex/platform/base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using tolvex::testing::FormPostResult;
using tolvex::testing::getWithoutRedirect;
using tolvex::testing::postForm;

const std::string kRedirect = "http://127.0.0.1:53682/callback";
const std::string kForm = "application/x-www-form-urlencoded";

struct ProviderCase {
  std::string name;
  std::string authorizePath;
  std::string approvePath;
  std::string tokenPath;
  std::string revokePath;
  std::string clientId;
  std::string userId;
  std::string userName;
  std::string tokenType;
  std::int64_t expiresIn;
  std::string scope;  // what the test's requests ask for
  std::string defaultScope;
  json profile;  // of userId
};

const ProviderCase kFacebook{
    "facebook", "/dev/facebook/dialog/oauth", "/dev/facebook/dialog/oauth/approve",
    "/dev/facebook/oauth/access_token", "/dev/facebook/oauth/revoke", "sandbox-facebook-app",
    "1000000001", "Test Player", "bearer", 5184000, "public_profile email", "public_profile",
    json{{"id", "1000000001"}, {"name", "Test Player"}, {"email", "player@example.test"},
         {"gender", "female"}}};
const ProviderCase kGoogle{
    "google", "/dev/google/o/oauth2/auth", "/dev/google/o/oauth2/approve", "/dev/google/token",
    "/dev/google/revoke", "sandbox-google-client", "200000000000000000001", "Google Player",
    "Bearer", 3600, "openid email", "openid email profile",
    json{{"sub", "200000000000000000001"}, {"name", "Google Player"},
         {"email", "gplayer@example.test"}}};

void PrintTo(const ProviderCase& provider, std::ostream* out) { *out << provider.name; }

httplib::Params queryOf(const std::string& url) {
  httplib::Params params;
  const auto question = url.find('?');
  if (question != std::string::npos) httplib::detail::parse_query_text(url.substr(question + 1), params);
  return params;
}

std::string param(const httplib::Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

std::string encoded(const httplib::Params& form) { return httplib::detail::params_to_query_str(form); }

void replace(httplib::Params& form, const std::string& key, const std::string& value) {
  form.erase(key);
  if (!value.empty()) form.emplace(key, value);
}

std::string basic(const std::string& id, const std::string& secret) {
  const std::string pair = id + ":" + secret;
  return "Basic " + platform::base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()));
}

// A request to an OAuth endpoint, by default a form POST.
struct Request {
  std::string method = "POST";
  std::string query = {};  // appended to the path as is
  httplib::Params form = {};
  httplib::Headers headers = {};
  std::string contentType = kForm;
  std::optional<std::string> body = {};  // sent instead of the form
};

struct Answer {
  int status = 0;
  json body;
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  std::string error() const { return body.is_object() ? body.value("error", "") : ""; }
};

Answer answerOf(const httplib::Result& result) {
  if (!result) return {0, json(httplib::to_string(result.error())), {}};
  return {result->status, json::parse(result->body, nullptr, false), result->headers};
}

// An error answer as RFC 6749 section 5.2 gives it, never cached.
void expectOAuthError(const Answer& answer, int status, const std::string& error) {
  EXPECT_EQ(answer.status, status) << answer.body;
  EXPECT_EQ(answer.error(), error) << answer.body;
  EXPECT_TRUE(answer.body.is_object() && answer.body["error_description"].is_string()) << answer.body;
  EXPECT_EQ(answer.header("Cache-Control"), "no-store");
  EXPECT_EQ(answer.header("Pragma"), "no-cache");
}

class DevProviderTest : public ::testing::Test {
 protected:
  explicit DevProviderTest(ProviderCase provider) : provider_(std::move(provider)) {}
  const ProviderCase& provider() const { return provider_; }

  httplib::Params authorization(const std::string& challenge) const {
    return {{"client_id", provider().clientId}, {"redirect_uri", kRedirect},
            {"state", "state <&\"> 1"},         {"code_challenge", challenge},
            {"code_challenge_method", "S256"},  {"scope", provider().scope},
            {"response_type", "code"}};
  }

  std::string authorizeURL(const httplib::Params& query) const {
    return sandbox.baseURL() + provider().authorizePath + "?" + encoded(query);
  }

  FormPostResult approve(const httplib::Params& form) {
    return postForm(sandbox.baseURL() + provider().approvePath, encoded(form));
  }

  // Signs in provider().userId; returns the code from the redirect.
  std::string codeFor(const std::string& codeVerifier, httplib::Params form = {}) {
    if (form.empty()) form = authorization(pkceS256Challenge(codeVerifier));
    form.emplace("user", provider().userId);
    const FormPostResult result = approve(form);
    EXPECT_EQ(result.status, 302) << result.body << result.error;
    return param(queryOf(result.location), "code");
  }

  Answer send(const std::string& path, const Request& request) {
    httplib::Client& http = sandbox.http();
    const std::string target = path + request.query;
    const std::string body = request.body.value_or(encoded(request.form));
    if (request.method == "GET") return answerOf(http.Get(target, request.headers));
    if (request.method == "PUT") return answerOf(http.Put(target, request.headers, body, request.contentType));
    return answerOf(http.Post(target, request.headers, body, request.contentType));
  }
  Answer exchange(const httplib::Params& form) { return send(provider().tokenPath, {.form = form}); }
  Answer revoke(const httplib::Params& form) { return send(provider().revokePath, {.form = form}); }

  httplib::Params codeGrant(const std::string& code, const std::string& codeVerifier) const {
    return {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", kRedirect},
            {"client_id", provider().clientId},    {"code_verifier", codeVerifier}};
  }

  // The token answer of a whole sign-in.
  json signIn() {
    const Answer answer = exchange(codeGrant(codeFor(verifier), verifier));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.body;
  }

  httplib::Params refreshGrant(const std::string& refreshToken) const {
    return {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
  }

  Answer profile(const std::string& token) {
    if (provider().name == "facebook") {
      return answerOf(sandbox.http().Get("/graph/me?fields=id,name,email,gender&access_token=" +
                                         httplib::detail::encode_query_param(token)));
    }
    return answerOf(
        sandbox.http().Get("/dev/google/userinfo", {{"Authorization", "Bearer " + token}}));
  }

  void expectProfileRefused(const std::string& token) {
    const Answer answer = profile(token);
    if (provider().name == "facebook") {
      EXPECT_EQ(answer.status, 400);
      EXPECT_EQ(answer.body, json::parse(R"({"error": {"message": "Invalid OAuth access token.",
                                                     "type": "OAuthException", "code": 190}})"));
    } else {
      EXPECT_EQ(answer.status, 401);
      EXPECT_EQ(answer.error(), "invalid_token");
    }
  }

  const ProviderCase provider_;
  const std::string verifier = randomHex(32);
  InProcessSandbox sandbox;
};

class SandboxDevProvider : public DevProviderTest,
                           public ::testing::WithParamInterface<ProviderCase> {
 protected:
  SandboxDevProvider() : DevProviderTest(GetParam()) {}
};

TEST_P(SandboxDevProvider, AuthorizePageOffersEveryTestUserAndCancel) {
  const auto result = sandbox.http().Get(
      httplib::append_query_params(provider().authorizePath, authorization(pkceS256Challenge(verifier))));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_THAT(result->get_header_value("Content-Type"), StartsWith("text/html"));
  const std::string& page = result->body;
  EXPECT_THAT(page, HasSubstr("action=\"" + provider().approvePath + "\""));
  EXPECT_THAT(page, HasSubstr("Continue as " + provider().userName));
  EXPECT_THAT(page, HasSubstr("name=\"user\" value=\"" + provider().userId + "\""));
  EXPECT_THAT(page, HasSubstr("name=\"cancel\" value=\"1\""));
  EXPECT_THAT(page, HasSubstr("value=\"" + pkceS256Challenge(verifier) + "\""));
  // The whole request goes back with the form, the scope and response type included.
  EXPECT_THAT(page, HasSubstr("name=\"scope\" value=\"" + provider().scope + "\""));
  EXPECT_THAT(page, HasSubstr("name=\"response_type\" value=\"code\""));
  EXPECT_THAT(page, HasSubstr("It asks for: <b>" + provider().scope + "</b>"));
  // The state travels back escaped, never as markup.
  EXPECT_THAT(page, HasSubstr("value=\"state &lt;&amp;&quot;&gt; 1\""));
  EXPECT_THAT(page, Not(HasSubstr("<&\">")));
  const std::string otherUser = provider().name == "facebook" ? "Second Player" : "Other Google Player";
  EXPECT_THAT(page, HasSubstr("Continue as " + otherUser));
}

TEST_P(SandboxDevProvider, ApprovedCodeBuysTokensOnceWithTheRightVerifier) {
  httplib::Params form = authorization(pkceS256Challenge(verifier));
  form.emplace("user", provider().userId);
  const FormPostResult approved = approve(form);
  ASSERT_EQ(approved.status, 302) << approved.body << approved.error;
  const std::string& location = approved.location;
  EXPECT_THAT(location, StartsWith(kRedirect + "?"));
  const httplib::Params back = queryOf(location);
  EXPECT_EQ(param(back, "state"), "state <&\"> 1");
  const std::string code = param(back, "code");
  ASSERT_FALSE(code.empty());

  const Answer token = exchange(codeGrant(code, verifier));
  ASSERT_EQ(token.status, 200) << token.body;
  EXPECT_EQ(token.body["token_type"], provider().tokenType);
  EXPECT_EQ(token.body["expires_in"], provider().expiresIn);
  EXPECT_EQ(token.body["scope"], provider().scope);
  EXPECT_EQ(token.header("Cache-Control"), "no-store");
  EXPECT_EQ(token.header("Pragma"), "no-cache");
  const std::string accessToken = token.body.value("access_token", "");
  ASSERT_FALSE(accessToken.empty());
  EXPECT_FALSE(token.body.value("refresh_token", "").empty());

  const Answer me = profile(accessToken);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body, provider().profile);

  expectOAuthError(exchange(codeGrant(code, verifier)), 400, "invalid_grant");
}

TEST_P(SandboxDevProvider, ARequestWithoutScopeIsGrantedTheDefaultAndToldSo) {
  httplib::Params form = authorization(pkceS256Challenge(verifier));
  form.erase("scope");
  const Answer token = exchange(codeGrant(codeFor(verifier, form), verifier));
  ASSERT_EQ(token.status, 200) << token.body;
  EXPECT_EQ(token.body["scope"], provider().defaultScope);
}

// Every way a token request can be wrong, each with a fresh code, and how it is refused.
TEST_P(SandboxDevProvider, TokenRequestRefusals) {
  sandbox.devIdentities().putClient(provider().name, "second-client");
  const std::string id = provider().clientId;
  struct Case {
    const char* name;
    std::function<void(Request&)> change;
    int status;
    const char* error;
  };
  const auto set = [](const char* key, std::string value) {
    return [key, value](Request& r) { replace(r.form, key, value); };
  };
  const auto add = [](const char* key, std::string value) {
    return [key, value](Request& r) { r.form.emplace(key, value); };
  };
  const auto header = [](const char* name, std::string value) {
    return [name, value](Request& r) { r.headers.emplace(name, value); };
  };
  const auto withoutClientId = [](Request& r) { r.form.erase("client_id"); };
  const Case cases[] = {
      {"no grant_type", set("grant_type", ""), 400, "invalid_request"},
      {"grant_type twice", add("grant_type", "authorization_code"), 400, "invalid_request"},
      {"code twice", add("code", "x"), 400, "invalid_request"},
      {"a parameter in the query",
       [](Request& r) {
         r.query = "?code_verifier=" + param(r.form, "code_verifier");
         r.form.erase("code_verifier");
       },
       400, "invalid_request"},
      {"the query overriding the body", [](Request& r) { r.query = "?client_id=second-client"; }, 400,
       "invalid_request"},
      {"a JSON body",
       [](Request& r) {
         r.contentType = "application/json";
         r.body = json(std::map<std::string, std::string>(r.form.begin(), r.form.end())).dump();
       },
       400, "invalid_request"},
      {"GET", [](Request& r) { r.method = "GET"; }, 405, "invalid_request"},
      {"PUT", [](Request& r) { r.method = "PUT"; }, 405, "invalid_request"},
      {"an unknown grant type", set("grant_type", "password"), 400, "unsupported_grant_type"},
      {"no client", withoutClientId, 401, "invalid_client"},
      {"an unknown client", set("client_id", "not-a-client"), 401, "invalid_client"},
      {"an unknown client by Basic",
       [&](Request& r) {
         withoutClientId(r);
         r.headers.emplace("Authorization", basic("not-a-client", ""));
       },
       401, "invalid_client"},
      {"a secret for a public client by Basic",
       [&](Request& r) {
         withoutClientId(r);
         r.headers.emplace("Authorization", basic(id, "secret"));
       },
       401, "invalid_client"},
      {"a secret for a public client in the body", add("client_secret", "secret"), 401,
       "invalid_client"},
      {"Basic and client_secret", [&](Request& r) {
         r.headers.emplace("Authorization", basic(id, ""));
         r.form.emplace("client_secret", "secret");
       },
       400, "invalid_request"},
      {"Basic naming another client than client_id", header("Authorization", basic("second-client", "")),
       400, "invalid_request"},
      {"Authorization that is not Basic", header("Authorization", "Bearer abc"), 401, "invalid_client"},
      {"Basic that is not Base64", header("Authorization", "Basic !!!"), 401, "invalid_client"},
      {"Basic without a colon", header("Authorization", "Basic YWJj"), 401, "invalid_client"},
      {"Authorization twice",
       [&](Request& r) {
         r.headers.emplace("Authorization", basic(id, ""));
         r.headers.emplace("Authorization", basic(id, ""));
       },
       400, "invalid_request"},
      {"a wrong verifier", set("code_verifier", randomHex(32)), 400, "invalid_grant"},
      {"a malformed verifier", set("code_verifier", "short"), 400, "invalid_grant"},
      {"another redirect_uri", set("redirect_uri", "http://127.0.0.1:53683/callback"), 400,
       "invalid_grant"},
      {"another registered client", set("client_id", "second-client"), 400, "invalid_grant"},
      {"an unknown code", set("code", randomHex(32)), 400, "invalid_grant"},
      {"no verifier", set("code_verifier", ""), 400, "invalid_request"},
      {"no redirect_uri", set("redirect_uri", ""), 400, "invalid_request"},
      {"no code", set("code", ""), 400, "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request{.form = codeGrant(codeFor(verifier), verifier)};
    c.change(request);
    const Answer answer = send(provider().tokenPath, request);
    expectOAuthError(answer, c.status, c.error);
    if (c.status == 401) {
      EXPECT_EQ(answer.header("WWW-Authenticate"), "Basic realm=\"tolvex-sandbox\"");
    }
    if (c.status == 405) {
      EXPECT_EQ(answer.header("Allow"), "POST");
    }
  }
}

// How standard clients name themselves: HTTP Basic with an empty password
// (requests-oauthlib), client_id in the body (Authlib), or both.
TEST_P(SandboxDevProvider, ExchangeAcceptsEveryWayAPublicClientNamesItself) {
  // Each half of Basic is form-encoded first (RFC 6749 section 2.3.1).
  sandbox.devIdentities().putClient(provider().name, "tool: 1");
  struct Case {
    const char* name;
    std::string clientId;
    std::optional<std::string> authorization;
    bool clientIdInBody;
  };
  const Case cases[] = {
      {"Basic with an empty password", provider().clientId, basic(provider().clientId, ""), false},
      {"client_id", provider().clientId, std::nullopt, true},
      {"Basic and the same client_id", provider().clientId, basic(provider().clientId, ""), true},
      {"Basic of a form-encoded id", "tool: 1", basic("tool%3A+1", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Params authorize = authorization(pkceS256Challenge(verifier));
    replace(authorize, "client_id", c.clientId);
    Request request{.form = codeGrant(codeFor(verifier, authorize), verifier)};
    replace(request.form, "client_id", c.clientIdInBody ? c.clientId : "");
    // A parameter without a value counts as not sent.
    request.form.emplace("client_secret", "");
    if (c.authorization) request.headers.emplace("Authorization", *c.authorization);
    const Answer answer = send(provider().tokenPath, request);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.header("Cache-Control"), "no-store");
  }
}

TEST_P(SandboxDevProvider, WrongVerifierBurnsTheCode) {
  const std::string code = codeFor(verifier);
  EXPECT_EQ(exchange(codeGrant(code, randomHex(32))).status, 400);
  expectOAuthError(exchange(codeGrant(code, verifier)), 400, "invalid_grant");
}

TEST_P(SandboxDevProvider, ACodeUsedTwiceRevokesTheTokensItGave) {
  const std::string code = codeFor(verifier);
  const Answer first = exchange(codeGrant(code, verifier));
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string access = first.body["access_token"];
  const std::string refresh = first.body["refresh_token"];
  const std::string otherAccess = signIn()["access_token"];

  // Past the code's lifetime, the redeemed code is still remembered.
  sandbox.advanceClock(DevIdentityStore::kCodeLifetimeSeconds + 1);
  expectOAuthError(exchange(codeGrant(code, verifier)), 400, "invalid_grant");
  expectProfileRefused(access);
  expectOAuthError(exchange(refreshGrant(refresh)), 400, "invalid_grant");
  // Another sign-in's grant is untouched.
  EXPECT_EQ(profile(otherAccess).status, 200);
}

TEST_P(SandboxDevProvider, CodesExpireAfterSixtySeconds) {
  const std::string fresh = codeFor(verifier);
  const std::string stale = codeFor(verifier);
  sandbox.advanceClock(59);
  EXPECT_EQ(exchange(codeGrant(fresh, verifier)).status, 200);
  sandbox.advanceClock(2);
  expectOAuthError(exchange(codeGrant(stale, verifier)), 400, "invalid_grant");
}

// A request whose client or redirect cannot be trusted gets a page and never a redirect.
TEST_P(SandboxDevProvider, UntrustedClientsOrRedirectsGetAnErrorPage) {
  const std::string challenge = pkceS256Challenge(verifier);
  struct Case {
    const char* name;
    std::function<void(httplib::Params&)> change;
  };
  const auto set = [](const char* key, std::string value) {
    return [key, value](httplib::Params& form) { replace(form, key, value); };
  };
  const Case cases[] = {
      {"https redirect", set("redirect_uri", "https://127.0.0.1:53682/callback")},
      {"remote redirect", set("redirect_uri", "http://example.test:53682/callback")},
      {"look-alike host", set("redirect_uri", "http://127.0.0.1.example.test:80/")},
      {"user info", set("redirect_uri", "http://127.0.0.1:53682@example.test/")},
      {"no port", set("redirect_uri", "http://127.0.0.1/callback")},
      {"private scheme", set("redirect_uri", "myapp://callback")},
      {"no redirect", set("redirect_uri", "")},
      {"unknown client", set("client_id", "not-a-client")},
      {"no client", set("client_id", "")},
      {"client_id twice", [](httplib::Params& form) { form.emplace("client_id", "sandbox-google-client"); }},
      {"redirect_uri twice", [](httplib::Params& form) { form.emplace("redirect_uri", kRedirect); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Params params = authorization(challenge);
    c.change(params);

    const FormPostResult page = getWithoutRedirect(authorizeURL(params));
    EXPECT_EQ(page.status, 400);
    EXPECT_EQ(page.location, "");
    EXPECT_THAT(page.body, HasSubstr("This sign-in request cannot be served"));

    params.emplace("user", provider().userId);
    const FormPostResult approved = approve(params);
    EXPECT_EQ(approved.status, 400);
    EXPECT_EQ(approved.location, "");
  }
}

// Once client and redirect are good, the client hears of every other fault at
// its redirect, with its state (RFC 6749 section 4.1.2.1, RFC 7636 section 4.4.1).
TEST_P(SandboxDevProvider, FaultyRequestsOfAGoodClientAreRedirectedWithTheError) {
  const std::string challenge = pkceS256Challenge(verifier);
  struct Case {
    const char* name;
    std::function<void(httplib::Params&)> change;
    const char* error;
    const char* description;  // a part of it
  };
  const auto set = [](const char* key, std::string value) {
    return [key, value](httplib::Params& form) { replace(form, key, value); };
  };
  const auto add = [](const char* key, std::string value) {
    return [key, value](httplib::Params& form) { form.emplace(key, value); };
  };
  const Case cases[] = {
      {"no PKCE",
       [](httplib::Params& form) {
         form.erase("code_challenge");
         form.erase("code_challenge_method");
       },
       "invalid_request", "code_challenge is required"},
      {"no challenge", set("code_challenge", ""), "invalid_request", "code_challenge is required"},
      {"plain", set("code_challenge_method", "plain"), "invalid_request", "S256"},
      {"no method, so plain", set("code_challenge_method", ""), "invalid_request", "S256"},
      {"a short challenge", set("code_challenge", challenge.substr(0, 42)), "invalid_request",
       "not an S256 challenge"},
      {"a challenge of other characters", set("code_challenge", challenge.substr(0, 42) + "+"),
       "invalid_request", "not an S256 challenge"},
      {"the implicit flow", set("response_type", "token"), "unsupported_response_type", "code"},
      {"no response_type", set("response_type", ""), "invalid_request", "response_type"},
      {"a scope with two spaces", set("scope", "email  openid"), "invalid_scope", "scope"},
      {"a scope with a quote", set("scope", "email \"x\""), "invalid_scope", "scope"},
      {"a challenge twice", add("code_challenge", challenge), "invalid_request", "code_challenge"},
      {"a scope twice", add("scope", "email"), "invalid_request", "scope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Params params = authorization(challenge);
    c.change(params);
    const auto expectRedirectedError = [&](const FormPostResult& result) {
      ASSERT_EQ(result.status, 302) << result.body << result.error;
      EXPECT_THAT(result.location, StartsWith(kRedirect + "?"));
      const httplib::Params back = queryOf(result.location);
      EXPECT_EQ(param(back, "error"), c.error);
      EXPECT_THAT(param(back, "error_description"), HasSubstr(c.description));
      EXPECT_EQ(param(back, "state"), "state <&\"> 1");
      EXPECT_EQ(back.count("code"), 0u);
    };
    expectRedirectedError(getWithoutRedirect(authorizeURL(params)));
    params.emplace("user", provider().userId);
    expectRedirectedError(approve(params));
  }

  // With two states the client could not tell which request failed: none goes back.
  httplib::Params twoStates = authorization(challenge);
  twoStates.emplace("state", "other");
  const FormPostResult result = getWithoutRedirect(authorizeURL(twoStates));
  ASSERT_EQ(result.status, 302);
  const httplib::Params back = queryOf(result.location);
  EXPECT_EQ(param(back, "error"), "invalid_request");
  EXPECT_EQ(back.count("state"), 0u);
}

TEST_P(SandboxDevProvider, ARedirectWithAQueryKeepsIt) {
  httplib::Params form = authorization(pkceS256Challenge(verifier));
  replace(form, "redirect_uri", "http://[::1]:8080/cb?x=1");
  form.emplace("user", provider().userId);
  const FormPostResult approved = approve(form);
  ASSERT_EQ(approved.status, 302);
  EXPECT_THAT(approved.location, StartsWith("http://[::1]:8080/cb?x=1&code="));
}

TEST_P(SandboxDevProvider, PagesRefuseOtherMethods) {
  const auto page = sandbox.http().Post(provider().authorizePath, "", kForm);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 405);
  EXPECT_EQ(page->get_header_value("Allow"), "GET");
  const auto approval = sandbox.http().Get(provider().approvePath);
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->status, 405);
  EXPECT_EQ(approval->get_header_value("Allow"), "POST");
  EXPECT_THAT(approval->get_header_value("Content-Type"), StartsWith("text/html"));
}

TEST_P(SandboxDevProvider, CancelAndUnknownUsers) {
  httplib::Params cancel = authorization(pkceS256Challenge(verifier));
  cancel.emplace("cancel", "1");
  const FormPostResult cancelled = approve(cancel);
  EXPECT_EQ(cancelled.status, 302);
  const httplib::Params back = queryOf(cancelled.location);
  EXPECT_EQ(param(back, "error"), "access_denied");
  EXPECT_EQ(param(back, "state"), "state <&\"> 1");
  EXPECT_EQ(param(back, "code"), "");

  httplib::Params stranger = authorization(pkceS256Challenge(verifier));
  stranger.emplace("user", "999");
  const FormPostResult refused = approve(stranger);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.location, "");
}

TEST_P(SandboxDevProvider, RefreshRenewsAccessWithTheGrantedScopeOrAPartOfIt) {
  sandbox.devIdentities().putClient(provider().name, "second-client");
  const json tokens = signIn();
  const std::string refresh = tokens.value("refresh_token", "");
  ASSERT_FALSE(refresh.empty());

  // requests-oauthlib refreshes without naming its client: the token names it.
  const Answer renewed = exchange(refreshGrant(refresh));
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(renewed.body["scope"], provider().scope);
  EXPECT_EQ(renewed.body["token_type"], provider().tokenType);
  EXPECT_FALSE(renewed.body.contains("refresh_token"));
  EXPECT_EQ(renewed.header("Cache-Control"), "no-store");
  const std::string renewedAccess = renewed.body["access_token"];
  EXPECT_NE(renewedAccess, tokens["access_token"]);
  EXPECT_EQ(profile(renewedAccess).body, provider().profile);

  httplib::Params narrower = refreshGrant(refresh);
  narrower.emplace("scope", "email");
  narrower.emplace("client_id", provider().clientId);
  const Answer narrowed = exchange(narrower);
  ASSERT_EQ(narrowed.status, 200) << narrowed.body;
  EXPECT_EQ(narrowed.body["scope"], "email");
  // The refresh token keeps the whole grant.
  EXPECT_EQ(exchange(refreshGrant(refresh)).body["scope"], provider().scope);

  httplib::Params wider = refreshGrant(refresh);
  wider.emplace("scope", provider().scope + " user_photos");
  expectOAuthError(exchange(wider), 400, "invalid_scope");
  httplib::Params otherClient = refreshGrant(refresh);
  otherClient.emplace("client_id", "second-client");
  expectOAuthError(exchange(otherClient), 400, "invalid_grant");
  expectOAuthError(exchange(refreshGrant(randomHex(32))), 400, "invalid_grant");
  expectOAuthError(exchange(refreshGrant(tokens["access_token"])), 400, "invalid_grant");
  expectOAuthError(exchange({{"grant_type", "refresh_token"}}), 400, "invalid_request");
}

TEST_P(SandboxDevProvider, RevokingAnyTokenOfAGrantEndsIt) {
  for (const char* kind : {"access_token", "refresh_token"}) {
    SCOPED_TRACE(kind);
    const json tokens = signIn();
    const Answer revoked = revoke({{"token", tokens[kind]}, {"client_id", provider().clientId}});
    EXPECT_EQ(revoked.status, 200) << revoked.body;
    EXPECT_EQ(revoked.header("Cache-Control"), "no-store");
    expectProfileRefused(tokens["access_token"]);
    expectOAuthError(exchange(refreshGrant(tokens["refresh_token"])), 400, "invalid_grant");
  }
}

// RFC 7009: a client revokes only its own grants; a token that is unknown or
// already revoked is no error.
TEST_P(SandboxDevProvider, RevocationAnswers) {
  sandbox.devIdentities().putClient(provider().name, "second-client");
  const json tokens = signIn();
  const std::string refresh = tokens["refresh_token"];
  const std::string id = provider().clientId;
  struct Case {
    const char* name;
    Request request;
    int status;
    const char* error;  // "" for a 200
  };
  const Case cases[] = {
      {"another client's token", {.form = {{"token", refresh}, {"client_id", "second-client"}}}, 400,
       "invalid_grant"},
      {"no client", {.form = {{"token", refresh}}}, 401, "invalid_client"},
      {"an unknown client", {.form = {{"token", refresh}, {"client_id", "x"}}}, 401, "invalid_client"},
      {"no token", {.form = {{"client_id", id}}}, 400, "invalid_request"},
      {"the token twice", {.form = {{"token", refresh}, {"token", refresh}, {"client_id", id}}}, 400,
       "invalid_request"},
      {"the token in the query", {.query = "?token=" + refresh, .form = {{"client_id", id}}}, 400,
       "invalid_request"},
      {"GET", {.method = "GET"}, 405, "invalid_request"},
      {"an unknown token", {.form = {{"token", randomHex(32)}, {"client_id", id}}}, 200, ""},
      {"its own token by Basic, with an unknown hint",
       {.form = {{"token", refresh}, {"token_type_hint", "other"}},
        .headers = {{"Authorization", basic(id, "")}}},
       200, ""},
      {"the same again", {.form = {{"token", refresh}, {"client_id", id}}}, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = send(provider().revokePath, c.request);
    if (c.status == 200) {
      EXPECT_EQ(answer.status, 200) << answer.body;
    } else {
      expectOAuthError(answer, c.status, c.error);
    }
    // Refusals leave the grant as it was.
    const bool revoked = std::string(c.name).starts_with("its own") || std::string(c.name) == "the same again";
    if (!revoked) {
      EXPECT_EQ(profile(tokens["access_token"]).status, 200);
    }
  }
  expectProfileRefused(tokens["access_token"]);
}

TEST_P(SandboxDevProvider, ProfileRefusesMissingForeignAndExpiredTokens) {
  expectProfileRefused("");
  expectProfileRefused("not-a-token");

  // A token of the other provider is no token here.
  const ProviderCase& other = provider().name == "facebook" ? kGoogle : kFacebook;
  httplib::Params form{{"client_id", other.clientId},
                       {"redirect_uri", kRedirect},
                       {"code_challenge", pkceS256Challenge(verifier)},
                       {"code_challenge_method", "S256"},
                       {"response_type", "code"},
                       {"user", other.userId}};
  const FormPostResult approved = postForm(sandbox.baseURL() + other.approvePath, encoded(form));
  const std::string otherCode = param(queryOf(approved.location), "code");
  ASSERT_FALSE(otherCode.empty()) << approved.body << approved.error;
  // Nor is its code, and trying it here does not burn it there.
  expectOAuthError(exchange(codeGrant(otherCode, verifier)), 400, "invalid_grant");
  httplib::Params otherGrant = codeGrant(otherCode, verifier);
  replace(otherGrant, "client_id", other.clientId);
  const Answer otherToken = answerOf(sandbox.http().Post(other.tokenPath, otherGrant));
  ASSERT_EQ(otherToken.status, 200);
  expectProfileRefused(otherToken.body["access_token"]);

  const std::string token = signIn()["access_token"];
  EXPECT_EQ(profile(token).status, 200);
  sandbox.advanceClock(provider().expiresIn);
  expectProfileRefused(token);
}

// Bodies are read up to the HTTP layer's limit, whatever their label; past it
// the refusal still takes the OAuth error form.
TEST_P(SandboxDevProvider, LargeFormsAreReadAndOversizedOnesRefusedInTheOAuthForm) {
  httplib::Params form = codeGrant(codeFor(verifier), verifier);
  form.emplace("padding", std::string(64 * 1024, 'p'));
  EXPECT_EQ(exchange(form).status, 200);

  const Answer oversized = send(provider().tokenPath, {.body = std::string(1024 * 1024 + 1, 'p')});
  EXPECT_EQ(oversized.status, 413);
  EXPECT_EQ(oversized.error(), "invalid_request") << oversized.body;
}

INSTANTIATE_TEST_SUITE_P(Providers, SandboxDevProvider, ::testing::Values(kFacebook, kGoogle),
                         [](const auto& instance) { return instance.param.name; });

class SandboxGoogleUserInfo : public DevProviderTest {
 protected:
  SandboxGoogleUserInfo() : DevProviderTest(kGoogle) {}
};

TEST_F(SandboxGoogleUserInfo, ServesGetAndPostWithTheTokenInOnePlace) {
  const std::string token = signIn()["access_token"];
  const std::string path = "/dev/google/userinfo";
  const httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
  struct Case {
    const char* name;
    Request request;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"GET with Bearer", {.method = "GET", .headers = bearer}, 200, ""},
      {"POST with Bearer", {.headers = bearer}, 200, ""},
      {"POST with the token in the form", {.form = {{"access_token", token}}}, 200, ""},
      {"GET with the token in the query", {.method = "GET", .query = "?access_token=" + token}, 200, ""},
      {"Bearer and the query", {.method = "GET", .query = "?access_token=" + token, .headers = bearer},
       400, "invalid_request"},
      {"Bearer and the form", {.form = {{"access_token", token}}, .headers = bearer}, 400,
       "invalid_request"},
      {"an unknown token", {.method = "GET", .headers = {{"Authorization", "Bearer abc"}}}, 401,
       "invalid_token"},
      {"another scheme", {.method = "GET", .headers = {{"Authorization", basic("a", "b")}}}, 401,
       "invalid_token"},
      {"PUT", {.method = "PUT", .headers = bearer}, 405, "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = send(path, c.request);
    if (c.status == 200) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.body, kGoogle.profile);
      EXPECT_EQ(answer.header("Cache-Control"), "no-store");
    } else {
      expectOAuthError(answer, c.status, c.error);
    }
    if (c.status == 401) {
      EXPECT_THAT(answer.header("WWW-Authenticate"),
                  StartsWith("Bearer realm=\"tolvex-sandbox\", error=\"invalid_token\""));
    }
  }
  // Without any token the answer only says how to authenticate (RFC 6750 section 3.1).
  const Answer anonymous = send(path, {.method = "GET"});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.header("WWW-Authenticate"), "Bearer realm=\"tolvex-sandbox\"");
}

TEST(SandboxGraphProfile, AnswersTheRequestedFieldsTheUserHas) {
  InProcessSandbox sandbox;
  const std::string verifier = randomHex(32);
  const FormPostResult approved =
      postForm(sandbox.baseURL() + kFacebook.approvePath,
               encoded({{"client_id", kFacebook.clientId},
                        {"redirect_uri", kRedirect},
                        {"code_challenge", pkceS256Challenge(verifier)},
                        {"code_challenge_method", "S256"},
                        {"response_type", "code"},
                        {"user", "1000000003"}}));
  const std::string code = param(queryOf(approved.location), "code");
  const Answer token = answerOf(sandbox.http().Post(
      kFacebook.tokenPath, httplib::Params{{"grant_type", "authorization_code"},
                                           {"code", code},
                                           {"redirect_uri", kRedirect},
                                           {"client_id", kFacebook.clientId},
                                           {"code_verifier", verifier}}));
  ASSERT_EQ(token.status, 200) << token.body;
  const std::string accessToken = token.body["access_token"];

  struct Case {
    std::string fields;
    json expected;
  };
  const Case cases[] = {
      {"id,name,email,gender", {{"id", "1000000003"}, {"name", "No Email Player"}}},
      {"", {{"id", "1000000003"}, {"name", "No Email Player"}}},
      {"name", {{"id", "1000000003"}, {"name", "No Email Player"}}},
      {"email", {{"id", "1000000003"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const auto result = sandbox.http().Get("/graph/me?fields=" + c.fields,
                                           {{"Authorization", "Bearer " + accessToken}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(json::parse(result->body), c.expected);
  }
}

TEST(SandboxOAuthRules, LoopbackRedirectUris) {
  struct Case {
    const char* uri;
    bool accepted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:53682/callback", true},
      {"http://127.0.0.1:1", true},
      {"http://[::1]:8080/cb?x=1", true},
      {"http://localhost:65535/", true},
      {"http://127.0.0.1:0/", false},
      {"http://127.0.0.1:65536/", false},
      {"http://127.0.0.1:/", false},
      {"http://127.0.0.1/", false},
      {"http://127.0.0.2:80/", false},
      {"https://127.0.0.1:80/", false},
      {"HTTP://127.0.0.1:80/", false},
      {"http://localhost.example.test:80/", false},
      {"http://127.0.0.1:80@example.test/", false},
      {"http://example.test/?http://127.0.0.1:80/", false},
      {"http://127.0.0.1:80/cb#fragment", false},
      {"http://127.0.0.1:80/c b", false},
      {"http://127.0.0.1:80\\@example.test/", false},
      {"http://[::2]:80/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLoopbackRedirectUri(c.uri), c.accepted) << c.uri;
  }
}

TEST(SandboxOAuthRules, PkceS256MatchesTheRfc7636Example) {
  // RFC 7636 appendix B.
  EXPECT_EQ(pkceS256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_TRUE(pkceVerifierMatches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
                                  "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  // Too short to be a verifier, even though its hash is what it is.
  EXPECT_FALSE(pkceVerifierMatches("short", pkceS256Challenge("short")));
  EXPECT_FALSE(isPkceValue(std::string(129, 'a')));
  EXPECT_TRUE(isPkceValue(std::string(128, '~')));
}

TEST(SandboxOAuthRules, ScopesAndTheirParts) {
  using Tokens = std::optional<std::vector<std::string>>;
  EXPECT_EQ(scopeTokens("openid email"), Tokens({"openid", "email"}));
  // Commas are scope characters: Facebook's comma list is one token.
  EXPECT_EQ(scopeTokens("public_profile,email"), Tokens({"public_profile,email"}));
  EXPECT_EQ(scopeTokens("https://example.test/a!#$"), Tokens({"https://example.test/a!#$"}));
  for (const char* malformed : {"", " ", "a  b", " a", "a ", "a\tb", "a\"b", "a\\b", "caf\xc3\xa9"}) {
    EXPECT_EQ(scopeTokens(malformed), std::nullopt) << malformed;
  }
  EXPECT_TRUE(scopeWithin("email", "openid email profile"));
  EXPECT_TRUE(scopeWithin("profile openid", "openid email profile"));
  EXPECT_FALSE(scopeWithin("email photos", "openid email profile"));
  EXPECT_FALSE(scopeWithin("email", ""));
}

TEST(SandboxOAuthRules, BasicCredentials) {
  using Credentials = std::optional<std::pair<std::string, std::string>>;
  const auto read = [](std::string_view value) -> Credentials {
    const auto credentials = basicCredentials(value);
    if (!credentials) return std::nullopt;
    return std::pair(credentials->id, credentials->secret);
  };
  EXPECT_EQ(read(basic("app", "")), Credentials({"app", ""}));
  EXPECT_EQ(read(basic("app", "s:e:c")), Credentials({"app", "s:e:c"}));
  EXPECT_EQ(read(basic("a%20b+c", "x%3Ay")), Credentials({"a b c", "x:y"}));
  EXPECT_EQ(read("basic   YXBwOg=="), Credentials({"app", ""}));
  for (const char* refused : {"Basic", "Basic ", "Basic YXBw", "Basic YXBwOg", "Basic ????",
                              "Bearer YXBwOg==", "BasicYXBwOg==", ""}) {
    EXPECT_EQ(read(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(bearerToken("Bearer abc.DEF-_~+/=="), "abc.DEF-_~+/==");
  EXPECT_EQ(bearerToken("bearer abc"), "abc");
  EXPECT_EQ(bearerToken("Bearer a b"), std::nullopt);
  EXPECT_EQ(bearerToken("Bearer "), std::nullopt);
  EXPECT_TRUE(isFormMediaType("Application/X-WWW-Form-Urlencoded ; charset=UTF-8"));
  EXPECT_FALSE(isFormMediaType("application/x-www-form-urlencoded-not"));
  EXPECT_FALSE(isFormMediaType("application/json"));
}

}  // namespace
}  // namespace tolvex::sandbox::testing

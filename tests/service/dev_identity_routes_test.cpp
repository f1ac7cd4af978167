#include "crypto.h"
#include "form_post.h"
#include "in_process_sandbox.h"
#include "oauth_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using tolvex::testing::FormPostResult;
using tolvex::testing::postForm;

const std::string kRedirect = "http://127.0.0.1:53682/callback";

struct ProviderCase {
  std::string name;
  std::string authorizePath;
  std::string approvePath;
  std::string tokenPath;
  std::string clientId;
  std::string userId;
  std::string userName;
  std::string tokenType;
  std::int64_t expiresIn;
  json profile;  // of userId
};

const ProviderCase kFacebook{
    "facebook", "/dev/facebook/dialog/oauth", "/dev/facebook/dialog/oauth/approve",
    "/dev/facebook/oauth/access_token", "sandbox-facebook-app", "1000000001", "Test Player",
    "bearer", 5184000,
    json{{"id", "1000000001"}, {"name", "Test Player"}, {"email", "player@example.test"},
         {"gender", "female"}}};
const ProviderCase kGoogle{
    "google", "/dev/google/o/oauth2/auth", "/dev/google/o/oauth2/approve", "/dev/google/token",
    "sandbox-google-client", "200000000000000000001", "Google Player", "Bearer", 3600,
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

struct Answer {
  int status = 0;
  json body;
};

Answer answerOf(const httplib::Result& result) {
  if (!result) return {0, json(httplib::to_string(result.error()))};
  return {result->status, json::parse(result->body, nullptr, false)};
}

class DevProviderTest : public ::testing::Test {
 protected:
  explicit DevProviderTest(ProviderCase provider) : provider_(std::move(provider)) {}
  const ProviderCase& provider() const { return provider_; }

  httplib::Params authorization(const std::string& challenge) const {
    return {{"client_id", provider().clientId}, {"redirect_uri", kRedirect},
            {"state", "state <&\"> 1"},         {"code_challenge", challenge},
            {"code_challenge_method", "S256"},  {"scope", "openid email"},
            {"response_type", "code"}};
  }

  FormPostResult approve(const httplib::Params& form) {
    return postForm(sandbox.baseURL() + provider().approvePath,
                    httplib::detail::params_to_query_str(form));
  }

  // Signs in provider().userId; returns the code from the redirect.
  std::string codeFor(const std::string& codeVerifier) {
    httplib::Params form = authorization(pkceS256Challenge(codeVerifier));
    form.emplace("user", provider().userId);
    const FormPostResult result = approve(form);
    EXPECT_EQ(result.status, 302) << result.body << result.error;
    return param(queryOf(result.location), "code");
  }

  Answer exchange(const httplib::Params& form) {
    return answerOf(sandbox.http().Post(provider().tokenPath, form));
  }

  httplib::Params codeGrant(const std::string& code, const std::string& codeVerifier) const {
    return {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", kRedirect},
            {"client_id", provider().clientId},    {"code_verifier", codeVerifier}};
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
      EXPECT_EQ(answer.body.value("error", ""), "invalid_token");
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
  // The state travels back escaped, never as markup.
  EXPECT_THAT(page, HasSubstr("value=\"state &lt;&amp;&quot;&gt; 1\""));
  EXPECT_THAT(page, Not(HasSubstr("<&\">")));
  const std::string otherUser = provider().name == "facebook" ? "Second Player" : "Other Google Player";
  EXPECT_THAT(page, HasSubstr("Continue as " + otherUser));
}

TEST_P(SandboxDevProvider, ApprovedCodeBuysATokenOnceWithTheRightVerifier) {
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
  const std::string accessToken = token.body.value("access_token", "");
  ASSERT_FALSE(accessToken.empty());

  const Answer me = profile(accessToken);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body, provider().profile);

  const Answer reused = exchange(codeGrant(code, verifier));
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.body.value("error", ""), "invalid_grant");
}

TEST_P(SandboxDevProvider, ExchangeRefusesAnythingThatDoesNotMatchTheCode) {
  sandbox.devIdentities().putClient(provider().name, "second-client");
  struct Case {
    const char* name;
    std::function<void(httplib::Params&)> change;
    int status;
    const char* error;
  };
  const auto set = [](const char* key, std::string value) {
    return [key, value](httplib::Params& form) {
      form.erase(key);
      if (!value.empty()) form.emplace(key, value);
    };
  };
  const Case cases[] = {
      {"wrong verifier", set("code_verifier", randomHex(32)), 400, "invalid_grant"},
      {"other redirect_uri", set("redirect_uri", "http://127.0.0.1:53683/callback"), 400,
       "invalid_grant"},
      {"other registered client", set("client_id", "second-client"), 400, "invalid_grant"},
      {"unknown code", set("code", randomHex(32)), 400, "invalid_grant"},
      {"no verifier", set("code_verifier", ""), 400, "invalid_request"},
      {"unknown client", set("client_id", "not-a-client"), 401, "invalid_client"},
      {"unknown grant type", set("grant_type", "password"), 400, "unsupported_grant_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Params form = codeGrant(codeFor(verifier), verifier);
    c.change(form);
    const Answer answer = exchange(form);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body.value("error", ""), c.error) << answer.body;
  }
}

TEST_P(SandboxDevProvider, WrongVerifierBurnsTheCode) {
  const std::string code = codeFor(verifier);
  EXPECT_EQ(exchange(codeGrant(code, randomHex(32))).status, 400);
  EXPECT_EQ(exchange(codeGrant(code, verifier)).body.value("error", ""), "invalid_grant");
}

TEST_P(SandboxDevProvider, CodesExpireAfterSixtySeconds) {
  const std::string fresh = codeFor(verifier);
  const std::string stale = codeFor(verifier);
  sandbox.advanceClock(59);
  EXPECT_EQ(exchange(codeGrant(fresh, verifier)).status, 200);
  sandbox.advanceClock(2);
  EXPECT_EQ(exchange(codeGrant(stale, verifier)).body.value("error", ""), "invalid_grant");
}

TEST_P(SandboxDevProvider, BadAuthorizationRequestsGetAnErrorPageAndNoRedirect) {
  const std::string challenge = pkceS256Challenge(verifier);
  struct Case {
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {"redirect_uri", "https://127.0.0.1:53682/callback"},
      {"redirect_uri", "http://example.test:53682/callback"},
      {"redirect_uri", "http://127.0.0.1.example.test:80/"},
      {"redirect_uri", "http://127.0.0.1:53682@example.test/"},
      {"redirect_uri", "http://127.0.0.1/callback"},
      {"redirect_uri", "myapp://callback"},
      {"redirect_uri", ""},
      {"client_id", "not-a-client"},
      {"client_id", ""},
      {"code_challenge_method", "plain"},
      {"code_challenge_method", ""},
      {"code_challenge", ""},
      {"code_challenge", challenge.substr(0, 42)},
      {"code_challenge", challenge.substr(0, 42) + "+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    httplib::Params params = authorization(challenge);
    params.erase(c.key);
    params.emplace(c.key, c.value);

    const auto page = sandbox.http().Get(httplib::append_query_params(provider().authorizePath, params));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 400);
    EXPECT_FALSE(page->has_header("Location"));
    EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html"));

    params.emplace("user", provider().userId);
    const FormPostResult approved = approve(params);
    EXPECT_EQ(approved.status, 400);
    EXPECT_EQ(approved.location, "");
  }

  httplib::Params implicit = authorization(challenge);
  implicit.erase("response_type");
  implicit.emplace("response_type", "token");
  const auto page = sandbox.http().Get(httplib::append_query_params(provider().authorizePath, implicit));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 400);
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

TEST_P(SandboxDevProvider, ProfileRefusesMissingForeignAndExpiredTokens) {
  expectProfileRefused("");
  expectProfileRefused("not-a-token");

  // A token of the other provider is no token here.
  const ProviderCase& other = provider().name == "facebook" ? kGoogle : kFacebook;
  httplib::Params form{{"client_id", other.clientId},
                       {"redirect_uri", kRedirect},
                       {"code_challenge", pkceS256Challenge(verifier)},
                       {"code_challenge_method", "S256"},
                       {"user", other.userId}};
  const FormPostResult approved = postForm(sandbox.baseURL() + other.approvePath,
                                           httplib::detail::params_to_query_str(form));
  const std::string otherCode = param(queryOf(approved.location), "code");
  ASSERT_FALSE(otherCode.empty()) << approved.body << approved.error;
  // Nor is its code, and trying it here does not burn it there.
  EXPECT_EQ(exchange(codeGrant(otherCode, verifier)).body.value("error", ""), "invalid_grant");
  const Answer otherToken = answerOf(sandbox.http().Post(
      other.tokenPath, httplib::Params{{"grant_type", "authorization_code"},
                                       {"code", otherCode},
                                       {"redirect_uri", kRedirect},
                                       {"client_id", other.clientId},
                                       {"code_verifier", verifier}}));
  ASSERT_EQ(otherToken.status, 200);
  expectProfileRefused(otherToken.body["access_token"]);

  const std::string token = exchange(codeGrant(codeFor(verifier), verifier)).body["access_token"];
  EXPECT_EQ(profile(token).status, 200);
  sandbox.advanceClock(provider().expiresIn);
  expectProfileRefused(token);
}

INSTANTIATE_TEST_SUITE_P(Providers, SandboxDevProvider, ::testing::Values(kFacebook, kGoogle),
                         [](const auto& instance) { return instance.param.name; });

class SandboxGoogleTokens : public DevProviderTest {
 protected:
  SandboxGoogleTokens() : DevProviderTest(kGoogle) {}
};

TEST_F(SandboxGoogleTokens, RefreshTokenRenewsAccessUntilRevoked) {
  const Answer token = exchange(codeGrant(codeFor(verifier), verifier));
  ASSERT_EQ(token.status, 200);
  EXPECT_EQ(token.body["scope"], "openid email profile");
  const std::string access = token.body["access_token"];
  const std::string refresh = token.body.value("refresh_token", "");
  ASSERT_FALSE(refresh.empty());

  const httplib::Params refreshGrant{{"grant_type", "refresh_token"},
                                     {"refresh_token", refresh},
                                     {"client_id", kGoogle.clientId}};
  const Answer renewed = exchange(refreshGrant);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_FALSE(renewed.body.contains("refresh_token"));
  const std::string renewedAccess = renewed.body["access_token"];
  EXPECT_NE(renewedAccess, access);
  EXPECT_EQ(profile(renewedAccess).body, kGoogle.profile);

  httplib::Params otherClient = refreshGrant;
  otherClient.erase("client_id");
  otherClient.emplace("client_id", "second-client");
  sandbox.devIdentities().putClient("google", "second-client");
  EXPECT_EQ(exchange(otherClient).body.value("error", ""), "invalid_grant");

  // Revoking one token of the grant ends all of them.
  const auto revoked = sandbox.http().Post("/dev/google/revoke", httplib::Params{{"token", access}});
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->status, 200);
  expectProfileRefused(access);
  expectProfileRefused(renewedAccess);
  EXPECT_EQ(exchange(refreshGrant).body.value("error", ""), "invalid_grant");

  const auto again = sandbox.http().Post("/dev/google/revoke", httplib::Params{{"token", access}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
}

TEST(SandboxFacebookTokens, HaveNoRefreshGrantNorRevoke) {
  InProcessSandbox sandbox;
  const Answer token = answerOf(sandbox.http().Post(
      kFacebook.tokenPath, httplib::Params{{"grant_type", "refresh_token"},
                                           {"refresh_token", "x"},
                                           {"client_id", kFacebook.clientId}}));
  EXPECT_EQ(token.body.value("error", ""), "unsupported_grant_type");
  EXPECT_EQ(sandbox.http().Post("/dev/facebook/revoke", httplib::Params{{"token", "x"}})->status,
            404);
}

TEST(SandboxGraphProfile, AnswersTheRequestedFieldsTheUserHas) {
  InProcessSandbox sandbox;
  const std::string verifier = randomHex(32);
  const FormPostResult approved = postForm(
      sandbox.baseURL() + kFacebook.approvePath,
      httplib::detail::params_to_query_str({{"client_id", kFacebook.clientId},
                                            {"redirect_uri", kRedirect},
                                            {"code_challenge", pkceS256Challenge(verifier)},
                                            {"code_challenge_method", "S256"},
                                            {"user", "1000000003"}}));
  const std::string code = param(queryOf(approved.location), "code");
  // Facebook clients may leave grant_type out.
  const Answer token = answerOf(sandbox.http().Post(
      kFacebook.tokenPath, httplib::Params{{"code", code},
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

}  // namespace
}  // namespace tolvex::sandbox::testing

/*
 * Builds the HTML of the development sign-in: a consent form with a button per test user, and an
 * error page. Both pass their content to page(), which adds the shared frame and inserts the
 * content as it is, so text from requests or the store has to be escaped before it gets there. The
 * form carries the authorization request along in hidden fields, so that the post to the approve
 * path can be checked on its own.
 */
#include "consent_page.h"

#include <fmt/format.h>

#include <utility>

namespace tolvex::sandbox {
namespace {

// Given to fmt::format as an argument and not as part of the format string, so its braces are not
// doubled. The colour --accent is set on the body by page(), which lets providers share one style.
constexpr std::string_view kStyle = R"css(
  * { box-sizing: border-box; }
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: #f0f2f5; color: #1c1e21;
         font: 15px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
  main { width: 100%; max-width: 420px; background: #fff; border-radius: 12px;
         box-shadow: 0 2px 12px rgba(0, 0, 0, .12); overflow: hidden; }
  header { background: var(--accent); color: #fff; padding: 20px 24px; }
  header h1 { margin: 0; font-size: 20px; }
  header p { margin: 4px 0 0; opacity: .85; font-size: 13px; }
  section { padding: 20px 24px 24px; }
  .client { margin: 0 0 16px; color: #606770; }
  .client b { color: #1c1e21; }
  button { display: block; width: 100%; margin: 0 0 10px; padding: 12px 16px; font: inherit;
           text-align: left; border-radius: 8px; cursor: pointer; }
  button.user { border: 1px solid var(--accent); background: #fff; color: var(--accent); }
  button.user:hover, button.user:focus { background: var(--accent); color: #fff; }
  button.user span { display: block; font-weight: 600; }
  button.user small { opacity: .8; }
  button.cancel { margin-top: 16px; border: 1px solid #ccd0d5; background: #f5f6f7;
                  color: #4b4f56; text-align: center; }
  .empty, .error { color: #b42318; }
)css";

// Escapes the provider name and the colour itself, but expects content to be finished HTML.
std::string page(std::string_view providerName, std::string_view accentColor,
                 std::string_view content) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Sign in with {0} (development)</title>\n<style>{1}</style>\n</head>\n"
      "<body style=\"--accent: {2}\">\n<main>\n<header><h1>Sign in with {0}</h1>"
      "<p>tolvex-sandbox development sign-in &mdash; test users only</p></header>\n"
      "<section>\n{3}</section>\n</main>\n</body>\n</html>\n",
      htmlEscape(providerName), kStyle, htmlEscape(accentColor), content);
}

// Only the value is escaped; the name must be a fixed one that needs no escaping.
std::string hiddenField(std::string_view name, std::string_view value) {
  return fmt::format("<input type=\"hidden\" name=\"{}\" value=\"{}\">\n", name,
                     htmlEscape(value));
}

}  // namespace

// Makes text fit for element content and for quoted attributes: a<"b" becomes a&lt;&quot;b&quot;.
// Apply it once, since a second pass would turn &lt; into &amp;lt; and show the entity itself.
// Other bytes pass unchanged, so UTF-8 text stays whole.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string renderConsentPage(const ConsentPage& consent) {
  const AuthorizationRequest& request = consent.request;
  std::string content = fmt::format(
      "<p class=\"client\">Choose a test user to sign in to <b>{}</b>.</p>\n"
      "<p class=\"client\">It asks for: <b>{}</b></p>\n"
      "<form method=\"post\" action=\"{}\">\n",
      htmlEscape(request.clientId), htmlEscape(consent.grantedScope),
      htmlEscape(consent.approvePath));
  // What the request left out stays out, so the approval reads the same request.
  const std::pair<std::string_view, const std::string&> fields[] = {
      {"response_type", request.responseType},
      {"client_id", request.clientId},
      {"redirect_uri", request.redirectUri},
      {"scope", request.scope},
      {"state", request.state},
      {"code_challenge", request.codeChallenge},
      {"code_challenge_method", request.codeChallengeMethod}};
  for (const auto& [name, value] : fields) {
    if (!value.empty()) content += hiddenField(name, value);
  }
  // The form is still completed below, so Cancel can take the person back to the client even
  // without users.
  if (consent.users.empty()) {
    content += "<p class=\"empty\">The seed file has no test users for this provider.</p>\n";
  }
  // Only the pressed button's name and value are submitted with the form.
  for (const DevUser& user : consent.users) {
    // The button submits the user's id, which the approval looks up again; name and e-mail are
    // only shown.
    content += fmt::format(
        "<button class=\"user\" type=\"submit\" name=\"user\" value=\"{}\">"
        "<span>Continue as {}</span><small>{}</small></button>\n",
        htmlEscape(user.id), htmlEscape(user.name),
        htmlEscape(user.email.empty() ? "no e-mail address" : user.email));
  }
  // The approval compares this field with "1", so name and value have to change in both places.
  content +=
      "<button class=\"cancel\" type=\"submit\" name=\"cancel\" value=\"1\">Cancel</button>\n"
      "</form>\n";
  return page(consent.providerName, consent.accentColor, content);
}

// Takes the message as plain text and escapes it here, because it may quote fields of the request,
// such as an unknown client_id. A neutral grey takes the place of the provider's colour.
std::string renderErrorPage(std::string_view providerName, std::string_view message) {
  return page(providerName, "#606770",
              fmt::format("<p class=\"error\">This sign-in request cannot be served: {}</p>\n",
                          htmlEscape(message)));
}

}  // namespace tolvex::sandbox

#pragma once

#include "dev_identity_store.h"
#include "http_request.h"
#include "route_table.h"
#include "url_encoded.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the development providers' endpoints read of a request and answer,
// apart from any HTTP library: they take the parsed request and return the
// answer whole.
namespace tolvex::sandbox {

// JSON that no cache keeps (RFC 6749 section 5.1): token, revocation and profile answers.
RouteAnswer oauthJsonAnswer(int status, const nlohmann::json& body);

// An OAuth error answer (RFC 6749 section 5.2): thrown by what reads a
// request, answered by the endpoint.
struct OAuthRefusal {
  int status;
  std::string error;
  std::string description;
};

[[noreturn]] void refuse(int status, std::string error, std::string description);
nlohmann::json oauthErrorBody(std::string_view error, std::string_view description);
// A 401 invalid_client names Basic, the scheme a client may authenticate with.
RouteAnswer oauthErrorAnswer(const OAuthRefusal& refusal);

// The fields of a form POSTed to a token or revocation endpoint (RFC 6749
// section 3.2): all in a body labelled as a form, none in the query, none
// twice. A field without a value is left out, as if it were not sent.
UrlFields oauthForm(const HttpRequest& request);

// The client a token or revocation request comes from: HTTP Basic or
// client_id (RFC 6749 section 2.3.1), one of the provider's clients. The
// seeded clients are public: a secret, empty for Basic, is none of theirs.
// None when the request names no client.
std::optional<std::string> requestingClient(const HttpRequest& request, const UrlFields& form,
                                            DevIdentityStore& store, std::string_view provider);

}  // namespace tolvex::sandbox

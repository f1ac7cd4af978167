/*
 * Runs the sandbox program as a child process and talks to it over HTTP. Starting it spawns the
 * binary on a port of the system's choice and learns that port from its first line of output, so
 * the request methods work only between a successful start and the end of the process. Both ways
 * of ending it record the exit code and then release the pipe and the temporary directory, keeping
 * the log in memory. The sign-in helpers post the forms a browser and an app would send.
 */
#include "sandbox_process.h"

#include "form_post.h"
#include "scratch_files.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tolvex::testing {
namespace {

// The port follows directly, so this must match the program's output to the character.
constexpr std::string_view kListeningPrefix = "tolvex-sandbox listening on http://127.0.0.1:";

std::string approvePath(const std::string& provider) {
  if (provider == "facebook") return "/dev/facebook/dialog/oauth/approve";
  if (provider == "google") return "/dev/google/o/oauth2/approve";
  throw std::invalid_argument("unknown development provider \"" + provider + "\"");
}

// A result holds either a response or a transport error, so the message gives status and body for
// the first and the error's name for the second.
[[noreturn]] void failRequest(const std::string& what, const httplib::Result& result) {
  throw std::runtime_error(what + " failed: " +
                           (result ? std::to_string(result->status) + " " + result->body
                                   : httplib::to_string(result.error())));
}

}  // namespace

std::string sandboxBinaryPath() { return TOLVEX_SANDBOX_BINARY; }
std::string defaultSeedPath() { return TOLVEX_SANDBOX_DEFAULT_SEED; }

SandboxProcess::SandboxProcess(Options options) : options_(std::move(options)) {
  // Defaults are filled in once here, so every later start uses the same binary and seed.
  if (options_.binary.empty()) options_.binary = sandboxBinaryPath();
  if (options_.seedPath.empty()) options_.seedPath = defaultSeedPath();
}

SandboxProcess::~SandboxProcess() { stop(); }

bool SandboxProcess::start(std::string* error) {
  // Cleans up whatever the failed start had already created, be it only the directory or a running
  // child too.
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    stop();
    return false;
  };
  if (child_.running()) {
    // Does not go through fail, which would stop the sandbox that is running.
    if (error) *error = "the sandbox is already running";
    return false;
  }
  exitCode_.reset();
  try {
    // Each start gets a new directory. The default database lies in it and vanishes with it, while
    // a path from the options survives a restart.
    directory_.emplace("tolvex-sandbox");
    const std::string databasePath = options_.databasePath.empty()
                                         ? (directory_->path() / "sandbox.db").string()
                                         : options_.databasePath;
    std::vector<std::string> argv = {options_.binary,     "--port",      "0",
                                     "--bind",            "127.0.0.1",   "--db",
                                     databasePath,        "--seed",      options_.seedPath};
    if (options_.recordRequests) argv.emplace_back("--record-requests");
    if (!options_.pushSenderKey.empty()) argv.insert(argv.end(), {"--push-sender-key", options_.pushSenderKey});
    argv.insert(argv.end(), options_.extraArguments.begin(), options_.extraArguments.end());

    Pipe out = makePipe();
    UniqueFd logFile(::open((directory_->path() / "sandbox.log").c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // errno is read at once, before another call can change it.
    if (!logFile) throw std::system_error(errno, std::generic_category(), "open sandbox.log");
    child_ = ChildProcess::spawn(argv, out.writeEnd.get(), logFile.get());
    // Kept open after the listening line, since a child writing to a pipe without a reader would
    // get SIGPIPE.
    stdout_ = std::move(out.readEnd);
  } catch (const std::exception& e) {
    return fail(std::string("cannot start tolvex-sandbox: ") + e.what());
  }

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  if (!readLine(stdout_.get(), line, deadline) || !line.starts_with(kListeningPrefix)) {
    // Stopping first makes release() fill finalLog_, which the message quotes. The second stop
    // inside fail finds no child and no directory and leaves that log as it is.
    stop();
    return fail("tolvex-sandbox did not report listening; stdout: \"" + line +
                "\"; stderr: \"" + finalLog_ + "\"");
  }
  // atoi reads the digits straight after the prefix, so a line ending in ":49152" gives 49152.
  port_ = std::atoi(line.c_str() + kListeningPrefix.size());
  return true;
}

// Releases even when no child runs, because a start may fail before the spawn and a process may
// have ended by itself.
void SandboxProcess::stop() {
  if (child_.running()) {
    exitCode_ = exitCodeOf(child_.terminate(std::chrono::seconds(5)));
  }
  release();
}

bool SandboxProcess::endWith(int signal) {
  if (!child_.running()) return false;
  ::kill(child_.pid(), signal);
  const auto status = child_.waitFor(std::chrono::seconds(10));
  // On a timeout nothing is released: the child still counts as running, and stop() can end it
  // later.
  if (!status) return false;
  exitCode_ = exitCodeOf(*status);
  release();
  return true;
}

void SandboxProcess::release() {
  stdout_.reset();
  if (directory_) {
    // The log must be read before the directory is removed. A repeated call finds no directory and
    // so keeps the earlier log.
    finalLog_ = readFile(directory_->path() / "sandbox.log");
    directory_.reset();
  }
  port_ = 0;
}

std::string SandboxProcess::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

int SandboxProcess::sendPush(const nlohmann::json& body) const {
  httplib::Client client("127.0.0.1", port_);
  const auto result = client.Post("/dev/push", {{"Authorization", "Bearer " + options_.pushSenderKey}}, body.dump(),
                                  "application/json");
  return result ? result->status : 0;
}

nlohmann::json SandboxProcess::receivedRequests() const {
  httplib::Client client("127.0.0.1", port_);
  const auto result = client.Get("/_sandbox/requests");
  // The result is tested before its status, because without a response there is nothing to
  // dereference.
  if (!result || result->status != 200) failRequest("GET /_sandbox/requests", result);
  return nlohmann::json::parse(result->body);
}

std::vector<nlohmann::json> SandboxProcess::receivedBodies(const std::string& path) const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : receivedRequests()) {
    if (request["path"] == path) bodies.push_back(request["body"]);
  }
  return bodies;
}

void SandboxProcess::clearReceivedRequests() {
  httplib::Client client("127.0.0.1", port_);
  const auto result = client.Post("/_sandbox/requests/clear");
  if (!result || result->status != 200) failRequest("POST /_sandbox/requests/clear", result);
}

std::string SandboxProcess::approveAuthorization(const std::string& provider,
                                                 const std::string& authorizeURL,
                                                 const std::string& userId) const {
  const auto query = authorizeURL.find('?');
  if (query == std::string::npos) {
    throw std::invalid_argument("the authorization URL has no query: " + authorizeURL);
  }
  // The page's own query parameters go back as form fields, with the chosen user added:
  // "client_id=a&state=t" for user "u1" posts client_id, state and user=u1.
  httplib::Params form;
  httplib::detail::parse_query_text(authorizeURL.substr(query + 1), form);
  form.emplace("user", userId);

  const FormPostResult result =
      postForm(baseURL() + approvePath(provider), httplib::detail::params_to_query_str(form));
  // Success is the redirect itself. Its Location goes back to the caller, who takes the code from
  // it; status 0 means no response came, so the error text is reported instead.
  if (result.status != 302) {
    throw std::runtime_error("approving the authorization failed: " +
                             (result.status ? std::to_string(result.status) + " " + result.body
                                            : result.error));
  }
  return result.location;
}

std::string SandboxProcess::facebookAccessToken(const std::string& userId) const {
  // A fixed PKCE verifier and its S256 challenge (base64url of its SHA-256).
  const std::string verifier = "login-flow-verifier-0123456789-abcdefghijklmnopq";
  const std::string challenge = "qib_ZmQXwrx5Quu8LJjDttklEsdmhK9jtjCf3LkFCl8";
  // Already percent-encoded, as it is pasted into both the query and the form below. The code
  // exchange must name the same redirect address as the authorization.
  const std::string redirect = "http%3A%2F%2F127.0.0.1%3A9%2Fcallback";
  const std::string location = approveAuthorization(
      "facebook",
      baseURL() + "/dev/facebook/dialog/oauth?client_id=sandbox-facebook-app&redirect_uri=" + redirect +
          "&state=test&code_challenge=" + challenge +
          "&code_challenge_method=S256&scope=public_profile,email&response_type=code",
      userId);
  httplib::Params redirected;
  // Without a "?" find gives npos, and adding 1 wraps to 0, so the whole text is parsed instead of
  // substr throwing.
  httplib::detail::parse_query_text(location.substr(location.find('?') + 1), redirected);
  const auto code = redirected.find("code");
  if (code == redirected.end()) return {};
  // Parsing decoded the code, so it is encoded again for the form body. The verifier goes along to
  // prove that this is the client that sent the challenge.
  const FormPostResult answer =
      postForm(baseURL() + "/dev/facebook/oauth/access_token",
               "grant_type=authorization_code&client_id=sandbox-facebook-app&redirect_uri=" + redirect +
                   "&code=" + httplib::detail::encode_query_param(code->second) + "&code_verifier=" + verifier);
  // With exceptions off, text that is not JSON gives a discarded value, which is no object and so
  // ends as an empty token.
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  return json.is_object() && json.contains("access_token") && json["access_token"].is_string()
             ? json["access_token"].get<std::string>()
             : std::string();
}

std::string SandboxProcess::log() const {
  // While the directory exists this reads the file as it stands; afterwards it returns the copy
  // release() kept.
  return directory_ ? readFile(directory_->path() / "sandbox.log") : finalLog_;
}

}  // namespace tolvex::testing

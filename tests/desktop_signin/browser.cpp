/*
 * Plays the browser's part in a sign-in test: one blocking request goes out on a second thread
 * while the calling thread keeps the loop running, and the answer comes back through a future.
 */
#include "browser.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace tolvex::testing {

Page browse(linux_host::PollRunLoop& loop, const std::string& url, const std::string& method, std::size_t padding) {
  // Without "://" the search result plus 3 wraps round to 2 and may still find a slash, so the
  // check below tests for "://" separately.
  const std::size_t pathStart = url.find('/', url.find("://") + 3);
  if (url.find("://") == std::string::npos || pathStart == std::string::npos) {
    throw std::invalid_argument("not an http address: " + url);
  }
  const std::string origin = url.substr(0, pathStart);
  const std::string target = url.substr(pathStart);
  std::promise<Page> promise;
  std::future<Page> answer = promise.get_future();
  std::thread browser([&loop, &promise, origin, target, method, padding] {
    httplib::Client client(origin);
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Headers headers;
    if (padding > 0) headers.emplace("X-Padding", std::string(padding, 'p'));
    const auto result = method == "POST" ? client.Post(target, headers, "", "text/plain") : client.Get(target, headers);
    promise.set_value(result ? Page{result->status, result->body} : Page{});
    loop.post([] {});  // wakes the pump below so that it sees the answer
  });
  // The client's limits of 5 seconds to connect and 10 to read normally end before these 20.
  loop.runUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20);
  // The thread uses the local promise by reference, so it must end before this function returns.
  browser.join();
  return answer.get();
}

std::map<std::string, std::string> queryOf(const std::string& url) {
  const std::size_t question = url.find('?');
  httplib::Params params;
  if (question != std::string::npos) httplib::detail::parse_query_text(url.substr(question + 1), params);
  std::map<std::string, std::string> query;
  for (const auto& [name, value] : params) query.emplace(name, value);
  return query;
}

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace tolvex::testing

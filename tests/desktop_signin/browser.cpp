/*
 * Takes an opened or redirected address apart at its first question mark, giving the sign-in tests
 * its decoded parameters or its bare address to compare.
 */
#include "browser.h"

#include <httplib.h>

namespace tolvex::testing {

std::map<std::string, std::string> queryOf(const std::string& url) {
  const std::size_t question = url.find('?');
  httplib::Params params;
  if (question != std::string::npos) httplib::detail::parse_query_text(url.substr(question + 1), params);
  std::map<std::string, std::string> query;
  for (const auto& [name, value] : params) query.emplace(name, value);
  return query;
}

// Without a question mark find gives npos, and substr then keeps the whole address.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace tolvex::testing

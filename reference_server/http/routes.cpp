/*
 * Maps each method and path to an Api call, and runs each request through it. dispatch splits the
 * target at the first '?'. It looks up the route and answers 404 or 405 when none fits. Otherwise
 * it reads the query with parse_form, checks the bearer token for signed-in routes, and calls the
 * route's handler with a Call. needs_sign_in scans the same table, so an HTTP layer learns a
 * route's guard before the body arrives. Request::header and the default failure texts also live
 * here.
 */
#include "reference_server/http/routes.h"

#include <functional>
#include <string_view>

#include "reference_server/http/form.h"

namespace tarnvelle::server {

// A linear scan that returns the first header whose name matches under ASCII case folding. A
// missing header and an empty one both give an empty string.
std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return {};
}

// Statuses not listed here, 500 among them, get the generic text.
std::string default_error_text(int status) {
  switch (status) {
    case 400: return "The request is not valid.";
    case 401: return "Sign in to continue.";
    case 404: return "There is nothing at this address.";
    case 405: return "This method is not allowed here.";
    case 408: return "The request took too long to arrive.";
    case 413: return "The request is too large.";
    case 414: return "The request address is too long.";
    case 429: return "Too many requests. Try again later.";
    case 503: return "The service is busy. Try again in a moment.";
    default: return "The request failed.";
  }
}

namespace {

using Values = std::map<std::string, std::string>;

// What a handler gets: the request, its decoded query and, on guarded routes, the user.
struct Call {
  // The Call only borrows the request and query, so it is valid just for the handler call.
  const Request& request;
  const Values& query;
  // Null on routes that are not signed in; handlers on signed-in routes dereference it without a
  // check.
  const store::User* user;

  // A missing parameter reads as an empty string, the same as one given empty.
  std::string param(const char* name) const {
    auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
  }
};

struct Route {
  std::string_view method;
  std::string_view path;
  bool signed_in;
  std::function<Reply(Api&, const Call&)> handle;
};

const std::vector<Route>& routes() {
  // The table is a function-local static, built once on first use. Each method and path pair
  // appears once, so needs_sign_in and dispatch always find the same route.
  static const std::vector<Route> table = {
      {"GET", "/v1/health", false, [](Api& api, const Call&) { return api.health(); }},
      {"POST", "/v1/auth/email/start", false,
       [](Api& api, const Call& c) { return api.start_email(c.request.body, c.request.client_address); }},
      {"POST", "/v1/auth/email/code", false,
       [](Api& api, const Call& c) { return api.verify_email(c.request.body); }},
      {"POST", "/v1/auth/native/exchange", false,
       [](Api& api, const Call& c) { return api.exchange(c.request.body); }},
      {"GET", "/v1/auth/google/start", false,
       [](Api& api, const Call& c) {
         return api.browser_start(c.param("redirect_uri"), c.param("code_challenge"),
                                  c.param("code_challenge_method"), c.request.client_address);
       }},
      {"POST", "/v1/auth/google/complete", false,
       [](Api& api, const Call& c) {
         // A body that parse_form rejects gets 400 with the parser's own text, and the Api is not
         // called.
         auto form = parse_form(c.request.body);
         if (!form) return error_reply(400, form.error());
         return api.browser_form(*form, c.request.client_address);
       }},
      {"GET", "/v1/auth/google/callback", false,
       [](Api& api, const Call& c) { return api.browser_return(c.query); }},
      {"GET", "/v1/auth/google/confirm", false,
       [](Api& api, const Call& c) { return api.browser_link(c.param("code")); }},
      {"POST", "/v1/auth/logout", false,
       [](Api& api, const Call& c) { return api.logout(c.request.header("Authorization")); }},

      {"GET", "/v1/portfolio", true, [](Api& api, const Call& c) { return api.get_portfolio(*c.user); }},
      {"PUT", "/v1/portfolio", true,
       [](Api& api, const Call& c) { return api.put_portfolio(*c.user, c.request.body); }},
      {"GET", "/v1/currencies", true, [](Api& api, const Call&) { return api.get_currencies(); }},
      {"GET", "/v1/languages", true, [](Api& api, const Call&) { return api.get_languages(); }},
      {"GET", "/v1/brokerages", true, [](Api& api, const Call& c) { return api.get_brokerages(*c.user); }},
      {"POST", "/v1/brokerages", true,
       [](Api& api, const Call& c) { return api.create_brokerage(*c.user, c.request.body); }},
      {"GET", "/v1/gics-classifications", true,
       [](Api& api, const Call&) { return api.get_gics_classifications(); }},
      {"GET", "/v1/transactions", true,
       [](Api& api, const Call& c) { return api.get_transactions(*c.user); }},
      {"POST", "/v1/transactions", true,
       [](Api& api, const Call& c) { return api.create_transaction(*c.user, c.request.body); }},
      {"GET", "/v1/market/stock", true,
       [](Api& api, const Call& c) { return api.get_quote(c.param("symbol"), c.param("market")); }},
      {"GET", "/v1/market/stock-classification", true,
       [](Api& api, const Call& c) { return api.get_classification(c.param("symbol"), c.param("market")); }},
      {"GET", "/v1/analytics/performance-history", true,
       [](Api& api, const Call& c) {
         std::optional<std::string> from;
         // find keeps an absent benchmark_from apart from an empty one, which param could not do.
         if (auto found = c.query.find("benchmark_from"); found != c.query.end()) from = found->second;
         return api.get_performance_history(*c.user, c.param("since_revision"), from);
       }},
      {"GET", "/v1/analytics/performance", true,
       [](Api& api, const Call& c) { return api.get_performance(*c.user, c.param("from")); }},
  };
  return table;
}

}  // namespace

// The path is compared whole and exactly, so the caller must strip any query first.
std::optional<bool> needs_sign_in(std::string_view method, std::string_view path) {
  for (const auto& route : routes()) {
    if (route.method == method && route.path == path) return route.signed_in;
  }
  return std::nullopt;
}

Reply dispatch(Api& api, const Request& request) {
  const std::string_view target = request.target;
  // With no '?', substr(0, npos) keeps the whole target as the path, and the query is empty.
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query_text =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  std::string allowed;
  const Route* chosen = nullptr;
  // Every route on the path adds its method to Allow. For example, PUT /v1/transactions is
  // answered with 405 and "Allow: GET, POST".
  for (const auto& route : routes()) {
    if (route.path != path) continue;
    if (route.method == request.method) chosen = &route;
    allowed += (allowed.empty() ? "" : ", ") + std::string(route.method);
  }
  if (!chosen) {
    if (allowed.empty()) return error_reply(404, default_error_text(404));
    Reply refusal = error_reply(405, default_error_text(405));
    refusal.headers.emplace_back("Allow", allowed);
    return refusal;
  }

  // The query is read only once a route is found, so a bad query on an unknown path still gets
  // 404.
  auto query = parse_form(query_text);
  if (!query) return error_reply(400, query.error());
  if (!chosen->signed_in) return chosen->handle(api, Call{request, *query, nullptr});
  // The bearer token is checked before anything else of the request is looked at.
  Reply refusal;
  // On failure authenticate fills refusal, which is returned as it is; the handler never runs.
  auto user = api.authenticate(request.header("Authorization"), refusal);
  if (!user) return refusal;
  // The user pointer refers to the local optional, so it lives only as long as this call.
  return chosen->handle(api, Call{request, *query, &*user});
}

}  // namespace tarnvelle::server

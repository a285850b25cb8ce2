/*
 * Turns an account request into one call on `accounts_` and that call's `Answer` back into a JSON
 * response. `respond` narrows step by step: method first, then the two requests that need only the
 * cookie, then content type, body form and the fields of the path at hand. What fails a step is
 * answered at once through `refuse`; what passes is answered through a callback, which builds its
 * response with `toResponse`. The callbacks own what they need of the request, but hold `this` or
 * `accounts_` by reference, so the object must outlive the answers still pending.
 */
#include "server/account_api.h"

#include <memory>

#include "server/accounts/request_body.h"
#include "server/accounts/session_cookie.h"
#include "server/json_text.h"

namespace server {
namespace {

using accounts::Answer;
using accounts::Outcome;
using accounts::RequestBody;

constexpr std::string_view kRegister = "/api/register";
constexpr std::string_view kLogin = "/api/login";
constexpr std::string_view kLogout = "/api/logout";
constexpr std::string_view kPassword = "/api/password";
constexpr std::string_view kAccount = "/api/account";

// Without a '?' `find` gives npos and the whole target is kept; "/api/login?x=1" becomes
// "/api/login". The result is a view into the target, valid only as long as the request is.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string errorJson(const std::string& message) {
  return "{\"error\":" + jsonString(message) + "}";
}

// For example {"name":"Ann","watchable":true}; `jsonString` supplies the quotes around the name,
// so none are added here.
std::string accountJson(const accounts::AccountRef& account) {
  return "{\"name\":" + jsonString(account.name) +
         ",\"watchable\":" + (account.watchable ? "true" : "false") + "}";
}

// The answer as the client sees it. `refusedStatus` is what a refused password means here: a
// failed login (401), or a wrong old password of a player logged in (403).
StringResponse toResponse(const Request& head, const Answer& answer, http::status refusedStatus) {
  // The switch names its outcomes without a default, so a new `Outcome` needs its own case:
  // otherwise it would go out as 200 with an error body.
  http::status status = http::status::ok;
  switch (answer.outcome) {
    case Outcome::ok:
      break;
    case Outcome::badName:
    case Outcome::badPassword:
      status = http::status::bad_request;
      break;
    case Outcome::nameTaken:
      status = http::status::conflict;
      break;
    case Outcome::refused:
      status = refusedStatus;
      break;
    case Outcome::locked:
      status = http::status::forbidden;
      break;
    case Outcome::notLoggedIn:
      status = http::status::unauthorized;
      break;
    case Outcome::limited:
      status = http::status::too_many_requests;
      break;
    case Outcome::busy:
    case Outcome::failed:
      status = http::status::service_unavailable;
      break;
  }
  // The outcome decides first: an error body is sent even if the answer also carries an account. A
  // success with no account to show still sends an object, so the client can parse every body as
  // JSON.
  const std::string body = answer.outcome != Outcome::ok ? errorJson(answer.message)
                           : answer.account              ? accountJson(*answer.account)
                                                         : "{}";
  StringResponse response = textResponse(head, status, body, "application/json");
  response.set(http::field::cache_control, "no-store");
  // Zero means there is no wait to announce, and the header is left out. The count goes out as it
  // stands, and Retry-After is read as seconds.
  if (answer.retryAfter.count() > 0) {
    response.set(http::field::retry_after, std::to_string(answer.retryAfter.count()));
  }
  return response;
}

std::string cookieOf(const StringRequest& request) {
  const auto found = request.find(http::field::cookie);
  return found == request.end() ? "" : std::string(found->value());
}

// Parameters are cut off and case is ignored, so "Application/JSON; charset=utf-8" passes. A
// request without the header does not count as JSON.
bool isJson(const StringRequest& request) {
  const auto found = request.find(http::field::content_type);
  if (found == request.end()) return false;
  const std::string_view type = found->value();
  const std::string_view bare = type.substr(0, type.find(';'));
  return beast::iequals(bare, "application/json");
}

}  // namespace

AccountApi::AccountApi(accounts::Accounts& accounts, bool secureCookie)
    : accounts_(accounts), secureCookie_(secureCookie) {}

// Takes the path without its query and compares it whole: "/api/login/" is not handled. `respond`
// relies on this check, since it treats a path that is none of the other four as /api/account.
bool AccountApi::handles(std::string_view path) {
  return path == kRegister || path == kLogin || path == kLogout || path == kPassword ||
         path == kAccount;
}

void AccountApi::respond(const StringRequest& request, const std::string& address,
                         std::function<void(StringResponse)> done) {
  // The header is copied into shared ownership because the answer may come after `request` is
  // gone; each callback keeps its own reference.
  auto head = std::make_shared<const Request>(request.base());
  const std::string_view path = pathOf(request.target());
  const http::verb method = request.method();
  // Captures by reference, `path` being a view into the request, so it may only be called before
  // `respond` returns and must not be handed to `accounts_`.
  auto refuse = [&](http::status status, const std::string& message) {
    StringResponse response = textResponse(*head, status, errorJson(message), "application/json");
    response.set(http::field::cache_control, "no-store");
    if (status == http::status::method_not_allowed) {
      // A 405 has to name the methods that are allowed, and only /api/account has a GET beside its
      // POST.
      response.set(http::field::allow, path == kAccount ? "GET, POST" : "POST");
    }
    done(std::move(response));
  };
  const bool read = path == kAccount && method == http::verb::get;
  if (method != http::verb::post && !read) {
    return refuse(http::status::method_not_allowed, "This method is not allowed here.");
  }
  const std::string cookie = cookieOf(request);
  // Logging out and reading the account need the cookie alone, so both come before the checks on
  // the body, which would refuse a request that has none.
  if (path == kLogout) {
    return accounts_.logout(cookie, [this, head, done](Answer answer) {
      StringResponse response = toResponse(*head, answer, http::status::unauthorized);
      // The browser's cookie is cleared only once the logout has succeeded; after a failure such
      // as busy it stays, and the client can try again.
      if (answer.outcome == Outcome::ok) {
        response.set(http::field::set_cookie, accounts::sessionCookieClearing(secureCookie_));
      }
      done(std::move(response));
    });
  }
  if (read) {
    return accounts_.account(cookie, [head, done](Answer answer) {
      done(toResponse(*head, answer, http::status::unauthorized));
    });
  }
  // A JSON body alone: a form of another site cannot send one without the browser asking first.
  if (!isJson(request)) {
    return refuse(http::status::unsupported_media_type, "The body must be JSON.");
  }
  std::optional<RequestBody> body = RequestBody::parse(request.body());
  if (!body) return refuse(http::status::bad_request, "The body is not the JSON expected.");
  // Shared by registering and logging in: whichever answer brings a token also sets the cookie,
  // with the session lifetime from the settings.
  auto logsIn = [this, head, done](Answer answer) {
    StringResponse response = toResponse(*head, answer, http::status::unauthorized);
    if (answer.outcome == Outcome::ok && !answer.token.empty()) {
      response.set(http::field::set_cookie,
                   accounts::sessionCookieSetting(
                       answer.token, accounts_.settings().sessionLifetime, secureCookie_));
    }
    done(std::move(response));
  };
  if (path == kRegister || path == kLogin) {
    const std::optional<std::string> name = body->text("name");
    std::optional<std::string> password = body->text("password");
    // Fields beyond those expected are refused too: {"name":"a","password":"b","x":1} gets a 400
    // and never reaches `accounts_`.
    if (!name || !password || body->hasOthersThan({"name", "password"})) {
      return refuse(http::status::bad_request, "A name and a password are needed.");
    }
    if (path == kRegister) {
      return accounts_.registerAccount(*name, std::move(*password), address, logsIn);
    }
    return accounts_.login(*name, std::move(*password), address, logsIn);
  }
  if (path == kPassword) {
    std::optional<std::string> oldPassword = body->text("old");
    std::optional<std::string> newPassword = body->text("new");
    if (!oldPassword || !newPassword || body->hasOthersThan({"old", "new"})) {
      return refuse(http::status::bad_request, "The old and the new password are needed.");
    }
    // A wrong old password becomes 403 here, which leaves 401 to mean that the cookie belongs to
    // no session.
    return accounts_.changePassword(
        cookie, std::move(*oldPassword), std::move(*newPassword), address,
        [head, done](Answer answer) { done(toResponse(*head, answer, http::status::forbidden)); });
  }
  const std::optional<bool> watchable = body->flag("watchable");
  // `!watchable` asks whether the flag is there, not what it says: false is a valid value and is
  // passed on.
  if (!watchable || body->hasOthersThan({"watchable"})) {
    return refuse(http::status::bad_request, "Say whether others may watch: true or false.");
  }
  accounts_.setWatchable(cookie, *watchable, [head, done](Answer answer) {
    done(toResponse(*head, answer, http::status::unauthorized));
  });
}

}  // namespace server

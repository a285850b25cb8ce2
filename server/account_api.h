// The accounts' HTTP endpoints, JSON in and out: POST /api/register, /api/login, /api/logout,
// /api/password, and GET or POST /api/account. It checks the method (405), the type and form
// of the body (415, 400), and turns the accounts' answers into statuses: 401 and 403 for
// logins refused, 409 for a name taken, 429 and 503 with Retry-After for limits and a busy
// server. A login sets the iskarn_session cookie; a logout takes it back. Nothing of a request's
// body or cookie is ever logged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "server/accounts/accounts.h"
#include "server/beast.h"
#include "server/http_site.h"

namespace server {

using StringRequest = http::request<http::string_body>;

// The largest body an account request may have.
inline constexpr size_t kAccountBodyLimit = 4096;

class AccountApi {
 public:
  // `secureCookie`: the page is reached over TLS (behind the proxy), so the cookie is Secure.
  AccountApi(accounts::Accounts& accounts, bool secureCookie);

  static bool handles(std::string_view path);
  // The response to `request` from the client at `address`, given to `done` on the event loop.
  void respond(const StringRequest& request, const std::string& address,
               std::function<void(StringResponse)> done);

 private:
  accounts::Accounts& accounts_;
  bool secureCookie_;
};

}  // namespace server

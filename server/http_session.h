// One HTTP connection: requests read with a bounded header and a deadline (a client that sends
// its request slowly is closed), answered in turn (keep-alive): /api/server, the static site, or
// the upgrade to a WebSocket endpoint, which takes the connection over. Unknown endpoints get
// 404; a malformed request gets 400 and the connection closes.
#pragma once

#include <memory>
#include <optional>

#include "server/account_api.h"
#include "server/beast.h"
#include "server/connection_ticket.h"
#include "server/hall/hall_api.h"
#include "server/http_site.h"
#include "server/services.h"

namespace server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, const StaticSite& site, Services& services,
              std::shared_ptr<ConnectionTicket> ticket);
  void run();

 private:
  void readRequest();
  // A request's header: the account endpoints read their body (bounded) and go to the
  // accounts; every other request is read whole, with no body, as before.
  void onHeader(const beast::error_code& error);
  void readAccountRequest();
  void onAccountRequest(const beast::error_code& error);
  void onRequest(const beast::error_code& error);
  void answer(SiteResponse response);
  // Bad input: answered with `status`, then the connection closes, saying why in its log line.
  void refuse(const Request& request, http::status status, const std::string& why);
  void upgrade(Request request);
  // Behind a proxy: the connection counted as the client's the request names; false when that
  // client has its limit of connections open.
  bool proxiedAddressTaken(const Request& request);

  beast::tcp_stream stream_;
  const StaticSite& site_;
  Services& services_;
  std::shared_ptr<ConnectionTicket> ticket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::request_parser<http::string_body>> accountParser_;
};

// The answer of /api/server.
inline constexpr char kServerInfo[] = "{\"server\":\"iskarn-server\",\"version\":\"2.4\"}";

}  // namespace server

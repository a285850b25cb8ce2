/*
 * Runs one connection as a loop of asynchronous steps: read a header, decide from it whether a
 * body may follow, read that body or none, answer, and read again while keep-alive holds. Account
 * and hall requests take a path of their own with a string body; everything else goes through
 * onRequest, which also receives the read errors of both paths. Each pending operation holds a
 * shared pointer to the session, so the session lives as long as something is outstanding. The
 * ticket collects the request count and the reason the connection ended. An accepted WebSocket
 * upgrade moves the stream away and ends the loop.
 */
#include "server/http_session.h"

#include <cstdint>
#include <limits>

#include "server/token.h"
#include "server/websocket_session.h"

namespace server {
namespace {

// In bytes, for the whole header; a longer one fails the read and is answered as a bad request.
constexpr size_t kHeaderLimit = 8192;

// The value of `name` in the query of `target` ("" when it has none).
std::string queryValue(std::string_view target, std::string_view name) {
  // The first match wins and the value is returned as written, with no percent-decoding:
  // "/ws/watch?x=1&game=ab" gives "ab" for "game".
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return "";
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The size test keeps the index in the next condition within the pair, and the '=' test keeps
    // "games=1" from matching "game".
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    // Needed before the removal below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return "";
}

// Without a '?' the search gives npos, and the substring is then the whole target.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// A target as the log may show it: printable, and not too long.
std::string loggable(std::string_view target) {
  std::string out;
  // At most 120 bytes are taken, and a line break or any byte outside printable ASCII becomes '?',
  // so a target cannot spread over several log lines.
  for (char c : target.substr(0, 120)) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte >= 0x20 && byte < 0x7f ? c : '?');
  }
  return out;
}

}  // namespace

// The header is heeded only when the peer is on the loopback, where the proxy connects from. In
// the other early exits the connection stays counted as it was, and true lets the request go on.
bool HttpSession::proxiedAddressTaken(const Request& request) {
  boost::system::error_code error;
  const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
  if (error || !peer.address().is_loopback()) return true;
  const auto header = request.find("X-Real-IP");
  if (header == request.end()) return true;
  // Parsing and printing the address again gives one spelling per address, so two ways of writing
  // the same IPv6 address are counted together.
  const asio::ip::address client = asio::ip::make_address(std::string(header->value()), error);
  if (error) return true;
  return ticket_->speakFor(client.to_string());
}

HttpSession::HttpSession(tcp::socket socket, const StaticSite& site, Services& services,
                         std::shared_ptr<ConnectionTicket> ticket)
    : stream_(std::move(socket)), site_(site), services_(services), ticket_(std::move(ticket)) {}

// The session must already be owned by a shared_ptr here, because the first read calls
// shared_from_this.
void HttpSession::run() { readRequest(); }

void HttpSession::readRequest() {
  // A parser serves one message only, so each request gets a fresh one; buffer_ is kept, as it may
  // already hold the start of the next request.
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  // The body is judged once the header says where it goes (onHeader).
  // (Boost 1.74 compares a Content-Length with an empty limit as if it were over it.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  // This one deadline covers the header and any body after it, as it is not set again before the
  // answer is written.
  stream_.expires_after(services_.limits().requestTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](const beast::error_code& error, size_t) {
                            self->onHeader(error);
                          });
}

void HttpSession::onHeader(const beast::error_code& error) {
  if (error) return onRequest(error);
  const auto& head = parser_->get();
  // Upgrades are left out here so that they reach onRequest, which knows the WebSocket paths.
  if (services_.accountApi() && AccountApi::handles(pathOf(head.target())) &&
      !websocket::is_upgrade(head)) {
    // A chunked body announces no length and counts as 0 here; the limit set in readAccountRequest
    // bounds it while it is read.
    if (parser_->content_length().value_or(0) > kAccountBodyLimit) {
      // The log shows the path alone: nothing a client wrote after it.
      Request shown(head.base());
      shown.target(pathOf(head.target()));
      return refuse(shown, http::status::payload_too_large, "a request body too large");
    }
    return readAccountRequest();
  }
  // The hall's endpoints read theirs the same way (a chronicle imported is a body).
  if (services_.hallApi() && hall::HallApi::handles(pathOf(head.target())) &&
      !websocket::is_upgrade(head)) {
    if (parser_->content_length().value_or(0) > hall::kChronicleBodyLimit) {
      return refuse(Request(head.base()), http::status::payload_too_large,
                    "a request body too large");
    }
    return readAccountRequest();
  }
  // No other endpoint takes a body.
  if (!parser_->is_done()) return onRequest(http::error::body_limit);
  onRequest(error);
}

void HttpSession::readAccountRequest() {
  // Turns the header-only parser into one that stores a string, keeping the header already read.
  // From here parser_ is moved from and must not be released.
  accountParser_.emplace(std::move(*parser_));
  accountParser_->body_limit(kAccountBodyLimit);
  // A request without a body, such as a plain GET, is complete already, so there is nothing to
  // wait for.
  if (accountParser_->is_done()) return onAccountRequest({});
  http::async_read(stream_, buffer_, *accountParser_,
                   [self = shared_from_this()](const beast::error_code& error, size_t) {
                     self->onAccountRequest(error);
                   });
}

void HttpSession::onAccountRequest(const beast::error_code& error) {
  // Reached when the body outgrows the limit during reading. The header is complete by then, so
  // the refusal can still name the target.
  if (error == http::error::body_limit) {
    Request head(accountParser_->get().base());
    return refuse(head, http::status::payload_too_large, "a request body too large");
  }
  // Only errors may go to onRequest from here: past its error branches it releases parser_, which
  // this path has emptied.
  if (error) return onRequest(error);
  ticket_->countRequest();
  StringRequest request = accountParser_->release();
  accountParser_.reset();
  if (services_.behindProxy() && !proxiedAddressTaken(Request(request.base()))) {
    ticket_->setEnding("refused: too many connections from this address");
    return answer(textResponse(Request(request.base()), http::status::too_many_requests,
                               "too many connections from your address\n"));
  }
  if (services_.hallApi() && hall::HallApi::handles(pathOf(request.target()))) {
    return services_.hallApi()->respond(request,
                                        [self = shared_from_this()](StringResponse response) {
                                          self->answer(std::move(response));
                                        });
  }
  // What is not the hall's was let in by onHeader because the account API exists and handles it,
  // so the pointer is not null here.
  services_.accountApi()->respond(
      request, ticket_->address(),
      [self = shared_from_this()](StringResponse response) { self->answer(std::move(response)); });
}

void HttpSession::onRequest(const beast::error_code& error) {
  // The client has gone, so nothing is written; returning drops the last reference to the session.
  if (error == http::error::end_of_stream || error == asio::error::eof ||
      error == asio::error::connection_reset) {
    ticket_->setEnding("closed by the client");
    return;
  }
  if (error == beast::error::timeout) {
    // Bytes still in the buffer mean that a request had begun; an empty buffer means a connection
    // waiting between requests.
    ticket_->setEnding(buffer_.size() ? "a slow client: no whole request within the time" : "idle");
    return;
  }
  if (error) {
    ticket_->setEnding("bad input: " + error.message());
    // No whole request was parsed, so an empty HTTP/1.1 one stands in to build the answer from.
    Request bad;
    bad.version(11);
    bad.keep_alive(false);
    StringResponse response = textResponse(bad, http::status::bad_request, "bad request\n");
    response.keep_alive(false);
    // The write goes on after this function returns, so the response is held by the handler until
    // it completes.
    auto shared = std::make_shared<StringResponse>(std::move(response));
    stream_.expires_after(std::chrono::seconds(5));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared](const beast::error_code&, size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
    return;
  }
  // Account and hall requests are counted in onAccountRequest instead and do not come here without
  // an error, so none is counted twice.
  ticket_->countRequest();
  Request request = parser_->release();
  if (services_.behindProxy() && !proxiedAddressTaken(request)) {
    ticket_->setEnding("refused: too many connections from this address");
    return answer(textResponse(request, http::status::too_many_requests,
                               "too many connections from your address\n"));
  }
  const std::string_view path = pathOf(request.target());
  if (websocket::is_upgrade(request)) {
    if (path == "/ws/play" || path == "/ws/watch" || path == "/ws/lobby") return upgrade(request);
    return refuse(request, http::status::not_found, "an unknown endpoint");
  }
  if (path.starts_with("/ws/")) {
    return refuse(request, http::status::bad_request, "a WebSocket endpoint without the upgrade");
  }
  // Must stand before the general /api/ test below, which would answer it with 404.
  if (path == "/api/server") {
    return answer(textResponse(request, http::status::ok, kServerInfo, "application/json"));
  }
  if (path.starts_with("/api/"))
    return refuse(request, http::status::not_found, "an unknown endpoint");
  SiteResponse response = site_.respond(request);
  const auto* refused = std::get_if<StringResponse>(&response);
  // The site's own 400 is turned into a refusal, so that its reason reaches the ticket and the
  // connection closes; its other answers pass through unchanged.
  if (refused && refused->result() == http::status::bad_request) {
    return refuse(request, http::status::bad_request, "a path that would leave the site");
  }
  answer(std::move(response));
}

void HttpSession::refuse(const Request& request, http::status status, const std::string& why) {
  ticket_->setEnding("bad input: " + why + " (" + loggable(request.target()) + ")");
  StringResponse response = textResponse(request, status, why + "\n");
  response.keep_alive(false);
  answer(std::move(response));
}

void HttpSession::answer(SiteResponse response) {
  // Once the server is stopping, the connection closes after this answer even if the client asked
  // to keep it.
  const bool keepAlive =
      std::visit([](const auto& r) { return r.keep_alive(); }, response) && !services_.stopping();
  auto shared = std::make_shared<SiteResponse>(std::move(response));
  stream_.expires_after(services_.limits().writeTimeout);
  // The response is a variant, and the write is started on the alternative it holds. r refers into
  // *shared, which the completion handler keeps alive.
  std::visit(
      [&](auto& r) {
        r.keep_alive(keepAlive);
        http::async_write(
            stream_, r,
            [self = shared_from_this(), shared, keepAlive](const beast::error_code& error, size_t) {
              if (error) {
                self->ticket_->setEnding("dropped: " + error.message());
                return;
              }
              if (keepAlive) return self->readRequest();
              beast::error_code ignored;
              // Only the sending side is shut, after the whole answer is written, so the client
              // sees a clean end of the stream.
              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            });
      },
      *shared);
}

void HttpSession::upgrade(Request request) {
  const std::string_view path = pathOf(request.target());
  WebSocketSession::Role role = WebSocketSession::Role::lobby;
  std::string game;
  if (path == "/ws/play") {
    role = WebSocketSession::Role::play;
  } else if (path == "/ws/watch") {
    role = WebSocketSession::Role::watch;
    game = queryValue(request.target(), "game");
    // Answered rather than refused: a game id of the wrong form is not logged as bad input, and
    // the connection may be kept.
    if (!looksLikeGameId(game)) {
      return answer(textResponse(request, http::status::not_found, "no such game\n"));
    }
  }
  // Must come before the request is moved below, because path is a view into its target.
  ticket_->setEndpoint(std::string(path));
  // The stream now belongs to the new session, so nothing here may read or write afterwards. No
  // handler is left holding this object, and it ends when the caller returns.
  std::make_shared<WebSocketSession>(std::move(stream_), role, std::move(game), services_, ticket_)
      ->run(std::move(request));
}

}  // namespace server

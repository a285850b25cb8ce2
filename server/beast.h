// The one place that includes Boost.Beast and Asio, in the order C++20 needs (<utility> first),
// and the short names the server's files use for them.
#pragma once

#include <utility>
// (the line above must come first)
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

}  // namespace server

/*
 * Turns an address text into a RedisAddress, and that into an open hiredis connection. A non-empty
 * socketPath alone tells the Unix form from the host form, so the parser refuses an empty path and
 * the connector tests nothing else.
 */
#include "server/instances/redis_address.h"

#include <hiredis/hiredis.h>

#include <cstdlib>

namespace server::instances {

std::optional<RedisAddress> parseRedisAddress(const std::string& text) {
  RedisAddress address;
  if (text.starts_with("unix:")) {
    address.socketPath = text.substr(5);
    if (address.socketPath.empty()) return std::nullopt;
    return address;
  }
  constexpr std::string_view kScheme = "redis://";
  if (!text.starts_with(kScheme)) return std::nullopt;
  const std::string rest = text.substr(kScheme.size());
  const size_t colon = rest.rfind(':');
  address.host = colon == std::string::npos ? rest : rest.substr(0, colon);
  if (address.host.empty() || address.host.find('/') != std::string::npos) return std::nullopt;
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long port = std::strtol(rest.c_str() + colon + 1, &end, 10);
    if (colon + 1 == rest.size() || *end != '\0' || port <= 0 || port > 65535) return std::nullopt;
    address.port = static_cast<int>(port);
  }
  return address;
}

redisContext* connectRedis(const RedisAddress& address, std::string& error) {
  redisContext* context = address.socketPath.empty()
                              ? redisConnect(address.host.c_str(), address.port)
                              : redisConnectUnix(address.socketPath.c_str());
  if (!context) {
    error = "cannot make a Redis connection";
    return nullptr;
  }
  // hiredis reports a failed connect through a context that still has to be freed; errstr lies
  // inside it, so it is copied first.
  if (context->err) {
    error = context->errstr;
    redisFree(context);
    return nullptr;
  }
  return context;
}

}  // namespace server::instances

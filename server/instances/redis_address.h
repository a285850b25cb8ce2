// Where Redis listens, as the command line writes it: "unix:/path/redis.sock" or
// "redis://host:port".
#pragma once

#include <optional>
#include <string>

struct redisContext;

namespace server::instances {

struct RedisAddress {
  std::string socketPath;  // a Unix socket, or empty for host:port
  std::string host;
  int port = 6379;
};

// nullopt when `text` is neither form.
std::optional<RedisAddress> parseRedisAddress(const std::string& text);

// A new blocking connection; null with `error` set when it cannot connect.
redisContext* connectRedis(const RedisAddress& address, std::string& error);

}  // namespace server::instances

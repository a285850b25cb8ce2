/*
 * Passes hand-made byte messages to keysOfMessage and compares the texts of the keys it finds, or
 * the absence of a result, with a table of cases. A message is taken whole or refused whole: one
 * good key followed by a fragment yields nothing.
 */
#include "server/client_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace server {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

TEST(ClientKeys, TakesWholeKeyMessagesOnly) {
  // An empty optional in keys means that the message must be refused.
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    std::optional<std::vector<std::string>> keys;
  };
  // In the accepted cases a key is 66, a two-byte length with the low byte first, then its text.
  // So 66, 2, 0, 0, 72 gives "\0H", and the following 66, 1, 0, 13 gives "\r".
  const Case cases[] = {
      {"one key", bytes({66, 1, 0, 'A'}), std::vector<std::string>{"A"}},
      {"a two-character key and a key", bytes({66, 2, 0, 0, 72, 66, 1, 0, 13}),
       std::vector<std::string>{std::string("\0H", 2), "\r"}},
      {"nothing", {}, std::nullopt},
      {"a key cut short", bytes({66, 1, 0}), std::nullopt},
      {"a key and part of another", bytes({66, 1, 0, 'A', 66}), std::nullopt},
      {"a window state", bytes({67, 5, 0, 1, 0, 1, 0, 1}), std::nullopt},
      {"a welcome", bytes({65, 2, 0, 1, 0}), std::nullopt},
      {"a program's message", bytes({1, 2, 0, 1, 0}), std::nullopt},
      {"a key of code 0 alone", bytes({66, 1, 0, 0}), std::nullopt},
      {"a key of three bytes", bytes({66, 3, 0, 'a', 'b', 'c'}), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto keys = keysOfMessage(c.message.data(), c.message.size());
    // Stops at a mismatch, so that c.keys is dereferenced below only when it holds a value.
    ASSERT_EQ(keys.has_value(), c.keys.has_value()) << c.what;
    if (!keys) continue;
    std::vector<std::string> texts;
    for (const auto& key : *keys) texts.push_back(key.text);
    EXPECT_EQ(texts, *c.keys) << c.what;
  }
}

}  // namespace
}  // namespace server

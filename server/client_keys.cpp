/*
 * Turns a binary message into its key presses, all or nothing: one message of another kind, or one
 * byte too many, refuses the whole.
 */
#include "server/client_keys.h"

#include <variant>

namespace server {

std::optional<std::vector<console::window::KeyPress>> keysOfMessage(const uint8_t* data,
                                                                    size_t size) {
  namespace protocol = console::window;
  if (size == 0) return std::nullopt;
  protocol::HostMessageReader reader;
  reader.feed(data, size);
  std::vector<protocol::KeyPress> keys;
  size_t taken = 0;
  while (std::optional<protocol::HostMessage> message = reader.next()) {
    const auto* key = std::get_if<protocol::KeyPress>(&*message);
    if (!key) return std::nullopt;
    // An incomplete last message never comes out of the reader, so taken stays below size.
    taken += protocol::kHeaderBytes + key->text.size();
    keys.push_back(*key);
  }
  if (reader.failed() || taken != size) return std::nullopt;
  return keys;
}

}  // namespace server

// The keys in a binary message of a player: one or more whole key messages of the window
// protocol and nothing else (no other kind, no part of a message, no key text that is none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/window/window_protocol.h"

namespace server {

std::optional<std::vector<console::window::KeyPress>> keysOfMessage(const uint8_t* data,
                                                                    size_t size);

}  // namespace server

// The server's log: one line per connection (when it ends), per game (when it starts and ends)
// and per event of the server itself, on standard error (the journal, under systemd). A line is
// written whole, with one write. Tokens never appear in it.
#pragma once

#include <string>

namespace server {

void logLine(const std::string& text);

}  // namespace server

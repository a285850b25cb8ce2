// The little JSON the server speaks: the events and the lobby it writes, and the first message of
// a play connection, which it reads strictly (anything but the two forms it knows is refused).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

// {"type":"<type>"} with the given extra string fields.
std::string eventJson(std::string_view type,
                      const std::vector<std::pair<std::string, std::string>>& fields = {});

struct PlayRequest {
  bool start = false;  // {"start":true}
  std::string token;   // {"resume":"<token>"}
};
// The first message of a play connection; nullopt when it is neither form.
std::optional<PlayRequest> parsePlayRequest(std::string_view text);

struct LobbyLine {
  std::string game;
  std::string character;
  std::string screen;
  long idleSeconds = 0;
  int watchers = 0;
};
std::string lobbyJson(const std::vector<LobbyLine>& games);

}  // namespace server

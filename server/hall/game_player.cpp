/*
 * Writes and reads the account file as plain lines, the id first, and takes a file that does not
 * parse as no player at all.
 */
#include "server/hall/game_player.h"

#include <fstream>

namespace server::hall {
namespace {

std::filesystem::path playerFile(const GameFiles& files) { return files.directory / "account"; }

}  // namespace

bool writeGamePlayer(const GameFiles& files, const HallPlayer& player, std::string& error) {
  std::ofstream out(playerFile(files), std::ios::binary | std::ios::trunc);
  out << player.accountId << '\n' << player.name << '\n' << (player.watchable ? 1 : 0) << '\n';
  // Closed before the test, so that a failure of the last flush also counts as an error.
  out.close();
  if (!out) error = "cannot write " + playerFile(files).string();
  return static_cast<bool>(out);
}

std::optional<HallPlayer> readGamePlayer(const GameFiles& files) {
  std::ifstream in(playerFile(files), std::ios::binary);
  std::string id;
  HallPlayer player;
  // Eighteen digits fit an int64_t, so stoll below can neither overflow nor meet a sign or a
  // letter.
  if (!std::getline(in, id) || !std::getline(in, player.name) || id.empty() || id.size() > 18 ||
      id.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  player.accountId = std::stoll(id);
  // A file without the third line is of a game begun watchable.
  std::string watchable;
  if (std::getline(in, watchable)) player.watchable = watchable != "0";
  return player;
}

}  // namespace server::hall

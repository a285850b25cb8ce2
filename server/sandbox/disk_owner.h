// Who owns a game's writable paths: lent to the game's user id before its programs start (a
// dropped user id cannot write the server's files), taken back by the server when the game ends,
// so that the id's next game cannot open them even where Landlock is missing. A game disk is flat:
// a directory's own entries are lent with it, nothing deeper.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace server::sandbox {

// Gives each path (and a directory's entries) to uid:gid, directories mode 0700. Without root
// it does nothing and succeeds: the games then run under the server's own id.
bool lendToGame(const std::vector<std::string>& paths, uid_t uid, gid_t gid, std::string& error);
// Gives them back to the server's own user and group.
bool takeBackFromGame(const std::vector<std::string>& paths, std::string& error);

}  // namespace server::sandbox

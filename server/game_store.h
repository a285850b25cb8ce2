// A game's files in the state directory: games/<id>/ holds its game disk (disk/), its recording
// (every key with its moment, written through by the programs), the digest of its token and the
// programs' standard error; a game that has ended is moved to ended/<id>/, out of the way of the
// resumption at the next start.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct GameFiles {
  std::string id;
  std::filesystem::path directory;
  std::filesystem::path disk;
  std::filesystem::path recording;
  std::filesystem::path tokenDigest;
  std::filesystem::path programLog;
};

GameFiles gameFilesOf(const std::filesystem::path& state, const std::string& id);

// Makes the directory of a new game, its disk (the two texts from `texts`, the chronicle: empty
// unless a logged-in player's account holds one) and its token's digest; false with `error` set
// when it cannot.
bool createGameFiles(const GameFiles& files, const std::filesystem::path& texts,
                     const std::string& digest, std::string& error,
                     const std::string& chronicle = "");

struct StoredGame {
  GameFiles files;
  std::string digest;
};
// The games of the state directory that had not ended (with a recording and a token's digest).
std::vector<StoredGame> storedGames(const std::filesystem::path& state);

// Lays the disk of a game down again as its recording began: the two texts and the chronicle
// the recording carries a copy of (recordedChronicle), over whatever the game left on it. false
// with `error` set.
bool layDiskFromRecording(const GameFiles& files, const std::filesystem::path& texts,
                          std::string& error);

// The chronicle on the game's disk now ("" when it has none).
std::string diskChronicle(const GameFiles& files);

// How many programs' marks ("{program NAME}" lines, whole) the game's recording holds: the
// programs a resumption replays, the last of them going live.
size_t programsInRecording(const GameFiles& files);

// Moves an ended game's files out of games/ (into ended/).
void retireGameFiles(const std::filesystem::path& state, const GameFiles& files);

}  // namespace server

#include "server/game_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "console/record/recorded_disk.h"

namespace server {
namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot write " + path.string();
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      error = "cannot write " + path.string();
      return false;
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

std::string readFile(const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string out(limit, '\0');
  in.read(out.data(), static_cast<std::streamsize>(limit));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

// Empties the disk of what a game left on it, without following what it left (a link planted by
// the game goes, and never where it pointed); the directory itself stays, which saves the file
// system making a new one.
bool emptyDisk(const fs::path& disk, std::string& error) {
  std::error_code code;
  if (fs::create_directories(disk, code) || !code) {
    for (const fs::directory_entry& entry : fs::directory_iterator(disk, code)) {
      std::error_code removed;
      fs::remove_all(entry.path(), removed);
      if (removed) code = removed;
    }
  }
  if (code) error = "cannot make the game disk " + disk.string() + ": " + code.message();
  return !code;
}

bool layDisk(const GameFiles& files, const fs::path& texts, const std::string& chronicle,
             std::string& error) {
  if (!emptyDisk(files.disk, error)) return false;
  std::error_code code;
  for (const char* text : {"IS01.TXT", "IS02.TXT"}) {
    fs::copy_file(texts / text, files.disk / text, code);
    if (code) {
      error = "cannot copy " + (texts / text).string() + ": " + code.message();
      return false;
    }
  }
  return writeFile(files.disk / "ISKARN90.LOG", chronicle, error);
}

}  // namespace

GameFiles gameFilesOf(const fs::path& state, const std::string& id) {
  GameFiles files;
  files.id = id;
  files.directory = state / "games" / id;
  files.disk = files.directory / "disk";
  files.recording = files.directory / "recording";
  files.tokenDigest = files.directory / "token-digest";
  files.programLog = files.directory / "programs.log";
  return files;
}

bool createGameFiles(const GameFiles& files, const fs::path& texts, const std::string& digest,
                     std::string& error, const std::string& chronicle) {
  std::error_code code;
  fs::create_directories(files.directory.parent_path(), code);
  // Passable, not readable, by the game's own user id (a sandboxed game reaches only its disk
  // and its recording, which are lent to it).
  if (::mkdir(files.directory.c_str(), 0711) != 0 || ::chmod(files.directory.c_str(), 0711) != 0) {
    error = "cannot make " + files.directory.string();
    return false;
  }
  return layDisk(files, texts, chronicle, error) &&
         writeFile(files.tokenDigest, digest + "\n", error);
}

std::vector<StoredGame> storedGames(const fs::path& state) {
  std::vector<StoredGame> out;
  std::error_code code;
  for (const fs::directory_entry& entry : fs::directory_iterator(state / "games", code)) {
    if (!entry.is_directory()) continue;
    StoredGame game;
    game.files = gameFilesOf(state, entry.path().filename().string());
    std::string digest = readFile(game.files.tokenDigest, 128);
    while (!digest.empty() && digest.back() == '\n') digest.pop_back();
    if (digest.size() != 40 || !fs::is_regular_file(game.files.recording)) continue;
    game.digest = digest;
    out.push_back(std::move(game));
  }
  return out;
}

bool layDiskFromRecording(const GameFiles& files, const fs::path& texts, std::string& error) {
  // A recording the programs never began (killed at once) resumes as a new sitting does.
  std::error_code code;
  if (fs::file_size(files.recording, code) == 0 && !code) return layDisk(files, texts, "", error);
  // The disk is laid down whole, written once: a crash meanwhile only means it is laid again.
  std::string chronicle;
  return console::recordedChronicle(files.recording.string(), chronicle, error) &&
         layDisk(files, texts, chronicle, error);
}

size_t programsInRecording(const GameFiles& files) {
  std::ifstream in(files.recording, std::ios::binary);
  std::string line;
  size_t marks = 0;
  // getline leaves eof set on a last line that the crash cut short: that one is no mark.
  while (std::getline(in, line)) {
    if (!in.eof() && line.starts_with("{program ")) ++marks;
  }
  return marks;
}

std::string diskChronicle(const GameFiles& files) {
  return readFile(files.disk / "ISKARN90.LOG", console::kLargestChronicle);
}

void retireGameFiles(const fs::path& state, const GameFiles& files) {
  std::error_code code;
  fs::create_directories(state / "ended", code);
  fs::rename(files.directory, state / "ended" / files.id, code);
  if (code) fs::remove_all(files.directory, code);
}

}  // namespace server

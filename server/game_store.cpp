#include "server/game_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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

bool decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  uint32_t accumulator = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      ++padding;
      continue;
    } else {
      return false;
    }
    if (padding) return false;
    accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  return padding <= 2;
}

bool layDisk(const GameFiles& files, const fs::path& texts, const std::string& chronicle,
             std::string& error) {
  std::error_code code;
  fs::remove_all(files.disk, code);
  if (!fs::create_directories(files.disk, code) && code) {
    error = "cannot make the game disk " + files.disk.string() + ": " + code.message();
    return false;
  }
  for (const char* text : {"IS01.TXT", "IS02.TXT"}) {
    fs::copy_file(texts / text, files.disk / text, fs::copy_options::overwrite_existing, code);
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
                     std::string& error) {
  std::error_code code;
  fs::create_directories(files.directory.parent_path(), code);
  // Passable, not readable, by the game's own user id (a sandboxed game reaches only its disk
  // and its recording, which are lent to it).
  if (::mkdir(files.directory.c_str(), 0711) != 0 || ::chmod(files.directory.c_str(), 0711) != 0) {
    error = "cannot make " + files.directory.string();
    return false;
  }
  return layDisk(files, texts, "", error) && writeFile(files.tokenDigest, digest + "\n", error);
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

bool chronicleOfRecording(const std::string& recordingText, std::string& chronicle) {
  chronicle.clear();
  std::istringstream lines(recordingText);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("{program ")) return true;
    if (line.starts_with("{# chronicle ") && line.ends_with("}")) {
      return decodeBase64(std::string_view(line).substr(13, line.size() - 14), chronicle);
    }
  }
  return true;
}

bool layDiskFromRecording(const GameFiles& files, const fs::path& texts, std::string& error) {
  // The chronicle's copy comes before the first program's mark, within the first few KB.
  const std::string head = readFile(files.recording, 4 << 20);
  std::string chronicle;
  if (!chronicleOfRecording(head, chronicle)) {
    error = "the chronicle in " + files.recording.string() + " is damaged";
    return false;
  }
  return layDisk(files, texts, chronicle, error);
}

void retireGameFiles(const fs::path& state, const GameFiles& files) {
  std::error_code code;
  fs::create_directories(state / "ended", code);
  fs::rename(files.directory, state / "ended" / files.id, code);
  if (code) fs::remove_all(files.directory, code);
}

}  // namespace server

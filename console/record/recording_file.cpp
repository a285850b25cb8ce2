#include "console/record/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace console {
namespace {

constexpr std::string_view kHeaderStart = "{# The ISKARN ";
constexpr std::string_view kHeaderMiddle = " recording, begun ";
// The header is one short line: this much of a file tells whether it begins with one.
constexpr size_t kHeaderLook = 256;
// The names of a game disk's files (the chronicle above all): a recording is begun under one
// only over an earlier recording, so that a link to another disk's never makes it one.
constexpr std::string_view kDiskFileNames[] = {"ISKARN90.LOG", "ISKARN90.LCK", "IS01.TXT",
                                               "IS02.TXT"};
constexpr std::string_view kDiskFileName =
    "bears the name of a game disk's file: record into a file of its own";

std::string reason(const std::string& path, const std::string& what) {
  return "the recording " + path + " " + what;
}

std::string systemReason(const std::string& path, int error) {
  return "cannot write the recording " + path + ": " + std::strerror(error);
}

bool hasDiskFileName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return std::find(std::begin(kDiskFileNames), std::end(kDiskFileNames), name) !=
         std::end(kDiskFileNames);
}

// Opened without waiting (a FIFO with no reader would hold the program up for ever), and kept
// only when it is a regular file; then it blocks again, as writes to a file do.
int openRegular(const std::string& path, int flags, std::string& why) {
  struct stat seen {};
  if (::stat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
    why = reason(path, "is not a regular file");
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = systemReason(path, errno);
    return -1;
  }
  if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
    ::close(fd);
    why = reason(path, "is not a regular file");
    return -1;
  }
  ::fcntl(fd, F_SETFL, (::fcntl(fd, F_GETFL) & ~O_NONBLOCK));
  return fd;
}

bool readWhole(const std::filesystem::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;  // no chronicle yet: the replay starts from an empty one
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += left > 1 ? kDigits[group >> 6 & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool isRecordingHeader(std::string_view line) {
  return line.size() > kHeaderStart.size() + kHeaderMiddle.size() &&
         line.substr(0, kHeaderStart.size()) == kHeaderStart &&
         line.find(kHeaderMiddle) != std::string_view::npos && line.back() == '}' &&
         line.find('\n') == std::string_view::npos;
}

int openRecording(const std::string& path, std::string* why) {
  std::string unused;
  return openRegular(path, O_WRONLY | O_APPEND | O_CREAT, why ? *why : unused);
}

int beginRecording(const std::string& path, const std::string& header,
                   const std::filesystem::path& chronicle, std::string& why) {
  if (!isRecordingHeader(header)) {
    why = "the recording's header \"" + header + "\" is no recording's header";
    return -1;
  }
  // The copy first: whatever the recording's path turns out to be, the chronicle is read whole
  // before anything is written.
  std::string records;
  if (!readWhole(chronicle, records)) {
    why = "cannot read the chronicle " + chronicle.string() + ": " + std::strerror(errno);
    return -1;
  }
  // Not followed through a link: the command resolved the path it checked. Under a name of a
  // game disk's file, only an earlier recording is begun anew.
  const bool diskFileName = hasDiskFileName(path);
  struct stat there {};
  if (diskFileName && ::lstat(path.c_str(), &there) != 0 && errno == ENOENT) {
    why = reason(path, std::string(kDiskFileName));
    return -1;
  }
  const int fd = openRegular(path, O_RDWR | O_NOFOLLOW | (diskFileName ? 0 : O_CREAT), why);
  if (fd < 0) return -1;
  const auto refuse = [&](const std::string& what) {
    ::close(fd);
    why = reason(path, what);
    return -1;
  };
  struct stat recording {
  }, log{};
  if (::fstat(fd, &recording) == 0 && ::stat(chronicle.c_str(), &log) == 0 &&
      recording.st_dev == log.st_dev && recording.st_ino == log.st_ino) {
    return refuse("is the game disk's chronicle");
  }
  char start[kHeaderLook];
  ssize_t got;
  do got = ::pread(fd, start, sizeof start, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  const std::string_view held(start, static_cast<size_t>(got));
  if (!held.empty() && !isRecordingHeader(held.substr(0, held.find('\n')))) {
    return refuse("holds something other than a recording: it is left as it is");
  }
  // An empty file is begun anew only when it is this name's alone: one with other names (hard
  // links) may be another game disk's chronicle.
  if (held.empty() && diskFileName) return refuse(std::string(kDiskFileName));
  if (held.empty() && recording.st_nlink > 1) {
    return refuse("is an empty file with other names (hard links): record into a file of its own");
  }
  const std::string prologue = header + "\n{# chronicle " + base64(records) + "}\n";
  if (::ftruncate(fd, 0) != 0 || !writeAll(fd, prologue)) {
    const int error = errno;
    ::close(fd);
    why = systemReason(path, error);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  return fd;
}

}  // namespace console

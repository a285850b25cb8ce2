/*
 * Recovers the chronicle that a recording carries in base64 and puts it on a game disk.
 * recordedChronicle reads a bounded start of the recording, checks the header line, then looks
 * through the lines before the first program mark for the copy and decodes it strictly.
 * layDownRecordedChronicle does all that before it touches the disk, then writes the bytes to a
 * temporary file beside the chronicle and renames it into place. A failure returns false with its
 * reason in why.
 */
#include "console/record/recorded_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "console/record/recording_file.h"

namespace console {
namespace {

constexpr std::string_view kCopyStart = "{# chronicle ";
constexpr std::string_view kProgramMark = "{program ";
// The header, the copy of the largest chronicle in base64 and its braces: what is read at most.
constexpr size_t kLookedAt = 4096 + (kLargestChronicle + 2) / 3 * 4 + kCopyStart.size() + 2;

// The value of one base64 digit: 'b' gives 27, '0' gives 52. '=' gives -1, so padding where
// decodeBase64 does not expect it makes the text invalid.
int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict base64, as the recording writes it: whole groups of four, '=' only at the end.
bool decodeBase64(std::string_view text, std::string& bytes) {
  // Empty text passes and yields no bytes: the copy of an empty chronicle.
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts in the last group alone. "TWE=" has pad 1: the values 19, 22, 4 and 0 make 24
    // bits, of which the first two bytes, "Ma", are kept. In "TW=E" pad is 0, so the '=' is
    // refused as a digit.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int value = k >= 4 - static_cast<size_t>(pad) ? 0 : digitValue(text[i + k]);
      if (value < 0) return false;
      group = group << 6 | static_cast<uint32_t>(value);
    }
    bytes += static_cast<char>(group >> 16 & 255);
    if (pad < 2) bytes += static_cast<char>(group >> 8 & 255);
    if (pad < 1) bytes += static_cast<char>(group & 255);
  }
  return true;
}

bool readStart(const std::string& path, std::string& bytes, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = "cannot read the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.resize(kLookedAt);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot read the recording " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}

// The chronicle's name on the disk: the programs take the file whose name matches without regard
// to case, so the one there is replaced rather than joined by another.
std::filesystem::path chroniclePath(const std::filesystem::path& disk) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(disk, error)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "ISKARN90.LOG") return entry.path();
  }
  return disk / "ISKARN90.LOG";
}

}  // namespace

bool recordedChronicle(const std::string& path, std::string& records, std::string& why) {
  std::string bytes;
  if (!readStart(path, bytes, why)) return false;
  const std::string_view text = bytes;
  const size_t headerEnd = text.find('\n');
  if (headerEnd == std::string_view::npos || !isRecordingHeader(text.substr(0, headerEnd))) {
    why = "the file " + path + " is not a recording (it begins with no recording's header line)";
    return false;
  }
  for (size_t start = headerEnd + 1; start < text.size();) {
    const size_t end = text.find('\n', start);
    // A line with no line feed was cut short, in the file or by the kLookedAt limit, so a copy on
    // it cannot be whole.
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(start, end - start);
    if (line.rfind(kProgramMark, 0) == 0) break;
    if (line.rfind(kCopyStart, 0) == 0) {
      const std::string_view copy = line.substr(kCopyStart.size());
      if (copy.empty() || copy.back() != '}' ||
          !decodeBase64(copy.substr(0, copy.size() - 1), records)) {
        why = "the chronicle in " + path + " is damaged";
        return false;
      }
      // kLookedAt leaves 4096 bytes for the header; after a shorter one, a copy somewhat over the
      // limit still fits, hence this check.
      if (records.size() > kLargestChronicle) {
        why = "the chronicle in " + path + " is larger than 1 MiB, more than a chronicle holds";
        return false;
      }
      return true;
    }
    start = end + 1;
  }
  why = "the recording " + path + " carries no whole copy of the chronicle it began with";
  return false;
}

bool layDownRecordedChronicle(const std::string& recording, const std::filesystem::path& disk,
                              std::string& why) {
  std::string records;
  if (!recordedChronicle(recording, records, why)) return false;
  // This error goes unread: if the directory cannot be made, mkostemp fails below and gives the
  // reason.
  std::error_code error;
  std::filesystem::create_directories(disk, error);
  // In the disk's own directory, since rename cannot cross file systems. mkostemp fills in the Xs
  // in place and creates the file for its owner alone, hence the fchmod.
  std::string temporary = (disk / ".ISKARN90.LOG.XXXXXX").string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  const auto fail = [&](int code) {
    why =
        "cannot write the chronicle on the game disk " + disk.string() + ": " + std::strerror(code);
    return false;
  };
  if (fd < 0) return fail(errno);
  // Written and flushed before the rename, so that the chronicle is either the old one or whole.
  if (!writeAll(fd, records) || ::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
    // Saved before close and unlink can change errno; ENOSPC stands in when errno is zero, as a
    // write of no bytes sets none.
    const int code = errno ? errno : ENOSPC;
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(code);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), chroniclePath(disk).c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fail(code);
  }
  return true;
}

}  // namespace console

#include "console/record/resume_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/record/recording_check.h"
#include "console/record/recording_file.h"

namespace console {
namespace {

// Far above a long sitting's recording (a key is about 20 bytes); what is larger is read no
// further than this.
constexpr off_t kLargestResumed = 256LL * 1024 * 1024;

ResumeStart refused(const std::string& path, const std::string& what) {
  ResumeStart start;
  start.choice = ResumeChoice::refused;
  start.why = "the recording " + path + " " + what + ": it is not resumed";
  return start;
}

bool readAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// A later program of the sitting: the programs before it replayed their parts and left the
// descriptor where this one's begins.
ResumeStart continueReplay(const std::string& path, const std::string& fdText) {
  char* end = nullptr;
  const long fd = std::strtol(fdText.c_str(), &end, 10);
  if (*end != '\0' || fd < 0 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    ResumeStart start;
    start.choice = ResumeChoice::refused;
    start.why = std::string(kResumeFdVariable) + " names no open recording: \"" + fdText + "\"";
    return start;
  }
  ResumeStart start;
  start.recordingFd = openRecording(path, &start.why);
  if (start.recordingFd < 0) {
    start.choice = ResumeChoice::refused;
    return start;
  }
  start.choice = ResumeChoice::replay;
  start.replayFd = static_cast<int>(fd);
  return start;
}

// The sitting's first program: the file is looked over before anything is played or written.
ResumeStart beginReplay(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) return {};
  if (fd < 0) return refused(path, std::string("cannot be read: ") + std::strerror(errno));
  const auto refuse = [&](const std::string& what) {
    ::close(fd);
    return refused(path, what);
  };
  struct stat seen {};
  if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) return refuse("is not a regular file");
  if (seen.st_size > kLargestResumed) return refuse("is larger than any recording");
  std::string bytes;
  if (!readAll(fd, bytes)) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  if (bytes.empty()) {
    ::close(fd);
    return {};
  }
  const size_t headerEnd = bytes.find('\n');
  if (headerEnd == std::string::npos ||
      !isRecordingHeader(std::string_view(bytes).substr(0, headerEnd))) {
    return refuse("holds something other than a recording");
  }
  const RecordingCheck check = checkRecording(bytes);
  if (!check.damage.empty()) return refuse("is damaged: " + check.damage);

  ResumeStart start;
  start.recordingFd = openRecording(path, &start.why);
  if (start.recordingFd < 0) {
    ::close(fd);
    start.choice = ResumeChoice::refused;
    return start;
  }
  // What a crash cut short is no part of the sitting: the keys go on after the last whole one.
  if (check.kept < bytes.size() &&
      ::ftruncate(start.recordingFd, static_cast<off_t>(check.kept)) != 0) {
    const int error = errno;
    ::close(start.recordingFd);
    return refuse(std::string("cannot be cut to its last whole key: ") + std::strerror(error));
  }
  if (check.firstMarkLine == 0) {
    // No program had started: nothing to replay, the sitting begins as a new one does.
    ::close(start.recordingFd);
    ::close(fd);
    return {};
  }
  // The descriptor goes to every program of the sitting, at the first program's mark.
  if (::lseek(fd, static_cast<off_t>(check.firstMark), SEEK_SET) < 0 ||
      ::fcntl(fd, F_SETFD, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int error = errno;
    ::close(start.recordingFd);
    return refuse(std::string("cannot be read: ") + std::strerror(error));
  }
  ::setenv(kResumeFdVariable, std::to_string(fd).c_str(), 1);
  ::setenv(kResumeStateVariable, (std::to_string(check.firstMarkLine) + " recording").c_str(), 1);
  ::unsetenv(kResumeCarryVariable);
  start.choice = ResumeChoice::replay;
  start.replayFd = fd;
  return start;
}

}  // namespace

ResumeStart startResume(const std::string& path) {
  const char* asked = std::getenv(kResumeVariable);
  if (!asked || std::strcmp(asked, "1") != 0) return {};
  const char* fd = std::getenv(kResumeFdVariable);
  ResumeStart start = fd && *fd ? continueReplay(path, fd) : beginReplay(path);
  // Only a replay hands the resume on; the programs after one that records go on recording.
  if (start.choice != ResumeChoice::replay) ::unsetenv(kResumeVariable);
  return start;
}

}  // namespace console

#include "console/record/recording_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/core/program_end.h"

namespace console {
namespace {

// A block is read and worked through in about a millisecond: the viewer waits no longer.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

RecordingReader::RecordingReader(int fd, std::function<void()> betweenBlocks)
    : fd_(fd), betweenBlocks_(std::move(betweenBlocks)) {
  offset_ = ::lseek(fd_, 0, SEEK_CUR);
  // What cannot be given back (a pipe) is read a byte at a time, so nothing is read ahead.
  seekable_ = offset_ >= 0;
  if (!seekable_) offset_ = 0;
  block_.resize(seekable_ ? kBlockBytes : 1);
}

bool RecordingReader::fill() {
  betweenBlocks_();
  for (;;) {
    const ssize_t n = ::read(fd_, block_.data(), block_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
  }
}

int RecordingReader::next() {
  if (at_ == end_) {
    if (!seekable_ && ++sinceLook_ < kBlockBytes) {
      const ssize_t n = ::read(fd_, block_.data(), 1);
      if (n != 1) return -1;
      at_ = 0;
      end_ = 1;
    } else {
      sinceLook_ = 0;
      if (!fill()) return -1;
    }
  }
  const unsigned char byte = block_[at_++];
  ++offset_;
  if (byte == '\n') {
    lineLength_ = 0;
  } else if (++lineLength_ > kLongestRecordingLine) {
    throw ProgramEnd{
        ProgramEnd::Kind::scriptError,
        "replay: the recording has a line longer than " + std::to_string(kLongestRecordingLine) +
            " bytes (2 MiB), the most a recording may hold, at byte " + std::to_string(offset_),
        ""};
  }
  return byte;
}

void RecordingReader::handOn() {
  if (at_ == end_) return;
  ::lseek(fd_, -static_cast<off_t>(end_ - at_), SEEK_CUR);
  at_ = end_;
}

}  // namespace console

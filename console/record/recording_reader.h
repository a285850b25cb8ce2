// The recording a replay reads, on a descriptor each program of the replay inherits: read in
// blocks, and handed on at a hand-over from exactly where this program stopped (the file's offset
// goes back over what was read ahead); a line longer than any recording holds ends the replay
// with a message; and between blocks the viewer is looked at, so that however much a program
// reads without waiting (keys of one moment, comments, dumps) Esc and Space are seen at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace console {

// The longest line a recording may hold: far above any sitting's (a key is about 20 bytes, the
// chronicle's copy under 2 KB, the largest chronicle a replay takes under 1.4 MB in base64).
constexpr size_t kLongestRecordingLine = 2 * 1024 * 1024;

class RecordingReader {
 public:
  // `betweenBlocks` is called before each block is read (it may end the program by throwing).
  RecordingReader(int fd, std::function<void()> betweenBlocks);
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // The next byte, or -1 at the end (or when the recording cannot be read further).
  int next();
  // The program hands over: what it read ahead goes back to the file for the next program.
  void handOn();

 private:
  bool fill();

  int fd_;
  std::function<void()> betweenBlocks_;
  bool seekable_;
  std::vector<unsigned char> block_;
  size_t at_ = 0;
  size_t end_ = 0;
  int64_t offset_ = 0;  // of the next byte, in the file
  size_t lineLength_ = 0;
  size_t sinceLook_ = 0;  // bytes since the last look, when the file is read a byte at a time
};

}  // namespace console

// The messages between a program's window console and the window host, over the socket the
// programs inherit across every hand-over: their kinds, their bytes, and a reader for each
// direction. Pure: no sockets, no SDL, no curses. A message is its kind (one byte), the length of
// its payload (two bytes, little-endian) and the payload; a reader takes the bytes in pieces of
// any size and stops for good at the first malformed message, naming what was wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace console::window {

// Raised whenever a message changes its layout. The first two payload bytes of hello and welcome
// are the version in every version, so a mismatch is always recognised and reported.
inline constexpr uint16_t kProtocolVersion = 1;

// The environment variable that gives the programs the number of their end of the socket.
inline constexpr char kSocketVariable[] = "ISKARN_WINDOW_FD";

enum class MessageKind : uint8_t {
  // program → host
  hello = 1,    // a program has started: the version it speaks
  present = 2,  // the cursor and a band of whole rows of the cell store
  // host → program
  welcome = 65,      // the answer to hello: the version the host speaks
  key = 66,          // one key text, as pollKey returns it
  windowState = 67,  // the window's size in pixels and whether it has the keyboard focus
};

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kRowBytes = kCols * 2;
inline constexpr int kCellBytes = kRows * kRowBytes;
inline constexpr size_t kHeaderBytes = 3;
inline constexpr size_t kPresentFixedBytes = 5;
inline constexpr size_t kMaxPayloadBytes = kPresentFixedBytes + kCellBytes;
inline constexpr size_t kMaxMessageBytes = kHeaderBytes + kMaxPayloadBytes;

using Cells = std::array<uint8_t, kCellBytes>;

struct Hello {
  uint16_t version = kProtocolVersion;
  bool operator==(const Hello&) const = default;
};

// Rows firstRow .. firstRow + rowCount - 1 of the cell store (all 25 when the picture is new),
// and the cursor. rows holds rowCount * 160 bytes; a present without rows moves only the cursor.
struct Present {
  uint8_t cursorRow = 1;  // 1-25
  uint8_t cursorCol = 1;  // 1-80
  bool cursorShown = false;
  uint8_t firstRow = 1;  // 1-25
  std::vector<uint8_t> rows;
  bool operator==(const Present&) const = default;
};

struct Welcome {
  uint16_t version = kProtocolVersion;
  bool operator==(const Welcome&) const = default;
};

// One character, or code 0 followed by a scan code.
struct KeyPress {
  std::string text;
  bool operator==(const KeyPress&) const = default;
};

struct WindowState {
  uint16_t width = 0;  // pixels of the window's drawable area
  uint16_t height = 0;
  bool focused = false;
  bool operator==(const WindowState&) const = default;
};

using ProgramMessage = std::variant<Hello, Present>;
using HostMessage = std::variant<Welcome, KeyPress, WindowState>;

std::vector<uint8_t> encode(const ProgramMessage& message);
std::vector<uint8_t> encode(const HostMessage& message);

// The present of rows firstRow..lastRow (1-based, inclusive) of `cells`; with firstRow > lastRow
// it carries only the cursor.
Present presentOf(const Cells& cells, int firstRow, int lastRow, int cursorRow, int cursorCol,
                  bool cursorShown);
// Writes the rows of a present into `cells`.
void apply(const Present& present, Cells& cells);

// Splits bytes into whole messages of one direction.
template <typename Message>
class MessageReader {
 public:
  void feed(const uint8_t* data, size_t size);
  // The oldest whole message not yet taken; nullopt when more bytes are needed or the reader
  // has failed.
  std::optional<Message> next();
  bool failed() const { return !error_.empty(); }
  // What was wrong with the first malformed message ("" while none was met).
  const std::string& error() const { return error_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;  // bytes of buffer_ already taken
  std::string error_;
};

using ProgramMessageReader = MessageReader<ProgramMessage>;  // what the host reads
using HostMessageReader = MessageReader<HostMessage>;        // what a program reads

extern template class MessageReader<ProgramMessage>;
extern template class MessageReader<HostMessage>;

}  // namespace console::window

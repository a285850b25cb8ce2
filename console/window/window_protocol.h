// The messages between a program's window console and its host (the window host, or the server
// that relays them to a page), over the socket the programs inherit across every hand-over: their
// kinds, their bytes, and a reader for each direction. Pure: no sockets, no SDL, no curses. A
// message is its kind (one byte), the length of its payload (two bytes, little-endian) and the
// payload; a reader takes the bytes in pieces of any size and stops for good at the first
// malformed message, naming what was wrong.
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
inline constexpr uint16_t kProtocolVersion = 2;

// The environment variable that gives the programs the number of their end of the socket.
inline constexpr char kSocketVariable[] = "ISKARN_WINDOW_FD";

enum class MessageKind : uint8_t {
  // program → host
  hello = 1,      // a program has started: the version it speaks and its name
  present = 2,    // the cursor and the cells that changed, as runs
  sound = 3,      // tones and silences to play one after another
  soundStop = 4,  // silence at once, the queued sound dropped
  // host → program
  welcome = 65,      // the answer to hello: the version the host speaks
  key = 66,          // one key text, as pollKey returns it
  windowState = 67,  // the window's size in pixels and whether it has the keyboard focus
  clockHold = 68,    // the program's clock stands still (the player is away) or goes on
};

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kScreenCells = kRows * kCols;
inline constexpr int kRowBytes = kCols * 2;
inline constexpr int kCellBytes = kRows * kRowBytes;
inline constexpr size_t kHeaderBytes = 3;
inline constexpr size_t kPresentFixedBytes = 3;  // cursor row, column, shown
inline constexpr size_t kRunHeaderBytes = 4;     // start cell, cell count
inline constexpr size_t kSoundEntryBytes = 6;    // frequency, samples
inline constexpr size_t kMaxNameBytes = 32;
// The longest payload is a present of the whole screen in one run; a present of more bytes than
// that is never needed (changesBetween is never longer) and is refused.
inline constexpr size_t kMaxPayloadBytes = kPresentFixedBytes + kRunHeaderBytes + kCellBytes;
inline constexpr size_t kMaxMessageBytes = kHeaderBytes + kMaxPayloadBytes;

using Cells = std::array<uint8_t, kCellBytes>;

// The program's name is printable ASCII ("ISKARN01"); a hello of another version is read for its
// version alone, whatever follows it.
struct Hello {
  uint16_t version = kProtocolVersion;
  std::string program;
  bool operator==(const Hello&) const = default;
};

// Cells start .. start + count - 1 (0-based, row-major: (row - 1) * 80 + column - 1) of the
// cell store; `cells` holds count pairs of character and attribute.
struct CellRun {
  uint16_t start = 0;
  std::vector<uint8_t> cells;
  bool operator==(const CellRun&) const = default;
};

// The cursor and the runs of cells that changed, in order and not overlapping; a present without
// runs moves only the cursor.
struct Present {
  uint8_t cursorRow = 1;  // 1-25
  uint8_t cursorCol = 1;  // 1-80
  bool cursorShown = false;
  std::vector<CellRun> runs;
  bool operator==(const Present&) const = default;
};

// One entry as the page's audio plays it: a square wave of `frequency` Hz (0: silence) for
// `samples` samples at 44100 a second.
struct SoundEntry {
  uint16_t frequency = 0;
  uint32_t samples = 0;
  bool operator==(const SoundEntry&) const = default;
};

// Entries to play after those already queued, at least one.
struct Sound {
  std::vector<SoundEntry> entries;
  bool operator==(const Sound&) const = default;
};

struct SoundStop {
  bool operator==(const SoundStop&) const = default;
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

// While held, the program's clock stands still: its waits do not run down. Released, the clock
// goes on from where it stood.
struct ClockHold {
  bool held = false;
  bool operator==(const ClockHold&) const = default;
};

using ProgramMessage = std::variant<Hello, Present, Sound, SoundStop>;
using HostMessage = std::variant<Welcome, KeyPress, WindowState, ClockHold>;

std::vector<uint8_t> encode(const ProgramMessage& message);
std::vector<uint8_t> encode(const HostMessage& message);

// The whole of `cells` as one run: the first present of a program, or the screen a watcher
// who joins late is shown.
Present wholeScreen(const Cells& cells, int cursorRow, int cursorCol, bool cursorShown);
// The cells that differ between `before` and `after`, as runs; runs parted by a gap of at most
// two cells are joined across it (a run's header costs as much as two cells).
Present changesBetween(const Cells& before, const Cells& after, int cursorRow, int cursorCol,
                       bool cursorShown);
// Writes the runs of a present into `cells` (a run reaching past the last cell is cut there).
void apply(const Present& present, Cells& cells);
// The bytes a message takes on the wire.
size_t encodedSize(const Present& present);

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

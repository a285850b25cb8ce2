/*
 * Turns typed messages into framed bytes and reads such bytes back. On the way out the variant's
 * alternative selects its payloadOf overload and its kind, and frame puts the header before the
 * payload. On the way in MessageReader gathers pieces, waits for a whole message and hands its
 * payload to the decodePayload of its direction, which checks sizes and ranges before building a
 * value. The encoders check nothing, so a layout changed in payloadOf has to change in its decoder
 * too. Beside them, changesBetween and apply are a pair: the runs one builds from two screens turn
 * the first into the second.
 */
#include "console/window/window_protocol.h"

#include <algorithm>
#include <type_traits>

namespace console::window {
namespace {

void putU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, and putU16 puts the low byte first, so all four bytes go out in little-endian
// order.
void putU32(std::vector<uint8_t>& out, uint32_t value) {
  putU16(out, static_cast<uint16_t>(value & 0xFFFF));
  putU16(out, static_cast<uint16_t>(value >> 16));
}

// Reads two bytes without a check; callers compare the size first. Bytes D0 07 give 0xD0 + 0x700 =
// 2000.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t getU32(const uint8_t* p) {
  // The upper half is widened to 32 unsigned bits before the shift, since a uint16_t would promote
  // to a signed int that a large value could overflow.
  return static_cast<uint32_t>(getU16(p)) | (static_cast<uint32_t>(getU16(p + 2)) << 16);
}

// The payload has to stay within kMaxPayloadBytes (3 + 4 + 4000 = 4007), the most a reader
// accepts; the length field itself has 16 bits.
std::vector<uint8_t> frame(MessageKind kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + payload.size());
  out.push_back(static_cast<uint8_t>(kind));
  putU16(out, static_cast<uint16_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> payloadOf(const Hello& hello) {
  std::vector<uint8_t> out;
  putU16(out, hello.version);
  // The name carries no length of its own: it runs to the end of the payload, so nothing can
  // follow it in this layout.
  out.insert(out.end(), hello.program.begin(), hello.program.end());
  return out;
}

std::vector<uint8_t> payloadOf(const Present& present) {
  std::vector<uint8_t> out;
  // encodedSize counts the header too, which frame adds later, so it is taken off here.
  out.reserve(encodedSize(present) - kHeaderBytes);
  out.push_back(present.cursorRow);
  out.push_back(present.cursorCol);
  out.push_back(present.cursorShown ? 1 : 0);
  for (const CellRun& run : present.runs) {
    putU16(out, run.start);
    // The wire counts cells, not bytes: a run holding 8 bytes is written as 4 cells.
    putU16(out, static_cast<uint16_t>(run.cells.size() / 2));
    out.insert(out.end(), run.cells.begin(), run.cells.end());
  }
  return out;
}

std::vector<uint8_t> payloadOf(const Sound& sound) {
  std::vector<uint8_t> out;
  out.reserve(sound.entries.size() * kSoundEntryBytes);
  for (const SoundEntry& entry : sound.entries) {
    putU16(out, entry.frequency);
    putU32(out, entry.samples);
  }
  return out;
}

std::vector<uint8_t> payloadOf(const SoundStop&) { return {}; }

std::vector<uint8_t> payloadOf(const Welcome& welcome) {
  std::vector<uint8_t> out;
  putU16(out, welcome.version);
  return out;
}

std::vector<uint8_t> payloadOf(const KeyPress& key) {
  // Copied by iterators, so the leading NUL of a two-byte key text survives.
  return std::vector<uint8_t>(key.text.begin(), key.text.end());
}

std::vector<uint8_t> payloadOf(const WindowState& state) {
  std::vector<uint8_t> out;
  putU16(out, state.width);
  putU16(out, state.height);
  out.push_back(state.focused ? 1 : 0);
  return out;
}

std::vector<uint8_t> payloadOf(const ClockHold& hold) {
  return {hold.held ? uint8_t{1} : uint8_t{0}};
}

// Ties each message type to its kind byte on the wire. A new alternative of either variant needs a
// line here, a payloadOf overload and a case in decodePayload.
template <typename T>
constexpr MessageKind kindOf() {
  if constexpr (std::is_same_v<T, Hello>) return MessageKind::hello;
  if constexpr (std::is_same_v<T, Present>) return MessageKind::present;
  if constexpr (std::is_same_v<T, Sound>) return MessageKind::sound;
  if constexpr (std::is_same_v<T, SoundStop>) return MessageKind::soundStop;
  if constexpr (std::is_same_v<T, Welcome>) return MessageKind::welcome;
  if constexpr (std::is_same_v<T, KeyPress>) return MessageKind::key;
  if constexpr (std::is_same_v<T, WindowState>) return MessageKind::windowState;
  if constexpr (std::is_same_v<T, ClockHold>) return MessageKind::clockHold;
}

template <typename Variant>
std::vector<uint8_t> encodeVariant(const Variant& message) {
  return std::visit(
      [](const auto& m) { return frame(kindOf<std::decay_t<decltype(m)>>(), payloadOf(m)); },
      message);
}

// A decoded payload, or the reason it is malformed.
template <typename Message>
struct Decoded {
  std::optional<Message> message;
  // Must not be empty when there is no message, because MessageReader recognises failure by a
  // non-empty error.
  std::string error;
};

template <typename Message>
Decoded<Message> malformed(std::string what) {
  return {std::nullopt, std::move(what)};
}

// Other values are refused rather than read as true, so an accepted flag encodes back to the same
// byte.
bool isFlag(uint8_t byte) { return byte == 0 || byte == 1; }

Decoded<ProgramMessage> decodeHello(const uint8_t* p, size_t size) {
  if (size < 2) return malformed<ProgramMessage>("hello of " + std::to_string(size) + " bytes");
  Hello hello{getU16(p), ""};
  // Returned before the name is looked at, with the program left empty: another version may lay
  // out the rest differently, and the caller can still see which version was sent.
  if (hello.version != kProtocolVersion) return {std::move(hello), ""};
  if (size - 2 > kMaxNameBytes) return malformed<ProgramMessage>("hello with too long a name");
  for (size_t at = 2; at < size; ++at) {
    if (p[at] < 0x20 || p[at] > 0x7E) {
      return malformed<ProgramMessage>("hello whose name is not printable");
    }
  }
  hello.program.assign(reinterpret_cast<const char*>(p + 2), size - 2);
  return {std::move(hello), ""};
}

// Walks the runs with `at` as the next unread byte, and checks each one completely before copying
// its cells.
Decoded<ProgramMessage> decodePresent(const uint8_t* p, size_t size) {
  if (size < kPresentFixedBytes) return malformed<ProgramMessage>("present too short");
  Present present;
  present.cursorRow = p[0];
  present.cursorCol = p[1];
  if (present.cursorRow < 1 || present.cursorRow > kRows || present.cursorCol < 1 ||
      present.cursorCol > kCols) {
    return malformed<ProgramMessage>("present with the cursor off the screen");
  }
  if (!isFlag(p[2])) return malformed<ProgramMessage>("present with a bad cursor flag");
  present.cursorShown = p[2] == 1;
  size_t at = kPresentFixedBytes;
  size_t reached = 0;  // the first cell after the last run
  while (at < size) {
    // `at` is below `size` here, so the subtraction cannot wrap.
    if (size - at < kRunHeaderBytes) return malformed<ProgramMessage>("present with a cut run");
    const size_t start = getU16(p + at);
    const size_t count = getU16(p + at + 2);
    at += kRunHeaderBytes;
    if (count == 0) return malformed<ProgramMessage>("present with an empty run");
    // Both values are widened to size_t, so the sum cannot wrap. Start 1990 with 10 cells ends at
    // 2000 and passes; with 11 it is refused.
    if (start + count > kScreenCells) {
      return malformed<ProgramMessage>("present with a run off the screen");
    }
    // A run may begin exactly where the last one ended; only a start before that point is refused.
    if (start < reached) {
      return malformed<ProgramMessage>("present whose runs are out of order or overlap");
    }
    if (size - at < count * 2) return malformed<ProgramMessage>("present with a cut run");
    present.runs.push_back(
        {static_cast<uint16_t>(start), std::vector<uint8_t>(p + at, p + at + count * 2)});
    at += count * 2;
    reached = start + count;
  }
  return {std::move(present), ""};
}

Decoded<ProgramMessage> decodeSound(const uint8_t* p, size_t size) {
  // An empty list is refused, and so is a size that leaves part of an entry, which keeps the
  // six-byte reads below inside the payload.
  if (size == 0 || size % kSoundEntryBytes != 0) {
    return malformed<ProgramMessage>("sound of " + std::to_string(size) + " bytes");
  }
  Sound sound;
  for (size_t at = 0; at < size; at += kSoundEntryBytes) {
    sound.entries.push_back({getU16(p + at), getU32(p + at + 2)});
  }
  return {std::move(sound), ""};
}

// The unnamed pointer only selects the overload for the direction. A kind belonging to the other
// direction falls to the default and is refused like an unknown one.
Decoded<ProgramMessage> decodePayload(uint8_t kind, const uint8_t* p, size_t size,
                                      ProgramMessage*) {
  switch (static_cast<MessageKind>(kind)) {
    case MessageKind::hello:
      return decodeHello(p, size);
    case MessageKind::present:
      return decodePresent(p, size);
    case MessageKind::sound:
      return decodeSound(p, size);
    case MessageKind::soundStop:
      if (size != 0) return malformed<ProgramMessage>("sound stop with a payload");
      return {SoundStop{}, ""};
    default:
      return malformed<ProgramMessage>("unknown kind " + std::to_string(kind) + " from a program");
  }
}

Decoded<HostMessage> decodePayload(uint8_t kind, const uint8_t* p, size_t size, HostMessage*) {
  switch (static_cast<MessageKind>(kind)) {
    case MessageKind::welcome:
      if (size != 2) return malformed<HostMessage>("welcome of " + std::to_string(size) + " bytes");
      return {Welcome{getU16(p)}, ""};
    case MessageKind::key:
      // A lone zero byte is no key, because zero only introduces a scan code.
      if (size == 1 && p[0] != 0) return {KeyPress{std::string(1, static_cast<char>(p[0]))}, ""};
      if (size == 2 && p[0] == 0 && p[1] != 0) {
        return {KeyPress{std::string(reinterpret_cast<const char*>(p), 2)}, ""};
      }
      return malformed<HostMessage>("a key that is no key text");
    case MessageKind::windowState:
      if (size != 5 || !isFlag(p[4])) return malformed<HostMessage>("malformed window state");
      return {WindowState{getU16(p), getU16(p + 2), p[4] == 1}, ""};
    case MessageKind::clockHold:
      if (size != 1 || !isFlag(p[0])) return malformed<HostMessage>("malformed clock hold");
      return {ClockHold{p[0] == 1}, ""};
    default:
      return malformed<HostMessage>("unknown kind " + std::to_string(kind) + " from the host");
  }
}

// Narrows the position without a check: the row must be 1 to 25 and the column 1 to 80, or the
// receiving decoder refuses the present.
Present cursorOnly(int cursorRow, int cursorCol, bool cursorShown) {
  Present present;
  present.cursorRow = static_cast<uint8_t>(cursorRow);
  present.cursorCol = static_cast<uint8_t>(cursorCol);
  present.cursorShown = cursorShown;
  return present;
}

bool cellDiffers(const Cells& before, const Cells& after, int cell) {
  return before[2 * cell] != after[2 * cell] || before[2 * cell + 1] != after[2 * cell + 1];
}

// A gap this long or shorter costs no more carried over than a run header of its own.
constexpr int kLongestJoinedGap = static_cast<int>(kRunHeaderBytes / 2);

}  // namespace

std::vector<uint8_t> encode(const ProgramMessage& message) { return encodeVariant(message); }
std::vector<uint8_t> encode(const HostMessage& message) { return encodeVariant(message); }

Present wholeScreen(const Cells& cells, int cursorRow, int cursorCol, bool cursorShown) {
  Present present = cursorOnly(cursorRow, cursorCol, cursorShown);
  present.runs.push_back({0, std::vector<uint8_t>(cells.begin(), cells.end())});
  return present;
}

// With cells 10 and 13 changed, the gap is two cells, so one run covers 10 to 13 in 4 + 8 = 12
// bytes, as many as two runs of 6. With 10 and 14 changed the gap is three and two runs result.
// Each separate run thus skips at least 6 bytes for a 4-byte header, which keeps the result no
// longer than a whole screen.
Present changesBetween(const Cells& before, const Cells& after, int cursorRow, int cursorCol,
                       bool cursorShown) {
  Present present = cursorOnly(cursorRow, cursorCol, cursorShown);
  int cell = 0;
  while (cell < kScreenCells) {
    if (!cellDiffers(before, after, cell)) {
      ++cell;
      continue;
    }
    const int start = cell;
    int end = cell + 1;  // one past the last changed cell of the run
    // The gap is measured from `end`, which moves on with each changed cell found, so a run can
    // grow through many short gaps. Unchanged cells after the last change stay out of it.
    for (int next = end; next < kScreenCells && next - end <= kLongestJoinedGap; ++next) {
      if (cellDiffers(before, after, next)) end = next + 1;
    }
    present.runs.push_back(
        {static_cast<uint16_t>(start),
         std::vector<uint8_t>(after.begin() + 2 * start, after.begin() + 2 * end)});
    cell = end;
  }
  return present;
}

void apply(const Present& present, Cells& cells) {
  for (const CellRun& run : present.runs) {
    // Clamping the offset first keeps the subtraction on the next line from wrapping. An odd last
    // byte is dropped, so a character is not written without its attribute. A run at cell 1999 has
    // offset 3998 and room for one cell.
    const size_t offset = std::min<size_t>(size_t{2} * run.start, cells.size());
    const size_t size = std::min(run.cells.size() & ~size_t{1}, cells.size() - offset);
    std::copy_n(run.cells.begin(), size, cells.begin() + static_cast<std::ptrdiff_t>(offset));
  }
}

size_t encodedSize(const Present& present) {
  // A present that only moves the cursor takes 3 + 3 = 6 bytes.
  size_t size = kHeaderBytes + kPresentFixedBytes;
  for (const CellRun& run : present.runs) size += kRunHeaderBytes + run.cells.size();
  return size;
}

// Drops the taken bytes before adding new ones: at no cost when all are taken, otherwise only once
// more than a whole message's worth lies in front, so that the rest is not moved at every call.
// After a failure new bytes are ignored.
template <typename Message>
void MessageReader<Message>::feed(const uint8_t* data, size_t size) {
  if (failed() || size == 0) return;
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > kMaxMessageBytes) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

// Takes one message per call, so callers repeat it until it yields nothing. An incomplete message
// leaves the reader unchanged and is looked at again after the next feed.
template <typename Message>
std::optional<Message> MessageReader<Message>::next() {
  if (failed()) return std::nullopt;
  const size_t available = buffer_.size() - start_;
  if (available < kHeaderBytes) return std::nullopt;
  const uint8_t* header = buffer_.data() + start_;
  const size_t length = getU16(header + 1);
  // Checked before waiting for the payload, so an oversized length fails as soon as its header is
  // there.
  if (length > kMaxPayloadBytes) {
    error_ = "a message of " + std::to_string(length) + " bytes";
    return std::nullopt;
  }
  if (available < kHeaderBytes + length) return std::nullopt;
  Decoded<Message> decoded =
      decodePayload(header[0], header + kHeaderBytes, length, static_cast<Message*>(nullptr));
  if (!decoded.message) {
    error_ = decoded.error;
    return std::nullopt;
  }
  // Moved on only after a successful decode; the decoded message holds its own copies, so later
  // changes to the buffer do not touch it.
  start_ += kHeaderBytes + length;
  return decoded.message;
}

// The member templates are defined only in this source and the header declares these two instances
// extern, so a reader of another message type would need its own line here.
template class MessageReader<ProgramMessage>;
template class MessageReader<HostMessage>;

}  // namespace console::window

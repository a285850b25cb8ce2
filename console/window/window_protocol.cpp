/*
 * Turns messages into framed bytes and back again. Encoding picks a payload by the message's type
 * and puts a kind byte and a 16-bit length, low byte first, in front of it. Decoding collects
 * bytes through feed(), in pieces of any size, and next() cuts off one complete message at a time,
 * checking its payload before handing it out. The first malformed message stores an error that
 * stops the reader for good. Bands of rows, counted from 1, are copied out of a cell array by
 * presentOf() and into one by apply().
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

// Reads two bytes without a check, so callers must know they are there. It assembles them singly,
// so `p` needs no alignment.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The length field has 16 bits, so a payload must stay within 65535 bytes; a present of the whole
// screen has 4005.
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
  return out;
}

std::vector<uint8_t> payloadOf(const Present& present) {
  std::vector<uint8_t> out;
  out.reserve(kPresentFixedBytes + present.rows.size());
  out.push_back(present.cursorRow);
  out.push_back(present.cursorCol);
  out.push_back(present.cursorShown ? 1 : 0);
  out.push_back(present.firstRow);
  // The count is derived from the bytes, so `rows` must hold whole rows: 320 bytes give 2, and a
  // message that only moves the cursor gives 0.
  out.push_back(static_cast<uint8_t>(present.rows.size() / kRowBytes));
  out.insert(out.end(), present.rows.begin(), present.rows.end());
  return out;
}

std::vector<uint8_t> payloadOf(const Welcome& welcome) {
  std::vector<uint8_t> out;
  putU16(out, welcome.version);
  return out;
}

// Copies by length, so the leading zero of a two-character key survives. The text is not checked
// here; the reader at the other end refuses what is no key.
std::vector<uint8_t> payloadOf(const KeyPress& key) {
  return std::vector<uint8_t>(key.text.begin(), key.text.end());
}

std::vector<uint8_t> payloadOf(const WindowState& state) {
  std::vector<uint8_t> out;
  putU16(out, state.width);
  putU16(out, state.height);
  out.push_back(state.focused ? 1 : 0);
  return out;
}

// A new message type needs a branch here and a payloadOf() overload.
template <typename T>
constexpr MessageKind kindOf() {
  if constexpr (std::is_same_v<T, Hello>) return MessageKind::hello;
  if constexpr (std::is_same_v<T, Present>) return MessageKind::present;
  if constexpr (std::is_same_v<T, Welcome>) return MessageKind::welcome;
  if constexpr (std::is_same_v<T, KeyPress>) return MessageKind::key;
  if constexpr (std::is_same_v<T, WindowState>) return MessageKind::windowState;
}

// The lambda is instantiated for each type in the variant, and overload resolution finds its
// payloadOf(). decay_t strips the const reference, without which no comparison in kindOf() would
// match.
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
  // Empty when `message` holds a value; otherwise next() keeps it as the reader's error.
  std::string error;
};

template <typename Message>
Decoded<Message> malformed(std::string what) {
  return {std::nullopt, std::move(what)};
}

bool isFlag(uint8_t byte) { return byte == 0 || byte == 1; }

// The last parameter is a null pointer that only selects the overload, as the return type cannot.
// Each direction has its own overload, so a kind meant for the other direction falls to the
// default and is refused.
Decoded<ProgramMessage> decodePayload(uint8_t kind, const uint8_t* p, size_t size,
                                      ProgramMessage*) {
  switch (static_cast<MessageKind>(kind)) {
    case MessageKind::hello:
      // The size comes first, because getU16() would otherwise read past a short payload.
      if (size != 2)
        return malformed<ProgramMessage>("hello of " + std::to_string(size) + " bytes");
      return {Hello{getU16(p)}, ""};
    case MessageKind::present: {
      if (size < kPresentFixedBytes) return malformed<ProgramMessage>("present too short");
      Present present;
      present.cursorRow = p[0];
      present.cursorCol = p[1];
      const size_t rowCount = p[4];
      // Checked even when the cursor is hidden, so a decoded Present always has a position on the
      // screen.
      if (present.cursorRow < 1 || present.cursorRow > kRows || present.cursorCol < 1 ||
          present.cursorCol > kCols) {
        return malformed<ProgramMessage>("present with the cursor off the screen");
      }
      if (!isFlag(p[2])) return malformed<ProgramMessage>("present with a bad cursor flag");
      present.cursorShown = p[2] == 1;
      present.firstRow = p[3];
      // Checked even when no rows follow. Row 25 with one row gives 26 and passes; with two it
      // gives 27 and is refused.
      if (present.firstRow < 1 || present.firstRow > kRows ||
          present.firstRow + rowCount > kRows + 1) {
        return malformed<ProgramMessage>("present of rows off the screen");
      }
      // Count and length must agree exactly: two rows need 5 + 320 = 325 bytes. With the range
      // check above, this keeps the rows within a full screen's cells when they are applied.
      if (size != kPresentFixedBytes + rowCount * kRowBytes) {
        return malformed<ProgramMessage>("present whose length does not match its rows");
      }
      present.rows.assign(p + kPresentFixedBytes, p + size);
      return {std::move(present), ""};
    }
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
      // A key is one nonzero byte, or a zero followed by a nonzero byte. The length given to the
      // string keeps that zero.
      if (size == 1 && p[0] != 0) return {KeyPress{std::string(1, static_cast<char>(p[0]))}, ""};
      if (size == 2 && p[0] == 0 && p[1] != 0) {
        return {KeyPress{std::string(reinterpret_cast<const char*>(p), 2)}, ""};
      }
      return malformed<HostMessage>("a key that is no key text");
    case MessageKind::windowState:
      // The size test stands first so that p[4] is read only when it exists.
      if (size != 5 || !isFlag(p[4])) return malformed<HostMessage>("malformed window state");
      return {WindowState{getU16(p), getU16(p + 2), p[4] == 1}, ""};
    default:
      return malformed<HostMessage>("unknown kind " + std::to_string(kind) + " from the host");
  }
}

}  // namespace

std::vector<uint8_t> encode(const ProgramMessage& message) { return encodeVariant(message); }
std::vector<uint8_t> encode(const HostMessage& message) { return encodeVariant(message); }

// Row and cursor numbers are narrowed to bytes unchecked, so the caller must pass positions on the
// screen.
Present presentOf(const Cells& cells, int firstRow, int lastRow, int cursorRow, int cursorCol,
                  bool cursorShown) {
  Present present;
  present.cursorRow = static_cast<uint8_t>(cursorRow);
  present.cursorCol = static_cast<uint8_t>(cursorCol);
  present.cursorShown = cursorShown;
  // A first row past the last means no rows: `rows` stays empty and firstRow keeps its initial
  // value. Otherwise rows 3 to 4 copy bytes 320 up to, but not including, 640.
  if (firstRow <= lastRow) {
    present.firstRow = static_cast<uint8_t>(firstRow);
    present.rows.assign(cells.begin() + (firstRow - 1) * kRowBytes,
                        cells.begin() + lastRow * kRowBytes);
  }
  return present;
}

void apply(const Present& present, Cells& cells) {
  const size_t offset = static_cast<size_t>(present.firstRow - 1) * kRowBytes;
  // The inner min keeps the unsigned subtraction from wrapping when the offset lies past the end.
  // Two rows starting at row 25 would be cut to the 160 bytes that remain.
  const size_t size = std::min(present.rows.size(), cells.size() - std::min(offset, cells.size()));
  std::copy_n(present.rows.begin(), size, cells.begin() + static_cast<std::ptrdiff_t>(offset));
}

template <typename Message>
void MessageReader<Message>::feed(const uint8_t* data, size_t size) {
  if (failed() || size == 0) return;
  // With everything consumed, clearing moves no bytes. Otherwise the consumed front is erased only
  // once it exceeds a full message, so the remainder is not shifted on each feed.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > kMaxMessageBytes) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

// An empty result means either an unfinished message or a failure, and failed() tells which. Call
// it until it is empty, since one feed can complete several messages.
template <typename Message>
std::optional<Message> MessageReader<Message>::next() {
  if (failed()) return std::nullopt;
  const size_t available = buffer_.size() - start_;
  if (available < kHeaderBytes) return std::nullopt;
  const uint8_t* header = buffer_.data() + start_;
  const size_t length = getU16(header + 1);
  // Judged from the header alone; otherwise a length of 65535 would keep the reader waiting for
  // bytes that may never come.
  if (length > kMaxPayloadBytes) {
    error_ = "a message of " + std::to_string(length) + " bytes";
    return std::nullopt;
  }
  // start_ stays put, so the next call reads the same header again with more bytes behind it.
  if (available < kHeaderBytes + length) return std::nullopt;
  Decoded<Message> decoded =
      decodePayload(header[0], header + kHeaderBytes, length, static_cast<Message*>(nullptr));
  if (!decoded.message) {
    error_ = decoded.error;
    return std::nullopt;
  }
  // The decoded message holds its own copies of rows and text, so its bytes may now be given up to
  // a later feed().
  start_ += kHeaderBytes + length;
  return decoded.message;
}

// The member functions are defined in this source file, so the two readers that others link
// against are instantiated here.
template class MessageReader<ProgramMessage>;
template class MessageReader<HostMessage>;

}  // namespace console::window

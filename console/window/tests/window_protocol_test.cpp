// The window protocol: the bytes of each message, round trips in pieces of any size, and the
// malformed messages a reader refuses.
#include "console/window/window_protocol.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace console::window {
namespace {

using Bytes = std::vector<uint8_t>;

// Stops at the first empty result, which means either that more bytes are needed or that the
// reader failed; callers check failed() for themselves. Message cannot be deduced from the reader,
// so it is named in each call.
template <typename Message, typename Reader>
std::vector<Message> readAll(Reader& reader) {
  std::vector<Message> out;
  while (std::optional<Message> m = reader.next()) out.push_back(*m);
  return out;
}

// Byte values count up and wrap at 256. A row is 160 bytes, so neighbouring rows start with
// different values and a band copied from the wrong row shows: row 1 starts with 0, row 2 with
// 160, row 3 with 64.
Cells numberedCells() {
  Cells cells;
  std::iota(cells.begin(), cells.end(), uint8_t{0});
  return cells;
}

TEST(WindowProtocol, MessagesHaveTheirDocumentedBytes) {
  struct Case {
    const char* name;
    Bytes encoded;
    Bytes expected;
  };
  // Numbers travel low byte first: 1440 is 0x05A0 and becomes A0 05. The versions have two
  // different bytes so that a swap would show. "\0H" needs its explicit length, or the string
  // would end at the zero. First row 2 with last row 1 asks for no rows, giving first row 1 and
  // count 0.
  const Case cases[] = {
      {"hello", encode(ProgramMessage(Hello{0x0201})), {1, 2, 0, 1, 2}},
      {"welcome", encode(HostMessage(Welcome{0x0102})), {65, 2, 0, 2, 1}},
      {"one-character key", encode(HostMessage(KeyPress{"\r"})), {66, 1, 0, 13}},
      {"two-character key",
       encode(HostMessage(KeyPress{std::string("\0H", 2)})),
       {66, 2, 0, 0, 72}},
      {"window state",
       encode(HostMessage(WindowState{1440, 1080, true})),
       {67, 5, 0, 0xA0, 0x05, 0x38, 0x04, 1}},
      {"cursor-only present",
       encode(ProgramMessage(presentOf(Cells{}, 2, 1, 25, 80, true))),
       {2, 5, 0, 25, 80, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.encoded, c.expected) << c.name;
  }
}

TEST(WindowProtocol, PresentCarriesWholeRowsAndTheCursor) {
  const Cells cells = numberedCells();
  const Present present = presentOf(cells, 3, 4, 7, 12, false);
  const Bytes bytes = encode(ProgramMessage(present));
  ASSERT_EQ(bytes.size(), kHeaderBytes + kPresentFixedBytes + 2 * kRowBytes);
  // Two rows make a payload of 5 + 320 = 325 bytes, 0x0145, so both bytes of the length field are
  // in use.
  EXPECT_EQ(bytes[1] | (bytes[2] << 8), static_cast<int>(kPresentFixedBytes + 2 * kRowBytes));
  // The fixed part in order: cursor row, cursor column, cursor flag, first row, row count.
  EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 8), (Bytes{7, 12, 0, 3, 2}));
  EXPECT_EQ(bytes[8], cells[2 * kRowBytes]);          // row 3, column 1
  EXPECT_EQ(bytes.back(), cells[4 * kRowBytes - 1]);  // row 4, column 80, attribute

  Cells shown{};
  apply(present, shown);
  // Only bytes 320 to 639, rows 3 and 4, may change; an offset wrong by a row would leave zeros
  // inside the band or data outside it.
  for (int offset = 0; offset < kCellBytes; ++offset) {
    const bool inBand = offset >= 2 * kRowBytes && offset < 4 * kRowBytes;
    ASSERT_EQ(shown[offset], inBand ? cells[offset] : 0) << offset;
  }

  const Present whole = presentOf(cells, 1, kRows, 1, 1, true);
  EXPECT_EQ(whole.rows.size(), static_cast<size_t>(kCellBytes));
  // 3 + 5 + 4000 = 4008 bytes, which ties the constant that sizes receive buffers to the largest
  // real message.
  EXPECT_EQ(encode(ProgramMessage(whole)).size(), kMaxMessageBytes);
}

TEST(WindowProtocol, ReadersTakeMessagesInPiecesOfAnySize) {
  // Encoded sizes are 5, 4008, 328 and 8 bytes, so pieces cut through headers, fixed parts and
  // rows, and one piece can also hold several messages.
  const std::vector<ProgramMessage> sent = {
      Hello{}, presentOf(numberedCells(), 1, kRows, 25, 1, true),
      presentOf(numberedCells(), 24, 25, 3, 4, false), presentOf(Cells{}, 1, 0, 9, 9, true)};
  Bytes stream;
  for (const ProgramMessage& m : sent) {
    const Bytes b = encode(m);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4008}, stream.size()}) {
    ProgramMessageReader reader;
    std::vector<ProgramMessage> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is usually shorter, so its size is cut to what remains.
      reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
      // Taking messages after each feed makes the reader drop consumed bytes between feeds, where
      // a wrong position would corrupt the next message.
      for (ProgramMessage& m : readAll<ProgramMessage>(reader)) got.push_back(std::move(m));
    }
    EXPECT_FALSE(reader.failed()) << reader.error();
    EXPECT_EQ(got, sent) << "pieces of " << piece;
  }

  const std::vector<HostMessage> keys = {Welcome{}, KeyPress{"a"}, KeyPress{std::string("\0;", 2)},
                                         WindowState{720, 540, false}, KeyPress{"\x1b"}};
  HostMessageReader hostReader;
  for (const HostMessage& m : keys) {
    const Bytes b = encode(m);
    // Nothing is taken between the feeds, so all the keys collect in the buffer and must come out
    // separately and in order.
    for (uint8_t byte : b) hostReader.feed(&byte, 1);
  }
  EXPECT_EQ(readAll<HostMessage>(hostReader), keys);
}

TEST(WindowProtocol, MalformedMessagesStopTheReaderForGood) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool toHost;  // a message the host reads (else one a program reads)
  };
  // Except for the excessive length, the length field of each case matches the bytes that follow,
  // so the refusal comes from kind or content, not from waiting for more. Row 25 with count 2
  // would reach row 26; a count of 1 needs 165 payload bytes, and 6 are given.
  const Case cases[] = {
      {"unknown kind", {9, 0, 0}, true},
      {"a host's message sent by a program", {66, 1, 0, 'a'}, true},
      {"a program's message sent by the host", {2, 5, 0, 1, 1, 0, 1, 0}, false},
      {"hello too long", {1, 3, 0, 1, 0, 0}, true},
      {"length beyond any message", {2, 0xFF, 0xFF}, true},
      {"cursor row 0", {2, 5, 0, 0, 1, 0, 1, 0}, true},
      {"cursor column 81", {2, 5, 0, 1, 81, 0, 1, 0}, true},
      {"cursor flag 2", {2, 5, 0, 1, 1, 2, 1, 0}, true},
      {"rows below row 25", {2, 5, 0, 1, 1, 0, 26, 0}, true},
      {"row count past row 25", {2, 5, 0, 1, 1, 0, 25, 2}, true},
      {"rows shorter than their count", {2, 6, 0, 1, 1, 0, 1, 1, 0}, true},
      {"empty key", {66, 0, 0}, false},
      {"key of code 0 alone", {66, 1, 0, 0}, false},
      {"two-character key without code 0", {66, 2, 0, 'a', 'b'}, false},
      {"key of three characters", {66, 3, 0, 0, 72, 1}, false},
      {"window state flag 7", {67, 5, 0, 1, 0, 1, 0, 7}, false},
  };
  const Bytes good = encode(HostMessage(KeyPress{"x"}));
  const Bytes goodForHost = encode(ProgramMessage(Hello{}));
  for (const Case& c : cases) {
    if (c.toHost) {
      ProgramMessageReader reader;
      reader.feed(c.bytes.data(), c.bytes.size());
      // The good message follows directly and could be found by skipping the bad one. The reader
      // must not do so, neither on the call that fails nor on the one after.
      reader.feed(goodForHost.data(), goodForHost.size());
      EXPECT_FALSE(reader.next()) << c.name;
      EXPECT_TRUE(reader.failed()) << c.name;
      EXPECT_FALSE(reader.next()) << c.name << ": a good message after a bad one";
    } else {
      HostMessageReader reader;
      reader.feed(c.bytes.data(), c.bytes.size());
      reader.feed(good.data(), good.size());
      EXPECT_FALSE(reader.next()) << c.name;
      EXPECT_TRUE(reader.failed()) << c.name;
      EXPECT_FALSE(reader.error().empty()) << c.name;
      EXPECT_FALSE(reader.next()) << c.name << ": a good message after a bad one";
    }
  }
}

TEST(WindowProtocol, AnUnfinishedMessageWaitsForItsRest) {
  const Bytes whole = encode(ProgramMessage(presentOf(numberedCells(), 1, kRows, 1, 1, false)));
  ProgramMessageReader reader;
  // With 4007 of 4008 bytes the reader must report no message and no failure, and keep what it
  // has; the last byte alone then completes the message.
  reader.feed(whole.data(), whole.size() - 1);
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.failed());
  reader.feed(&whole.back(), 1);
  EXPECT_TRUE(reader.next());
}

}  // namespace
}  // namespace console::window

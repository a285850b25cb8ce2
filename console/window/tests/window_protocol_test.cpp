// The window protocol: the bytes of each message, the runs of changed cells and what applying
// them gives, round trips in pieces of any size, and the malformed messages a reader refuses.
#include "console/window/window_protocol.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace console::window {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes messages until next() gives nothing. An unfinished message and a refused one both end the
// loop that way, so a caller that cares which it was asks failed() afterwards. Message stands
// first because it cannot be deduced and has to be named in the call.
template <typename Message, typename Reader>
std::vector<Message> readAll(Reader& reader) {
  std::vector<Message> out;
  while (std::optional<Message> m = reader.next()) out.push_back(*m);
  return out;
}

// Byte n holds n modulo 256, as the uint8_t counter wraps: byte 255 is 255, byte 256 is 0 again.
// Neighbouring cells therefore differ, and a shifted or swapped byte shows up in a comparison.
Cells numberedCells() {
  Cells cells;
  std::iota(cells.begin(), cells.end(), uint8_t{0});
  return cells;
}

// Cells are pairs of bytes, the character first and its attribute second; here a space with
// attribute 2. The tests rely on both values when they choose changes that must differ from them.
Cells blankCells() {
  Cells cells;
  for (size_t at = 0; at < cells.size(); at += 2) {
    cells[at] = ' ';
    cells[at + 1] = 2;
  }
  return cells;
}

// Row and column count from 1 and are not checked, so they must lie within 25 by 80. Row 10,
// column 40 gives byte 9 * 160 + 39 * 2 = 1518, which is cell 759.
void putCell(Cells& cells, int row, int col, uint8_t character, uint8_t attribute) {
  const size_t at = static_cast<size_t>((row - 1) * kRowBytes + (col - 1) * 2);
  cells[at] = character;
  cells[at + 1] = attribute;
}

// The expected bytes are written out by hand rather than built from the protocol's constants, so a
// change of layout fails here even when encoder and reader still agree with each other.
TEST(WindowProtocol, MessagesHaveTheirDocumentedBytes) {
  Present twoRuns;
  twoRuns.cursorRow = 25;
  twoRuns.cursorCol = 80;
  twoRuns.cursorShown = true;
  // The starts are chosen to show the byte order, low byte first: 0x0102 goes out as 2, 1 and 1999
  // (0x07CF) as 0xCF, 0x07.
  twoRuns.runs = {{0x0102, {'A', 7}}, {1999, {'B', 0x8E}}};
  struct Case {
    const char* name;
    Bytes encoded;
    Bytes expected;
  };
  // A message is its kind, a two-byte length and the payload, and the length leaves out those
  // three bytes. The present of two runs has 3 cursor bytes and twice 4 bytes of run header plus 2
  // of cell, so 15. A sound entry takes 2 + 4 bytes, so two entries make 12. Equal screens give no
  // runs, which leaves the 3 cursor bytes.
  const Case cases[] = {
      {"hello",
       encode(ProgramMessage(Hello{0x0201, "ISKARN01"})),
       {1, 10, 0, 1, 2, 'I', 'S', 'K', 'A', 'R', 'N', '0', '1'}},
      {"cursor-only present",
       encode(ProgramMessage(changesBetween(Cells{}, Cells{}, 25, 80, true))),
       {2, 3, 0, 25, 80, 1}},
      {"present of two runs",
       encode(ProgramMessage(twoRuns)),
       {2, 15, 0, 25, 80, 1, 0x02, 0x01, 1, 0, 'A', 7, 0xCF, 0x07, 1, 0, 'B', 0x8E}},
      {"sound",
       encode(ProgramMessage(Sound{{{440, 0x00030201}, {0, 75}}})),
       {3, 12, 0, 0xB8, 0x01, 0x01, 0x02, 0x03, 0x00, 0, 0, 75, 0, 0, 0}},
      {"sound stop", encode(ProgramMessage(SoundStop{})), {4, 0, 0}},
      {"welcome", encode(HostMessage(Welcome{0x0102})), {65, 2, 0, 2, 1}},
      {"one-character key", encode(HostMessage(KeyPress{"\r"})), {66, 1, 0, 13}},
      {"two-character key",
       encode(HostMessage(KeyPress{std::string("\0H", 2)})),
       {66, 2, 0, 0, 72}},
      {"window state",
       encode(HostMessage(WindowState{1440, 1080, true})),
       {67, 5, 0, 0xA0, 0x05, 0x38, 0x04, 1}},
      {"clock held", encode(HostMessage(ClockHold{true})), {68, 1, 0, 1}},
      {"clock released", encode(HostMessage(ClockHold{false})), {68, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.encoded, c.expected) << c.name;
  }
}

TEST(WindowProtocol, AWholeScreenIsOneRunOfEveryCell) {
  const Cells cells = numberedCells();
  const Present whole = wholeScreen(cells, 7, 12, false);
  ASSERT_EQ(whole.runs.size(), 1u);
  EXPECT_EQ(whole.runs[0].start, 0);
  EXPECT_EQ(whole.runs[0].cells, Bytes(cells.begin(), cells.end()));
  const Bytes bytes = encode(ProgramMessage(whole));
  // The largest message is a whole screen: 3 bytes of header, 3 of cursor, 4 of run header and
  // 4000 of cells, 4010 together. A reader's length limit rests on this.
  EXPECT_EQ(bytes.size(), kMaxMessageBytes);
  EXPECT_EQ(encodedSize(whole), bytes.size());
  // Skips the three header bytes and compares the cursor, its flag, the run's start 0 and its
  // count, 0x07D0 = 2000 cells.
  EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 10), (Bytes{7, 12, 0, 0, 0, 0xD0, 0x07}));
  Cells shown{};
  apply(whole, shown);
  EXPECT_EQ(shown, cells);
}

// A run header costs 4 bytes and a cell 2. Sending a gap of two unchanged cells thus costs no more
// than opening a new run, while a gap of three would cost 6 bytes against 4.
TEST(WindowProtocol, ChangesAreRunsOfTheCellsThatDifferJoinedAcrossShortGaps) {
  struct Change {
    int row, col;
    // A case that names no character puts 0x01, which differs from the blank's space, so character
    // and attribute both change. The last case passes ' ' itself and leaves the attribute as the
    // sole difference.
    uint8_t character = 0x01;  // the blank's own ' ': only the attribute changes
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::vector<std::pair<int, int>> runs;  // start cell, count
  };
  // Expected starts count cells from 0 across the whole screen: row 3, column 80 is 2 * 80 + 79 =
  // 239, and row 4, column 1 follows as 240, so the two form one run. Columns 1 and 4 are cells 0
  // and 3; the joined run carries cells 1 and 2 as well.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a step: the cell left and the cell entered", {{10, 40}, {10, 41}}, {{759, 2}}},
      {"a gap of two cells is joined", {{1, 1}, {1, 4}}, {{0, 4}}},
      {"a gap of three cells parts two runs", {{1, 1}, {1, 5}}, {{0, 1}, {4, 1}}},
      {"a run goes on across the end of a row", {{3, 80}, {4, 1}}, {{239, 2}}},
      {"the first and the last cell", {{1, 1}, {25, 80}}, {{0, 1}, {1999, 1}}},
      {"an attribute alone changes", {{20, 5, ' '}}, {{1524, 1}}},
  };
  for (const Case& c : cases) {
    const Cells before = blankCells();
    Cells after = before;
    for (const Change& change : c.changes)
      putCell(after, change.row, change.col, change.character, 14);
    const Present present = changesBetween(before, after, 24, 3, true);
    std::vector<std::pair<int, int>> runs;
    for (const CellRun& run : present.runs) {
      // A run's cells are raw bytes, two to a cell, so half their number is the count.
      runs.emplace_back(run.start, static_cast<int>(run.cells.size() / 2));
    }
    EXPECT_EQ(runs, c.runs) << c.name;
    // The cursor travels with the present even when no cell changed, as in the first case.
    EXPECT_EQ(present.cursorRow, 24);
    EXPECT_EQ(present.cursorCol, 3);
    EXPECT_TRUE(present.cursorShown);
    // Runs carry changes alone, so they must be applied to the screen they were computed from; on
    // any other, the cells outside the runs would be wrong.
    Cells shown = before;
    apply(present, shown);
    EXPECT_EQ(shown, after) << c.name;
  }
}

TEST(WindowProtocol, ChangesNeverTakeMoreBytesThanTheWholeScreen) {
  // Every fourth cell changed is the worst case for runs (one cell, then a gap of three).
  const Cells before = blankCells();
  // Steps of 1 to 3 leave gaps of at most two cells and join into one long run; 4, 5 and 7 leave
  // single-cell runs. At step 4 that is 500 runs of 6 bytes, 3006 bytes with the header and
  // cursor, against 4010 for a whole screen.
  for (int every : {1, 2, 3, 4, 5, 7}) {
    Cells after = before;
    // Touches the character byte alone; the attribute beside it still travels, since runs are made
    // of whole cells.
    for (int cell = 0; cell < kScreenCells; cell += every) after[2 * cell] = 'x';
    const Present present = changesBetween(before, after, 1, 1, false);
    EXPECT_LE(encodedSize(present), kMaxMessageBytes) << "every " << every;
    const Bytes bytes = encode(ProgramMessage(present));
    ProgramMessageReader reader;
    reader.feed(bytes.data(), bytes.size());
    const std::optional<ProgramMessage> read = reader.next();
    // Stops the test here on a refusal, because the message is dereferenced below.
    ASSERT_TRUE(read) << "every " << every << ": " << reader.error();
    Cells shown = before;
    apply(std::get<Present>(*read), shown);
    EXPECT_EQ(shown, after) << "every " << every;
  }
}

TEST(WindowProtocol, ReadersTakeMessagesInPiecesOfAnySize) {
  Cells changed = numberedCells();
  // Both new values differ from the numbered ones: byte 100 held 100, and byte 3999, the last
  // cell's attribute, held 159.
  changed[100] = 0xFF;
  changed[3999] = 0;
  const std::vector<ProgramMessage> sent = {Hello{kProtocolVersion, "ISKARN30"},
                                            wholeScreen(numberedCells(), 25, 1, true),
                                            changesBetween(numberedCells(), changed, 3, 4, false),
                                            changesBetween(Cells{}, Cells{}, 9, 9, true),
                                            Sound{{{523, 3200}, {0, 100}, {32767, 0xFFFFFFFF}}},
                                            SoundStop{}};
  // The messages lie end to end with nothing between them, so the reader finds each boundary from
  // the lengths alone.
  Bytes stream;
  for (const ProgramMessage& m : sent) {
    const Bytes b = encode(m);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  // One byte splits even the headers, 4010 is the size of the whole-screen message, and the full
  // stream delivers all messages in one feed.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4010}, stream.size()}) {
    ProgramMessageReader reader;
    std::vector<ProgramMessage> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is cut to what is left of the stream.
      reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
      for (ProgramMessage& m : readAll<ProgramMessage>(reader)) got.push_back(std::move(m));
    }
    EXPECT_FALSE(reader.failed()) << reader.error();
    EXPECT_EQ(got, sent) << "pieces of " << piece;
  }

  const std::vector<HostMessage> keys = {Welcome{},
                                         KeyPress{"a"},
                                         KeyPress{std::string("\0;", 2)},
                                         WindowState{720, 540, false},
                                         ClockHold{true},
                                         ClockHold{false},
                                         KeyPress{"\x1b"}};
  HostMessageReader hostReader;
  for (const HostMessage& m : keys) {
    const Bytes b = encode(m);
    // Nothing is read until all bytes are in, so the reader has to keep several finished messages
    // and give them back in order.
    for (uint8_t byte : b) hostReader.feed(&byte, 1);
  }
  EXPECT_EQ(readAll<HostMessage>(hostReader), keys);
}

TEST(WindowProtocol, AHelloOfAnotherVersionIsReadForItsVersionAlone) {
  // A first-version program said its version alone; a later one may say more than a name.
  for (const Bytes& bytes : {Bytes{1, 2, 0, 1, 0}, Bytes{1, 5, 0, 3, 0, 0xFF, 0, 9}}) {
    ProgramMessageReader reader;
    reader.feed(bytes.data(), bytes.size());
    const std::optional<ProgramMessage> hello = reader.next();
    ASSERT_TRUE(hello) << reader.error();
    // Comparing with the low version byte is enough, as the high byte is 0 in both messages.
    // Neither version may equal kProtocolVersion: for the current version the name is checked, and
    // the 0xFF in the second message would be refused.
    EXPECT_EQ(std::get<Hello>(*hello).version, bytes[3]);
    EXPECT_EQ(std::get<Hello>(*hello).program, "");
  }
}

TEST(WindowProtocol, MalformedMessagesStopTheReaderForGood) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool toHost;  // a message the host reads (else one a program reads)
  };
  // Each row breaks one rule. The length 0x0FA8 is 4008, one more than a whole screen's payload of
  // 4007. Both rows with too great a length must fail on the header, since the payload they
  // announce never arrives. In the overlap row the first run covers cells 5 and 6 and the second
  // starts at 6.
  const Case cases[] = {
      {"unknown kind", {9, 0, 0}, true},
      {"a host's message sent by a program", {66, 1, 0, 'a'}, true},
      {"a program's message sent by the host", {2, 3, 0, 1, 1, 0}, false},
      {"hello too short", {1, 1, 0, 2}, true},
      {"hello whose name is not printable", {1, 3, 0, 2, 0, '\n'}, true},
      {"hello with a name of 33 characters",
       [] {
         // The length 35 is 2 bytes of version and 33 of name.
         Bytes b = {1, 35, 0, 2, 0};
         b.insert(b.end(), 33, 'A');
         return b;
       }(),
       true},
      {"length beyond any message", {2, 0xFF, 0xFF}, true},
      {"length one beyond the whole screen", {2, 0xA8, 0x0F}, true},
      {"cursor row 0", {2, 3, 0, 0, 1, 0}, true},
      {"cursor column 81", {2, 3, 0, 1, 81, 0}, true},
      {"cursor flag 2", {2, 3, 0, 1, 1, 2}, true},
      {"present too short", {2, 2, 0, 1, 1}, true},
      {"run header cut", {2, 5, 0, 1, 1, 0, 0, 0}, true},
      {"run of no cells", {2, 7, 0, 1, 1, 0, 5, 0, 0, 0}, true},
      {"run starting past the last cell", {2, 9, 0, 1, 1, 0, 0xD0, 0x07, 1, 0, 'a', 7}, true},
      {"run reaching past the last cell",
       {2, 11, 0, 1, 1, 0, 0xCF, 0x07, 2, 0, 'a', 7, 'b', 7},
       true},
      {"run shorter than its count", {2, 9, 0, 1, 1, 0, 0, 0, 2, 0, 'a', 7}, true},
      {"runs out of order", {2, 15, 0, 1, 1, 0, 5, 0, 1, 0, 'a', 7, 4, 0, 1, 0, 'b', 7}, true},
      {"runs that overlap",
       {2, 17, 0, 1, 1, 0, 5, 0, 2, 0, 'a', 7, 'b', 7, 6, 0, 1, 0, 'c', 7},
       true},
      {"sound without entries", {3, 0, 0}, true},
      {"sound of a cut entry", {3, 5, 0, 1, 1, 1, 0, 0}, true},
      {"sound stop with a payload", {4, 1, 0, 0}, true},
      {"empty key", {66, 0, 0}, false},
      {"key of code 0 alone", {66, 1, 0, 0}, false},
      {"two-character key without code 0", {66, 2, 0, 'a', 'b'}, false},
      {"key of three characters", {66, 3, 0, 0, 72, 1}, false},
      {"window state flag 7", {67, 5, 0, 1, 0, 1, 0, 7}, false},
      {"clock hold flag 2", {68, 1, 0, 2}, false},
      {"clock hold without its flag", {68, 0, 0}, false},
  };
  const Bytes good = encode(HostMessage(KeyPress{"x"}));
  // These messages are valid by themselves, so a failure below comes from the malformed bytes
  // before them.
  const Bytes goodForHost = encode(ProgramMessage(Hello{}));
  for (const Case& c : cases) {
    if (c.toHost) {
      ProgramMessageReader reader;
      reader.feed(c.bytes.data(), c.bytes.size());
      // The good message is already waiting when next() is first called. The reader must not skip
      // ahead to it, neither then nor on the second call.
      reader.feed(goodForHost.data(), goodForHost.size());
      EXPECT_FALSE(reader.next()) << c.name;
      EXPECT_TRUE(reader.failed()) << c.name;
      EXPECT_FALSE(reader.error().empty()) << c.name;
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
  const Bytes whole = encode(ProgramMessage(wholeScreen(numberedCells(), 1, 1, false)));
  ProgramMessageReader reader;
  // With one byte held back, next() gives nothing but the reader has not failed; a caller must
  // tell this state from a refusal, because more input still completes the message.
  reader.feed(whole.data(), whole.size() - 1);
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.failed());
  reader.feed(&whole.back(), 1);
  EXPECT_TRUE(reader.next());
}

}  // namespace
}  // namespace console::window

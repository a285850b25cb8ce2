// The screen feed: presents applied in order whatever the pieces, the sound since the last stop,
// a malformed stream stopped for good until a restart, and key messages made only of key texts.
#include "console/window/screen_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console::window {
namespace {

using Bytes = std::vector<uint8_t>;

// The encodings follow each other with nothing between them, as on a stream, so the reader has to
// find each message's end by itself.
Bytes joined(const std::vector<ProgramMessage>& messages) {
  Bytes out;
  for (const ProgramMessage& message : messages) {
    const Bytes bytes = encode(message);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// A cell is two bytes, the character and then its attribute, hence the step of two.
Cells lettered(uint8_t letter) {
  Cells cells{};
  for (size_t at = 0; at < cells.size(); at += 2) {
    cells[at] = letter;
    cells[at + 1] = 0x1E;
  }
  return cells;
}

TEST(ScreenFeed, PresentsInAnyPiecesGiveTheLastScreenAndCursor) {
  const Cells first = lettered('A');
  Cells second = first;
  // Cell 81 counts from 0, so it is row 2, column 2, and its even byte is the character. Cell 1999
  // is the last one, row 25, column 80, and its odd byte is the attribute.
  second[2 * 81] = 'Z';
  second[2 * 1999 + 1] = 0x8F;
  const Bytes stream = joined({Hello{kProtocolVersion, "ISKARN30"}, wholeScreen(first, 3, 4, true),
                               changesBetween(first, second, 25, 80, false)});
  // One byte at a time splits every message, seven cut at shifting places, and the full size
  // delivers everything in one call.
  for (size_t piece : {size_t{1}, size_t{7}, stream.size()}) {
    ScreenFeed feed;
    int results = 0;
    for (size_t at = 0; at < stream.size(); at += piece) {
      results |= feed.feed(stream.data() + at, std::min(piece, stream.size() - at));
    }
    // The bits are gathered over every call, so a failure in any piece would show, as would a bit
    // set for the hello.
    EXPECT_EQ(results, kFedPresent) << "pieces of " << piece;
    EXPECT_EQ(feed.cells(), second) << "pieces of " << piece;
    EXPECT_EQ(feed.cursorRow(), 25);
    EXPECT_EQ(feed.cursorCol(), 80);
    EXPECT_FALSE(feed.cursorShown());
  }
}

TEST(ScreenFeed, SoundIsWhatCameSinceTheLastStop) {
  const SoundEntry low{220, 4410};
  const SoundEntry high{880, 2205};
  const SoundEntry rest{0, 100};
  struct Case {
    const char* name;
    std::vector<ProgramMessage> messages;
    int result;
    std::vector<SoundEntry> entries;
  };
  const Case cases[] = {
      {"two sounds, one after the other",
       {Sound{{low}}, Sound{{high, rest}}},
       kFedSound,
       {low, high, rest}},
      {"a stop drops what came before it",
       {Sound{{low}}, SoundStop{}, Sound{{high}}},
       kFedStop | kFedSound,
       {high}},
      {"a stop last leaves nothing to play", {Sound{{low}}, SoundStop{}}, kFedStop, {}},
  };
  for (const Case& c : cases) {
    ScreenFeed feed;
    const Bytes bytes = joined(c.messages);
    EXPECT_EQ(feed.feed(bytes.data(), bytes.size()), c.result) << c.name;
    EXPECT_EQ(feed.soundEntries(), c.entries) << c.name;
  }
  // Entries are handed over once: the next feed starts without them.
  ScreenFeed feed;
  const Bytes sound = joined({Sound{{low}}});
  const Bytes present = joined({wholeScreen(lettered('B'), 1, 1, false)});
  feed.feed(sound.data(), sound.size());
  EXPECT_EQ(feed.feed(present.data(), present.size()), kFedPresent);
  EXPECT_TRUE(feed.soundEntries().empty());
}

TEST(ScreenFeed, AMalformedStreamStopsUntilARestart) {
  ScreenFeed feed;
  const Bytes good = joined({wholeScreen(lettered('A'), 2, 2, true)});
  Bytes bad = good;
  bad.insert(bad.end(), {99, 0, 0});  // a kind no program sends
  // The good message stands before the bad bytes and is still applied, so both bits come back from
  // one call.
  EXPECT_EQ(feed.feed(bad.data(), bad.size()), kFedPresent | kFedFailed);
  EXPECT_NE(feed.error(), "");
  const Bytes later = joined({wholeScreen(lettered('C'), 1, 1, false)});
  // These bytes are well formed, but a failed reader takes no more: the screen keeps its letter A
  // until restart() below lets the same bytes through.
  EXPECT_EQ(feed.feed(later.data(), later.size()), kFedFailed);
  EXPECT_EQ(feed.cells(), lettered('A'));

  feed.restart();
  EXPECT_EQ(feed.feed(later.data(), later.size()), kFedPresent);
  EXPECT_EQ(feed.cells(), lettered('C'));
  EXPECT_EQ(feed.error(), "");
}

TEST(ScreenFeed, KeyMessagesAreMadeOfKeyTextsOnly) {
  // The kind comes first, then the length in two bytes with the low one first, then the text.
  EXPECT_EQ(keyMessage("a"), (Bytes{66, 1, 0, 'a'}));
  // The explicit length is needed because a plain C string would end at the leading zero.
  EXPECT_EQ(keyMessage(std::string("\0H", 2)), (Bytes{66, 2, 0, 0, 'H'}));
  // Refused are the empty text, a zero without its scan code, two ordinary characters, and a zero
  // followed by scan code 0.
  for (const std::string& text :
       {std::string(), std::string(1, '\0'), std::string("ab"), std::string("\0\0", 2)}) {
    EXPECT_EQ(keyMessage(text), Bytes{}) << "a text of " << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace console::window

/*
 * Checks planMove alone through a table of key sequences, readTextEntries against files written
 * for the test, and runPager by the rows it leaves on the screen. The move table needs no file: a
 * PagerWindow is plain state that the test carries from one planMove call to the next. The other
 * tests share a fixture, and where one supplies its own text, writeText has to run before the text
 * is read. The last test reads the shipped texts instead.
 */
#include "menu/pager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/key_queue.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/testing/testing.h"

namespace menu {
namespace {

// For ignore and beep, `first` and `last` repeat the window as it was before the key, so the step
// also proves that nothing moved.
struct Step {
  int scanCode;
  MoveKind kind;
  int first;  // the window afterwards
  int last;
};

struct Walk {
  const char* name;
  int entryCount;
  std::vector<Step> steps;
};

constexpr int kUp = 72, kPgUp = 73, kDown = 80, kPgDn = 81;

TEST(PagerMoves, WalksThroughTextsOfEverySize) {
  // With 50 entries, a second Page down from 19-36 would reach 37-54, so the window stops at
  // 33-50, still full. Page up then gives 15-32, and the next one stops at 1-18 instead of
  // starting at -3.
  const Walk walks[] = {
      {"empty text: every key beeps",
       0,
       {{kPgUp, MoveKind::beep, 1, 0},
        {kPgDn, MoveKind::beep, 1, 0},
        {kUp, MoveKind::beep, 1, 0},
        {kDown, MoveKind::beep, 1, 0}}},
      {"one page exactly: every key beeps",
       18,
       {{kPgUp, MoveKind::beep, 1, 18},
        {kPgDn, MoveKind::beep, 1, 18},
        {kUp, MoveKind::beep, 1, 18},
        {kDown, MoveKind::beep, 1, 18}}},
      {"short text: nothing moves",
       5,
       {{kDown, MoveKind::beep, 1, 5}, {kPgDn, MoveKind::beep, 1, 5}}},
      {"19 entries by line",
       19,
       {{kDown, MoveKind::lineDown, 2, 19},
        {kDown, MoveKind::beep, 2, 19},
        {kUp, MoveKind::lineUp, 1, 18},
        {kUp, MoveKind::beep, 1, 18}}},
      {"19 entries by page",
       19,
       {{kPgDn, MoveKind::newPage, 2, 19},
        {kPgDn, MoveKind::beep, 2, 19},
        {kPgUp, MoveKind::newPage, 1, 18},
        {kPgUp, MoveKind::beep, 1, 18}}},
      {"50 entries",
       50,
       {{kPgDn, MoveKind::newPage, 19, 36},
        {kPgDn, MoveKind::newPage, 33, 50},
        {kPgDn, MoveKind::beep, 33, 50},
        {kDown, MoveKind::beep, 33, 50},
        {kPgUp, MoveKind::newPage, 15, 32},
        {kPgUp, MoveKind::newPage, 1, 18},
        {kDown, MoveKind::lineDown, 2, 19},
        {kPgUp, MoveKind::newPage, 1, 18}}},
      {"other keys are ignored",
       50,
       {{59, MoveKind::ignore, 1, 18},
        {71, MoveKind::ignore, 1, 18},
        {79, MoveKind::ignore, 1, 18},
        {83, MoveKind::ignore, 1, 18}}},
  };
  for (const Walk& walk : walks) {
    PagerWindow window = firstPage(walk.entryCount);
    for (size_t i = 0; i < walk.steps.size(); ++i) {
      const Step& step = walk.steps[i];
      SCOPED_TRACE(std::string(walk.name) + ", step " + std::to_string(i + 1));
      const PagerMove move = planMove(window, step.scanCode);
      ASSERT_EQ(move.kind, step.kind);
      // planMove takes the window as const, so its caller has to apply the move; an ignore or a
      // beep brings no new window to apply.
      if (move.kind != MoveKind::ignore && move.kind != MoveKind::beep) {
        window.firstShown = move.first;
        window.lastShown = move.last;
      }
      EXPECT_EQ(window.firstShown, step.first);
      EXPECT_EQ(window.lastShown, step.last);
    }
  }
}

// Each visit reads the text anew from a game disk of the test's own.
class TextReading : public ::testing::Test {
 protected:
  static void useDisk(const std::filesystem::path& dir) { ::setenv("ISKARN_DATA", dir.c_str(), 1); }
  // The temporary stream is closed at the end of the statement, so the whole text is on disk
  // before a test reads it. Binary mode keeps the bytes as given, and a second call replaces the
  // first text.
  void writeText(const std::string& bytes) {
    std::ofstream(disk_.path() / "IS01.TXT", std::ios::binary) << bytes;
  }

  console::testing::ScriptedConsole console_{""};
  console::testing::DataDirectory disk_{
      "menu-pager-", ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TextReading, KeepsTheFirst400Entries) {
  std::string text;
  // Fifty lines more than kMaxEntries, so the last entry shows that the surplus is cut from the
  // end.
  for (int line = 1; line <= 450; ++line) text += "LINE " + std::to_string(line) + "\r\n";
  writeText(text);
  const std::vector<std::string> entries = readTextEntries("A:IS01.TXT");
  ASSERT_EQ(entries.size(), 400u);
  EXPECT_EQ(entries.front(), "LINE 1");
  EXPECT_EQ(entries.back(), "LINE 400");
}

TEST_F(TextReading, EmptyFileHasNoEntries) {
  writeText("");
  EXPECT_TRUE(readTextEntries("A:IS01.TXT").empty());
  // The literal is split because a hex escape takes every hex digit that follows: joined, the A
  // and F of AFTER would become part of \x1A. As the first byte, 0x1A must end the text before any
  // entry.
  writeText(
      "\x1A"
      "AFTER THE END\r\n");
  EXPECT_TRUE(readTextEntries("A:IS01.TXT").empty());
}

TEST_F(TextReading, MissingFileIsFileNotFound) {
  try {
    readTextEntries("A:IS02.TXT");
    FAIL() << "a missing text was read";
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.kind, console::ProgramEnd::Kind::fatal);
    EXPECT_EQ(end.text, "File not found");
  }
}

// The pager never empties the type-ahead: keys pressed while the text was being read move the
// window once it is shown, in the order pressed (Page down to 19-36, then a line down to 20-37).
TEST_F(TextReading, KeysTypedWhileReadingAreHandledInOrder) {
  std::string text;
  for (int line = 1; line <= 50; ++line) text += "ENTRY " + std::to_string(line) + "\r\n";
  writeText(text);
  // The script supplies only the Esc that ends runPager; both movement keys are already queued
  // before it starts.
  console::testing::ScriptedConsole console("{Esc}");
  for (int scanCode : {kPgDn, kDown}) console::typeAhead().push(console::extendedKey(scanCode));
  runPager("A:IS01.TXT");
  // Columns count from 1 and substr from 0, hence the - 1. The space after the number proves that
  // no further digit follows.
  EXPECT_EQ(console::testing::rowText(kWindowTop).substr(kWindowLeft - 1, 9), "ENTRY 20 ");
  EXPECT_EQ(console::testing::rowText(kWindowBottom).substr(kWindowLeft - 1, 9), "ENTRY 37 ");
}

// The shipped legend and instructions: every line of the file is one entry and fits the window.
TEST_F(TextReading, ShippedTextsFitTheWindow) {
  useDisk(ISKARN_SHIPPED_TEXTS);
  for (const char* name : {"IS01.TXT", "IS02.TXT"}) {
    SCOPED_TRACE(name);
    const std::string raw =
        console::testing::fileBytes(std::filesystem::path(ISKARN_SHIPPED_TEXTS) / name);
    // On an empty file, size() - 2 below would wrap round and substr would throw.
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(raw.substr(raw.size() - 2), "\r\n");
    size_t lines = 0;
    for (size_t pos = 0; pos < raw.size(); ++pos) {
      if (raw[pos] == '\n') {
        ASSERT_TRUE(pos > 0 && raw[pos - 1] == '\r') << "a line feed without a carriage return";
        ++lines;
      }
    }
    const std::vector<std::string> entries = readTextEntries(std::string("A:") + name);
    EXPECT_EQ(entries.size(), lines);
    EXPECT_GT(entries.size(), 2u * kWindowRows) << "fewer than three pages";
    for (size_t i = 0; i < entries.size(); ++i) {
      // Columns 10 to 70 inclusive hold 61 characters.
      EXPECT_LE(entries[i].size(), 61u) << "entry " << i + 1 << ": " << entries[i];
    }
  }
}

}  // namespace
}  // namespace menu

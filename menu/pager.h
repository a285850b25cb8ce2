// The text pager: a framed window of 18 rows over the entries of one text file, moved line by line
// or page by page. At most 400 entries are kept, and the window only ever shows entries that exist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace menu {

inline constexpr int kMaxEntries = 400;
inline constexpr int kWindowRows = 18;
inline constexpr int kWindowTop = 4;
inline constexpr int kWindowBottom = 21;
inline constexpr int kWindowLeft = 10;
inline constexpr int kWindowRight = 70;

// The string fields of the file, in file order, the first 400 at most; a missing file is the
// fatal "File not found".
std::vector<std::string> readTextEntries(std::string_view fileName);

// Which entries the window shows: firstShown..lastShown, 1-based (lastShown 0 for no entries).
struct PagerWindow {
  int entryCount = 0;
  int firstShown = 1;
  int lastShown = 0;
};

enum class MoveKind { ignore, beep, newPage, lineUp, lineDown };

// What a movement key does. For newPage, lineUp and lineDown the window then shows first..last:
// a new page is drawn whole, a line up brings in entry `first` at the top row, a line down
// brings in entry `last` below the others.
struct PagerMove {
  MoveKind kind = MoveKind::ignore;
  int first = 0;
  int last = 0;
};

PagerWindow firstPage(int entryCount);
// `scanCode` is the second character of a two-character key: 73 Page up, 81 Page down,
// 72 Cursor up, 80 Cursor down; every other code is ignored.
PagerMove planMove(const PagerWindow& window, int scanCode);

// Shows the text file until the player presses Esc.
void runPager(std::string_view fileName);

}  // namespace menu

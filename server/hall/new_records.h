// Which records a game appended to its chronicle between two readings of the file. The game
// appends one record per death or save and keeps only the latest nine, so the file read now is
// a tail of the one read before followed by the appended records. Pure.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace server::hall {

// The lines of `now` that follow the longest tail of `before` it begins with: the records
// appended since `before`, however many of the oldest were dropped meanwhile. When no tail of
// `before` begins `now` (more records appended than the file keeps), every line of `now`.
std::vector<std::string> appendedLines(const std::vector<std::string>& before,
                                       const std::vector<std::string>& now);

// `held` with `appended` after it, cut to the latest nine.
std::vector<std::string> latestRecords(std::vector<std::string> held,
                                       const std::vector<std::string>& appended);

// A record a game appended, with how many times this game has appended the same line so far
// (1 for the first): a game resumed from its recording appends its records again in the same
// order, and the hall keeps the n-th of a line once.
struct AppendedRecord {
  std::string line;
  int occurrence = 1;
};

// Follows one game's chronicle from the one its disk was laid down with.
class ChronicleFollower {
 public:
  explicit ChronicleFollower(std::string_view laidDown);
  // The records appended since the last reading (none when the file is unchanged).
  std::vector<AppendedRecord> take(std::string_view bytesNow);

 private:
  std::vector<std::string> lines_;
  std::map<std::string, int> appendedSoFar_;
};

}  // namespace server::hall

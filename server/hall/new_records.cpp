#include "server/hall/new_records.h"

#include <algorithm>

#include "server/hall/chronicle_records.h"

namespace server::hall {

std::vector<std::string> appendedLines(const std::vector<std::string>& before,
                                       const std::vector<std::string>& now) {
  // The fewest records dropped is the most kept: the smallest set of appended records that
  // explains the file (two equal records are not taken for new ones).
  for (size_t dropped = 0; dropped <= before.size(); ++dropped) {
    const size_t kept = before.size() - dropped;
    if (kept > now.size()) continue;
    if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(dropped), before.end(),
                   now.begin())) {
      return {now.begin() + static_cast<std::ptrdiff_t>(kept), now.end()};
    }
  }
  return now;
}

std::vector<std::string> latestRecords(std::vector<std::string> held,
                                       const std::vector<std::string>& appended) {
  held.insert(held.end(), appended.begin(), appended.end());
  if (held.size() > kChronicleRecords) {
    held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(kChronicleRecords));
  }
  return held;
}

ChronicleFollower::ChronicleFollower(std::string_view laidDown)
    : lines_(chronicleLines(laidDown)) {}

std::vector<AppendedRecord> ChronicleFollower::take(std::string_view bytesNow) {
  std::vector<std::string> now = chronicleLines(bytesNow);
  std::vector<AppendedRecord> out;
  // The game never writes an empty chronicle over records: such a reading is of no whole file.
  if (now.empty() && !lines_.empty()) return out;
  for (std::string& line : appendedLines(lines_, now)) {
    const int occurrence = ++appendedSoFar_[line];
    out.push_back({std::move(line), occurrence});
  }
  lines_ = std::move(now);
  return out;
}

}  // namespace server::hall

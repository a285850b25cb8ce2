/*
 * Runs a TimingLog on a real event loop for a short while, then reads its file back and checks
 * each line by its kind. The clock values written must match the ones given in the KeyTiming
 * records.
 */
#include "server/timing_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace server {
namespace {

using std::chrono::microseconds;

long long micros(Clock::time_point t) {
  return std::chrono::duration_cast<microseconds>(t.time_since_epoch()).count();
}

// What the scale benchmark reads: a line for each answered key or start, the event loop's
// lateness as it ran, and nothing for a key whose present never came.
TEST(TimingLog, WritesAnsweredKeysAndStartsAndTheLoopsLateness) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("timing-log-" + std::to_string(::getpid()));
  // The log appends, so lines left by an earlier process with the same id would be counted too.
  std::filesystem::remove(path);
  const Clock::time_point base = Clock::now();
  {
    // Declared before the log, so the log's timer is destroyed while its io_context still exists;
    // leaving the block also closes the file, which writes out the buffered lines.
    asio::io_context io;
    TimingLog log(io, path);
    ASSERT_TRUE(log.open());
    KeyTiming key{"g1", false, base, base + microseconds(10), base + microseconds(300), true};
    KeyTiming start{"g2", true, base, base + microseconds(2000), base + microseconds(9000), true};
    KeyTiming unanswered{"g3", false, base, base + microseconds(10), {}, false};
    log.frameWritten(key);
    log.frameWritten(start);
    log.frameWritten(unanswered);
    // The probe rearms itself without end, so the run needs a time limit; 30 ms leaves room for
    // several 5 ms ticks.
    io.run_for(std::chrono::milliseconds(30));
  }
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> answered;
  int lateLines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "late") {
      long long due = 0;
      // Stays -1 when the line ends before this number, which fails the check below.
      long long late = -1;
      fields >> due >> late;
      EXPECT_GE(due, micros(base));
      EXPECT_GE(late, 0);
      ++lateLines;
      continue;
    }
    std::string game;
    long long read = 0, toPrograms = 0, present = 0, written = 0;
    fields >> game >> read >> toPrograms >> present >> written;
    ASSERT_FALSE(fields.fail()) << line;
    EXPECT_EQ(read, micros(base));
    EXPECT_EQ(present - read, game == "g1" ? 300 : 9000) << line;
    // frameWritten stamps this time itself, so only a lower bound is known.
    EXPECT_GE(written, micros(base)) << line;
    answered.push_back(kind + " " + game);
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"key g1", "start g2"}));
  EXPECT_GE(lateLines, 1);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace server

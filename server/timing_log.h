// A debugging aid, off unless --timings names a file: for each key a player sends, when the
// server read it, handed it to the programs, read their present and began writing its frame
// (and the same for each new game: its request, its programs started, their first present);
// and the event loop's lateness, from a timer that is due every few milliseconds. The lines
// carry the monotonic clock in microseconds, so a client on the same host can lay its own
// times beside them. Lines are buffered and written once a second.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "server/beast.h"
#include "server/rate_limit.h"

namespace server {

// The times of one key, or of a new game's start, stamped as it goes through the server.
struct KeyTiming {
  std::string game;
  bool start = false;            // a new game: its request, then its programs started
  Clock::time_point read;        // the key's (or the request's) message taken from the WebSocket
  Clock::time_point toPrograms;  // sent on the programs' socket (the programs started)
  Clock::time_point present;     // the first present after it read from that socket
  bool presented = false;
};

class TimingLog {
 public:
  // Begins the lateness probe on `io`; `path` is opened for appending.
  TimingLog(asio::io_context& io, const std::filesystem::path& path);
  ~TimingLog();
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;

  bool open() const { return file_ != nullptr; }
  // `key`'s frame begins to be written now.
  void frameWritten(const KeyTiming& key);

 private:
  void probe();

  std::FILE* file_ = nullptr;
  asio::steady_timer timer_;
  Clock::time_point due_;
  Clock::time_point flushed_;
};

}  // namespace server

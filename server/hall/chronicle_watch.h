// Tells when the chronicle on a game disk has been written: inotify on the disk's directory,
// read through the event loop. The game writes a new chronicle beside the old one and renames it
// over it (IN_MOVED_TO); a chronicle written in place is closed after writing (IN_CLOSE_WRITE).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/beast.h"

namespace server::hall {

class ChronicleWatch : public std::enable_shared_from_this<ChronicleWatch> {
 public:
  // `written` is called on the event loop after each write (more than one write may come as one
  // call; a lost event queue counts as a write).
  ChronicleWatch(asio::io_context& io, std::function<void()> written);
  // Watches `disk` (which must exist); false with `error` set.
  bool start(const std::filesystem::path& disk, std::string& error);
  // No more calls after this.
  void stop();

 private:
  void readEvents();
  bool eventsNameTheChronicle(size_t bytes) const;

  asio::posix::stream_descriptor inotify_;
  std::function<void()> written_;
  alignas(8) std::array<char, 4096> events_{};
};

}  // namespace server::hall

/*
 * Reports writes of the chronicle on one game disk. start sets the watch and the first read; each
 * read's handler looks through the events, calls written_ at most once and reads again, until an
 * error or stop ends the chain. The handlers hold the object through shared_from_this, so a
 * shared_ptr must own it before start.
 */
#include "server/hall/chronicle_watch.h"

#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server::hall {

ChronicleWatch::ChronicleWatch(asio::io_context& io, std::function<void()> written)
    : inotify_(io), written_(std::move(written)) {}

bool ChronicleWatch::start(const std::filesystem::path& disk, std::string& error) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot watch the game disk: ") + std::strerror(errno);
    return false;
  }
  if (::inotify_add_watch(fd, disk.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    // Composed before the close, which may change errno.
    error = "cannot watch the game disk " + disk.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // From here inotify_ owns the descriptor and stop closes it.
  inotify_.assign(fd);
  readEvents();
  return true;
}

void ChronicleWatch::stop() {
  // A handler already queued without an error finds this empty and returns.
  written_ = nullptr;
  boost::system::error_code ignored;
  inotify_.close(ignored);
}

bool ChronicleWatch::eventsNameTheChronicle(size_t bytes) const {
  for (size_t at = 0; at + sizeof(inotify_event) <= bytes;) {
    inotify_event event{};
    std::memcpy(&event, events_.data() + at, sizeof event);
    if (event.mask & IN_Q_OVERFLOW) return true;
    const char* name = events_.data() + at + sizeof event;
    // The programs take the chronicle's name without regard to case.
    if (event.len > 0 && ::strcasecmp(name, "ISKARN90.LOG") == 0) return true;
    // Events vary in length: len counts the name with its padding of zero bytes.
    at += sizeof event + event.len;
  }
  return false;
}

void ChronicleWatch::readEvents() {
  inotify_.async_read_some(
      asio::buffer(events_),
      [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
        if (error || !self->written_) return;
        if (self->eventsNameTheChronicle(bytes)) self->written_();
        if (self->written_) self->readEvents();
      });
}

}  // namespace server::hall

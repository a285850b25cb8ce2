#include "server/hall/game_hall.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>

#include "console/record/recorded_disk.h"
#include "server/hall/hall_store.h"
#include "server/server_log.h"

namespace server::hall {
namespace {

std::string fileBytes(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// An open file, closed with its last holder.
using OpenFile = std::shared_ptr<const int>;

OpenFile openFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return OpenFile(new int(fd), [](const int* held) {
    ::close(*held);
    delete held;
  });
}

std::string wholeFile(const OpenFile& file) {
  std::string bytes;
  if (!file) return bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(*file, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};

}  // namespace

GameHall::GameHall(asio::io_context& io, store::DatabaseWorkers& db, GameFiles files,
                   HallPlayer player, std::string_view laidDown)
    : io_(io),
      db_(db),
      files_(std::move(files)),
      player_(std::move(player)),
      follower_(laidDown),
      retry_(io) {}

GameHall::~GameHall() {
  if (watch_) watch_->stop();
}

bool GameHall::start(std::string& error) {
  watch_ = std::make_shared<ChronicleWatch>(io_, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->readChronicle();
  });
  return watch_->start(files_.disk, error);
}

void GameHall::readChronicle() {
  // A chronicle is replaced whole by a rename, so a reading is of one whole file.
  const std::string bytes = fileBytes(files_.disk / "ISKARN90.LOG", console::kLargestChronicle);
  for (AppendedRecord& record : follower_.take(bytes)) pending_.push_back(std::move(record));
  sendPending();
}

void GameHall::finish() {
  readChronicle();
  if (watch_) watch_->stop();
  watch_.reset();
}

void GameHall::sendPending() {
  if (sending_ || pending_.empty()) return;
  sending_ = true;
  auto appended = std::make_shared<AppendedByGame>();
  appended->accountId = player_.accountId;
  appended->player = player_.name;
  appended->gameId = files_.id;
  appended->records = std::move(pending_);
  pending_.clear();
  appended->now = static_cast<int64_t>(std::time(nullptr));
  // Opened here, read on the worker: the game's files may leave games/ (a rename) the moment its
  // programs have ended, but an open file is read whole all the same.
  send(appended, openFile(files_.recording), kFirstRetry);
}

void GameHall::send(std::shared_ptr<AppendedByGame> appended, std::shared_ptr<const int> recording,
                    std::chrono::seconds nextRetry) {
  db_.run<std::vector<int64_t>>(
      [appended, recording](store::Database& db) {
        // Read here, off the event loop: a long sitting's recording is large. A retry has it.
        if (recording && appended->recording.empty()) appended->recording = wholeFile(recording);
        return keepAppended(db, *appended);
      },
      [self = shared_from_this(), appended, recording, nextRetry](
          std::optional<std::vector<int64_t>> ids, std::string error) {
        if (!ids) {
          // Tried again until the database takes them, the same records with the same recording,
          // ahead of what the game writes meanwhile: a record is never given up.
          logLine("game " + self->files_.id + ": its records could not be kept in the hall yet (" +
                  error + "); they are tried again in " + std::to_string(nextRetry.count()) + " s");
          self->retry_.expires_after(nextRetry);
          self->retry_.async_wait(
              [self, appended, recording, nextRetry](const boost::system::error_code& cancelled) {
                if (cancelled) return;
                self->send(appended, recording, std::min(nextRetry * 2, kLongestRetry));
              });
          return;
        }
        self->sending_ = false;
        if (!ids->empty()) {
          logLine("game " + self->files_.id + ": " + std::to_string(ids->size()) +
                  " record(s) kept in the hall");
        }
        self->sendPending();
      });
}

}  // namespace server::hall

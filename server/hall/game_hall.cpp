/*
 * Turns successive readings of one game's chronicle into database jobs. A change seen by the watch
 * leads to readChronicle, whose new records join pending_; sendPending moves them into a job that
 * owns them, and its completion either puts them back or sends what came in meanwhile. sending_
 * and pending_ have no lock, so readings and completions must share one thread. The object must be
 * held by a shared_ptr before start is called.
 */
#include "server/hall/game_hall.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "console/record/recorded_disk.h"
#include "server/hall/hall_store.h"
#include "server/server_log.h"

namespace server::hall {
namespace {

// Reads at most `limit` bytes; gcount trims the buffer to what was there, so a file that cannot be
// opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::string wholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

GameHall::GameHall(asio::io_context& io, store::DatabaseWorkers& db, GameFiles files,
                   HallPlayer player, std::string_view laidDown)
    : io_(io), db_(db), files_(std::move(files)), player_(std::move(player)), follower_(laidDown) {}

GameHall::~GameHall() {
  if (watch_) watch_->stop();
}

bool GameHall::start(std::string& error) {
  // The weak pointer keeps the watch, which this object owns, from owning it in turn; a change
  // told after the game is gone does nothing.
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
  // Records that arrive while a job runs wait in pending_; the completion sends them.
  if (sending_ || pending_.empty()) return;
  sending_ = true;
  auto appended = std::make_shared<AppendedByGame>();
  appended->accountId = player_.accountId;
  appended->player = player_.name;
  appended->gameId = files_.id;
  appended->records = std::move(pending_);
  pending_.clear();
  appended->now = static_cast<int64_t>(std::time(nullptr));
  const std::filesystem::path recording = files_.recording;
  db_.run<std::vector<int64_t>>(
      [appended, recording](store::Database& db) {
        // Read here, off the event loop: a long sitting's recording is large.
        appended->recording = wholeFile(recording);
        return keepAppended(db, *appended);
      },
      [self = shared_from_this(), appended](std::optional<std::vector<int64_t>> ids,
                                            std::string error) {
        self->sending_ = false;
        if (!ids) {
          logLine("game " + self->files_.id + ": its records could not be kept in the hall (" +
                  error + "); they are tried again with the next");
          // Put back in front: if A failed and B was read meanwhile, pending_ becomes A, B.
          // Returning without another send avoids a tight loop of retries while the database is
          // down.
          self->pending_.insert(self->pending_.begin(), appended->records.begin(),
                                appended->records.end());
          return;
        }
        if (!ids->empty()) {
          logLine("game " + self->files_.id + ": " + std::to_string(ids->size()) +
                  " record(s) kept in the hall");
        }
        self->sendPending();
      });
}

}  // namespace server::hall

// The hall's HTTP endpoints: GET /api/hall (a page of the hall as JSON), GET
// /api/hall/<id>/recording (the recording of a row's game as a file to download, which iskarn
// --replay plays), and GET or POST /api/chronicle: the logged-in player's chronicle exported as
// its file, or replaced by a file the game could have written (application/octet-stream; refused
// while one of the account's games runs, since that game's records would then join the records
// imported). Every database question runs on the database workers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "server/accounts/account_session.h"
#include "server/beast.h"
#include "server/http_site.h"
#include "server/store/database_workers.h"

namespace server::hall {

using StringRequest = http::request<http::string_body>;

// The largest body a chronicle import may have (a little more than a chronicle, so that a larger
// file is refused in the hall's words).
inline constexpr size_t kChronicleBodyLimit = 4096;

class HallApi {
 public:
  using Playing = std::function<bool(int64_t accountId)>;  // a game of the account runs here
  using EpochClock = std::function<int64_t()>;

  HallApi(store::DatabaseWorkers& db, accounts::AccountSessions& sessions, Playing playing,
          EpochClock clock = nullptr);

  static bool handles(std::string_view path);
  // The response to `request`, given to `done` on the event loop.
  void respond(const StringRequest& request, std::function<void(StringResponse)> done);

 private:
  void page(const Request& head, std::function<void(StringResponse)> done);
  void recording(const Request& head, int64_t id, std::function<void(StringResponse)> done);
  void exportChronicle(const Request& head, int64_t account,
                       std::function<void(StringResponse)> done);
  void importChronicle(const Request& head, int64_t account, std::string bytes,
                       std::function<void(StringResponse)> done);

  store::DatabaseWorkers& db_;
  accounts::AccountSessions& sessions_;
  Playing playing_;
  EpochClock clock_;
};

}  // namespace server::hall

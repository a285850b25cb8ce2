/*
 * Routes a request by path and method, asks the database through a worker job, and turns the
 * result into one response given to `done`. Refusals that need neither the account nor the
 * database are answered at once; the others come from a completion, so what a completion needs is
 * copied into it, not referred to in the request. Chronicle requests first pass through whoIs, and
 * only the account id it gives is used, never one named by the client. In the completions of the
 * jobs an empty optional means that the database failed.
 */
#include "server/hall/hall_api.h"

#include <ctime>
#include <memory>

#include "server/accounts/account_name.h"
#include "server/hall/chronicle_check.h"
#include "server/hall/hall_http.h"
#include "server/hall/hall_store.h"
#include "server/json_text.h"
#include "server/server_log.h"

namespace server::hall {
namespace {

constexpr std::string_view kHall = "/api/hall";
constexpr std::string_view kChronicle = "/api/chronicle";

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// no-store keeps a browser or proxy from showing an earlier page of the hall after records have
// been added.
StringResponse jsonAnswer(const Request& head, http::status status, std::string body) {
  StringResponse response = textResponse(head, status, std::move(body), "application/json");
  response.set(http::field::cache_control, "no-store");
  return response;
}

// The message goes through jsonString, so quotes in it cannot break the JSON around it.
StringResponse refusal(const Request& head, http::status status, const std::string& message) {
  return jsonAnswer(head, status, "{\"error\":" + jsonString(message) + "}");
}

// `name` goes between the quotes of the header unescaped, so it must hold no quote; the callers
// pass a fixed name or one built from a row id.
StringResponse fileAnswer(const Request& head, std::string bytes, const std::string& name) {
  StringResponse response =
      textResponse(head, http::status::ok, std::move(bytes), "application/octet-stream");
  response.set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
  response.set(http::field::cache_control, "no-store");
  return response;
}

// The database's own words go to the log; the client gets a general sentence with status 503.
StringResponse databaseFailed(const Request& head, const std::string& error) {
  logLine("hall: the database failed: " + error);
  return refusal(head, http::status::service_unavailable,
                 "The server cannot reach its database now; try again later.");
}

// Compares the part before a ';' without regard to case: "Application/Octet-Stream;x=1" passes, a
// request with no Content-Type does not.
bool isOctetStream(const StringRequest& request) {
  const auto found = request.find(http::field::content_type);
  if (found == request.end()) return false;
  const std::string_view type = found->value();
  return beast::iequals(type.substr(0, type.find(';')), "application/octet-stream");
}

}  // namespace

HallApi::HallApi(store::DatabaseWorkers& db, accounts::AccountSessions& sessions, Playing playing,
                 EpochClock clock)
    : db_(db), sessions_(sessions), playing_(std::move(playing)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

// The slash in the prefix keeps out paths such as /api/hallway; what follows it is judged in
// respond, which answers 404 to a GET that names no recording.
bool HallApi::handles(std::string_view path) {
  return path == kHall || path == kChronicle || path.starts_with("/api/hall/");
}

void HallApi::respond(const StringRequest& request, std::function<void(StringResponse)> done) {
  const Request head(request.base());
  const std::string_view path = pathOf(request.target());
  const http::verb method = request.method();
  // The method is tested before the id is read, so a POST under /api/hall/ gets 405 even where a
  // GET would get 404.
  if (path != kChronicle && method != http::verb::get) {
    StringResponse response =
        refusal(head, http::status::method_not_allowed, "This method is not allowed here.");
    response.set(http::field::allow, "GET");
    return done(std::move(response));
  }
  if (path == kHall) return page(head, std::move(done));
  if (path != kChronicle) {
    const std::optional<int64_t> id = recordingPathId(path);
    if (!id) return done(refusal(head, http::status::not_found, "No such row of the hall."));
    return recording(head, *id, std::move(done));
  }
  if (method != http::verb::get && method != http::verb::post) {
    StringResponse response =
        refusal(head, http::status::method_not_allowed, "This method is not allowed here.");
    response.set(http::field::allow, "GET, POST");
    return done(std::move(response));
  }
  if (method == http::verb::post && !isOctetStream(request)) {
    return done(refusal(head, http::status::unsupported_media_type,
                        "The chronicle is sent as application/octet-stream."));
  }
  const auto cookie = request.find(http::field::cookie);
  const std::string cookieHeader = cookie == request.end() ? "" : std::string(cookie->value());
  // Taken out of the request now, since the callback may run after the request is gone; shared so
  // that copies of the callback do not copy the bytes.
  auto body = std::make_shared<std::string>(method == http::verb::post ? request.body() : "");
  // The callback holds `this` bare, so the HallApi must outlive a lookup in progress.
  sessions_.whoIs(cookieHeader, [this, head, method, body, done = std::move(done)](
                                    std::optional<accounts::AccountRef> account) mutable {
    if (!account) {
      return done(refusal(head, http::status::unauthorized, "Log in to have a chronicle here."));
    }
    if (method == http::verb::get) return exportChronicle(head, account->id, std::move(done));
    importChronicle(head, account->id, std::move(*body), std::move(done));
  });
}

void HallApi::page(const Request& head, std::function<void(StringResponse)> done) {
  std::string error;
  std::optional<HallQuery> query = parseHallQuery(head.target(), error);
  if (!query) return done(refusal(head, http::status::bad_request, "A bad question: " + error));
  // A player is named as the account is known, whatever the case of its letters; a name that
  // no account can have has no rows.
  if (!query->player.empty()) {
    if (accounts::accountNameProblem(query->player)) {
      return done(jsonAnswer(head, http::status::ok, hallJson({}, *query)));
    }
    query->player = accounts::accountNameKey(query->player);
  }
  db_.run<std::vector<HallRow>>(
      [query = *query](store::Database& db) { return topOfHall(db, query); },
      [head, query = *query, done](std::optional<std::vector<HallRow>> rows, std::string error) {
        if (!rows) return done(databaseFailed(head, error));
        done(jsonAnswer(head, http::status::ok, hallJson(*rows, query)));
      });
}

void HallApi::recording(const Request& head, int64_t id, std::function<void(StringResponse)> done) {
  db_.run<std::optional<std::string>>(
      [id](store::Database& db) { return hallRecording(db, id); },
      [head, id, done](std::optional<std::optional<std::string>> bytes, std::string error) {
        if (!bytes) return done(databaseFailed(head, error));
        // The outer optional is the job's outcome, the inner one hallRecording's: an empty one
        // inside a full one means that the job ran and found no such row.
        if (!*bytes)
          return done(refusal(head, http::status::not_found, "No such row of the hall."));
        done(fileAnswer(head, std::move(**bytes), recordingFileName(id)));
      });
}

void HallApi::exportChronicle(const Request& head, int64_t account,
                              std::function<void(StringResponse)> done) {
  db_.run<std::string>([account](store::Database& db) { return accountChronicle(db, account); },
                       [head, done](std::optional<std::string> bytes, std::string error) {
                         if (!bytes) return done(databaseFailed(head, error));
                         done(fileAnswer(head, std::move(*bytes), "ISKARN90.LOG"));
                       });
}

void HallApi::importChronicle(const Request& head, int64_t account, std::string bytes,
                              std::function<void(StringResponse)> done) {
  // Checked before a job is queued, so replaceChronicle gets only bytes in which no fault was
  // found.
  const std::string fault = chronicleFault(bytes);
  if (!fault.empty()) {
    return done(refusal(head, http::status::bad_request,
                        "The chronicle cannot be imported: " + fault + "."));
  }
  const auto busy = [head] {
    return refusal(head, http::status::conflict,
                   "The chronicle cannot be replaced while one of your games is running.");
  };
  // playing_ knows the games that run here and answers without a database job.
  if (playing_(account)) return done(busy());
  const int64_t now = clock_();
  // The games of other instances are known by their leases; the check and the import are one
  // transaction.
  db_.run<bool>(
      [account, bytes = std::move(bytes), now](store::Database& db) {
        return db.transaction([&] {
          // False leaves the chronicle as it was and becomes the same 409 as the check above.
          if (accountHasGame(db, account, now)) return false;
          replaceChronicle(db, account, bytes, now);
          return true;
        });
      },
      [head, busy, done](std::optional<bool> imported, std::string error) {
        if (!imported) return done(databaseFailed(head, error));
        if (!*imported) return done(busy());
        done(jsonAnswer(head, http::status::ok, "{}"));
      });
}

}  // namespace server::hall

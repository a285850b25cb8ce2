/*
 * Answers a request for a path under one root directory with either a short text response built in
 * memory or a file read from disk. StaticSite::respond() is a chain of checks, and the first that
 * settles the request returns its own answer: method, path, directory, place inside the root, then
 * the client's date. What gets through is sent as the file or as a compressed copy beside it, with
 * type and date taken from the file. Nothing is cached between requests: root_, set in the
 * constructor, is the one piece of state.
 */
#include "server/http_site.h"

#include <sys/stat.h>

#include <ctime>

#include "server/site_path.h"

namespace server {
namespace {

std::string httpDate(std::time_t when) {
  std::tm parts{};
  ::gmtime_r(&when, &parts);
  char text[64];
  // Day and month names follow the C locale, so the process must keep English names there.
  // httpDate(0) gives "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// The moment of an HTTP date, or -1 when it is none.
std::time_t parseHttpDate(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  // strptime stops where the text leaves the format, so trailing text makes the whole no date.
  // timegm reads the parts as UTC, where mktime would shift them by the local zone.
  if (!end || *end != '\0') return -1;
  return ::timegm(&parts);
}

// The codings an Accept-Encoding header accepts (a quality of 0 refuses one).
bool accepts(std::string_view header, std::string_view coding) {
  size_t at = 0;
  // For "gzip, br;q=0" and br, the first part does not match and the second is refused; `at` is
  // then 13, past the size of 12, and the answer is false. An empty header makes one pass with an
  // empty name.
  while (at <= header.size()) {
    size_t comma = header.find(',', at);
    if (comma == std::string_view::npos) comma = header.size();
    std::string_view part = header.substr(at, comma - at);
    at = comma + 1;
    const size_t semicolon = part.find(';');
    std::string_view name = part.substr(0, semicolon);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    bool refused = false;
    if (semicolon != std::string_view::npos) {
      // atof needs a terminated string, which a view into the header is not. The weights are not
      // ranked: q=0.5 accepts as fully as q=1.
      std::string parameters(part.substr(semicolon + 1));
      const size_t q = parameters.find("q=");
      if (q != std::string::npos) refused = std::atof(parameters.c_str() + q + 2) <= 0.0;
    }
    if (refused) continue;
    if (beast::iequals(name, coding) || name == "*") return true;
  }
  return false;
}

bool isRegularFile(const std::filesystem::path& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void addPolicyHeaders(http::fields& fields) {
  fields.set(http::field::server, "iskarn-server");
  fields.set("Content-Security-Policy", "script-src 'self' 'wasm-unsafe-eval'");
  fields.set("X-Content-Type-Options", "nosniff");
}

StringResponse textResponse(const Request& request, http::status status, std::string body,
                            std::string type) {
  StringResponse response{status, request.version()};
  addPolicyHeaders(response.base());
  response.set(http::field::content_type, type);
  response.keep_alive(request.keep_alive());
  response.body() = request.method() == http::verb::head ? "" : std::move(body);
  // Comes after the body is set, since it works out Content-Length from it.
  response.prepare_payload();
  return response;
}

StaticSite::StaticSite(std::filesystem::path root) {
  std::error_code error;
  // respond() compares resolved file paths with this one as text, so links in the root have to be
  // resolved as well.
  root_ = std::filesystem::canonical(root, error);
  if (error) root_ = std::move(root);
}

SiteResponse StaticSite::respond(const Request& request) const {
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    StringResponse refused = textResponse(request, http::status::method_not_allowed,
                                          "only GET and HEAD are served here\n");
    refused.set(http::field::allow, "GET, HEAD");
    return refused;
  }
  const std::optional<SitePath> path = sitePathOf(request.target());
  if (!path) return textResponse(request, http::status::bad_request, "bad path\n");
  std::filesystem::path file = root_ / path->relative;
  std::error_code error;
  // A path that does not exist is no directory either; it goes on to canonical() below, which
  // fails and gives the 404.
  if (std::filesystem::is_directory(file, error)) {
    if (!path->directory) {
      StringResponse moved = textResponse(request, http::status::moved_permanently, "");
      const std::string target(request.target());
      const size_t query = target.find('?');
      // The slash goes before the query: "/docs?x=1" becomes "/docs/?x=1". Without the redirect,
      // relative links in the index page would resolve against the parent directory.
      moved.set(http::field::location, query == std::string::npos
                                           ? target + "/"
                                           : target.substr(0, query) + "/" + target.substr(query));
      return moved;
    }
    file /= "index.html";
  } else if (path->directory) {
    return textResponse(request, http::status::not_found, "not found\n");
  }
  // The file must lie inside the site, whatever links lead there.
  const std::filesystem::path real = std::filesystem::canonical(file, error);
  struct stat status {};
  // The slash is part of the comparison: with the root "/srv/site", "/srv/site-old/a" differs at
  // the tenth character and is refused.
  if (error || real.native().compare(0, root_.native().size() + 1, root_.native() + "/") != 0 ||
      !isRegularFile(real, status)) {
    return textResponse(request, http::status::not_found, "not found\n");
  }

  // HTTP dates have whole seconds, so the fraction is dropped; with it, a file could look newer
  // than the date sent for it.
  const std::time_t modified = status.st_mtim.tv_sec;
  const auto since = request.find(http::field::if_modified_since);
  // If-None-Match takes precedence over the date in HTTP, so a request that has it gets the full
  // answer.
  if (since != request.end() && request.find(http::field::if_none_match) == request.end()) {
    const std::time_t when = parseHttpDate(std::string(since->value()));
    if (when >= 0 && modified <= when) {
      StringResponse unchanged = textResponse(request, http::status::not_modified, "");
      unchanged.erase(http::field::content_type);
      unchanged.set(http::field::vary, "Accept-Encoding");
      return unchanged;
    }
  }

  // A copy older than its file is another version's (the file was changed after the build).
  const std::string acceptEncoding(request[http::field::accept_encoding]);
  std::filesystem::path sent = real;
  std::string coding;
  // The order is the preference: a client that takes both gets br when that copy is fresh.
  for (const auto& [name, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    struct stat copyStatus {};
    const std::filesystem::path copy = real.native() + suffix;
    if (isRegularFile(copy, copyStatus) && copyStatus.st_mtim.tv_sec >= modified &&
        accepts(acceptEncoding, name)) {
      sent = copy;
      coding = name;
      break;
    }
  }

  auto describe = [&](http::fields& fields) {
    addPolicyHeaders(fields);
    // The type comes from the file's name, not the copy's: app.js.br is described as app.js, and
    // the coding tells the rest.
    fields.set(http::field::content_type, contentTypeOf(real.filename().string()));
    if (!coding.empty()) fields.set(http::field::content_encoding, coding);
    fields.set(http::field::vary, "Accept-Encoding");
    fields.set(http::field::last_modified, httpDate(modified));
  };
  beast::error_code openError;
  http::file_body::value_type body;
  body.open(sent.c_str(), beast::file_mode::scan, openError);
  if (openError) return textResponse(request, http::status::not_found, "not found\n");
  // The file was opened here for its size alone, so that HEAD reports the length GET would send.
  if (request.method() == http::verb::head) {
    StringResponse head{http::status::ok, request.version()};
    describe(head.base());
    head.keep_alive(request.keep_alive());
    head.content_length(body.size());
    return head;
  }
  FileResponse response{http::status::ok, request.version()};
  describe(response.base());
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

}  // namespace server

// The static site (the page that make web builds): a file for GET and HEAD, its precompressed
// .br or .gz copy to a client that accepts it (never a copy older than its file), the type by the
// file's name, and on every response the policy the site keeps to (its own scripts and the
// programs' WebAssembly, nothing else) and no type guessed from a file's bytes.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "server/beast.h"

namespace server {

using StringResponse = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;
using SiteResponse = std::variant<StringResponse, FileResponse>;
using Request = http::request<http::empty_body>;

// The headers every response of the server carries.
void addPolicyHeaders(http::fields& fields);

// A small text response (errors, the API), with the policy headers.
StringResponse textResponse(const Request& request, http::status status, std::string body,
                            std::string type = "text/plain; charset=utf-8");

class StaticSite {
 public:
  explicit StaticSite(std::filesystem::path root);
  SiteResponse respond(const Request& request) const;

 private:
  std::filesystem::path root_;  // canonical
};

}  // namespace server

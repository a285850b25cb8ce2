// The file a request's target names inside the site: the target's path, percent-decoded, taken
// apart into names, refused when any name could leave the site or reach what it does not publish
// ("..", ".", hidden names, NUL, backslashes, encoded slashes). Pure: no file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

struct SitePath {
  std::string relative;    // "index.html", "icons/icon-32.png"; "" for the site's root
  bool directory = false;  // the target ends with a slash
};

std::optional<SitePath> sitePathOf(std::string_view target);

// The content type the site's files are sent with, by their names' endings.
std::string contentTypeOf(std::string_view name);

}  // namespace server

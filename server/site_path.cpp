#include "server/site_path.h"

#include <array>
#include <utility>

namespace server {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<SitePath> sitePathOf(std::string_view target) {
  const size_t end = target.find_first_of("?#");
  const std::string_view path = target.substr(0, end);
  if (path.empty() || path[0] != '/' || path.size() > 1024) return std::nullopt;
  SitePath out;
  out.directory = path.back() == '/';
  std::string name;
  auto endName = [&]() -> bool {
    if (name.empty()) return true;  // "//" is one separator
    if (name == "." || name == ".." || name[0] == '.') return false;
    if (!out.relative.empty()) out.relative.push_back('/');
    out.relative += name;
    name.clear();
    return true;
  };
  for (size_t i = 1; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/') {
      if (!endName()) return std::nullopt;
      continue;
    }
    if (c == '%') {
      if (i + 2 >= path.size()) return std::nullopt;
      const int high = hexValue(path[i + 1]);
      const int low = hexValue(path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
      if (c == '/') return std::nullopt;
    }
    if (c == '\0' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    name.push_back(c);
  }
  if (!endName()) return std::nullopt;
  return out;
}

std::string contentTypeOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".TXT", "text/plain; charset=ibm437"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".bin", "application/octet-stream"},
  }};
  for (const auto& [ending, type] : kTypes) {
    if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace server

/*
 * Checks how a request target becomes a relative path or is refused, and which content type a file
 * name gets. The first test runs a table of targets through sitePathOf, and the second asks
 * contentTypeOf directly.
 */
#include "server/site_path.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(SitePath, NamesFilesInsideTheSiteOnly) {
  struct Case {
    const char* target;
    const char* relative;  // nullptr: refused
    bool directory;
  };
  // Accepted targets lose their query and outer slashes and have escapes decoded, so "/icons/"
  // gives "icons" marked as a directory. Escaped dots and slashes are refused like plain ones.
  const Case cases[] = {
      {"/", "", true},
      {"/index.html", "index.html", false},
      {"/icons/icon-32.png?v=3", "icons/icon-32.png", false},
      {"/icons/", "icons", true},
      {"//app.js", "app.js", false},
      {"/a%20b.js", "a b.js", false},
      {"/../etc/passwd", nullptr, false},
      {"/icons/../../etc/passwd", nullptr, false},
      {"/%2e%2e/etc/passwd", nullptr, false},
      {"/icons%2f..%2f..%2fetc", nullptr, false},
      {"/.git/config", nullptr, false},
      {"/./index.html", nullptr, false},
      {"/a\\..\\b", nullptr, false},
      {"/a%00.js", nullptr, false},
      {"/a%zz", nullptr, false},
      {"/a%2", nullptr, false},
      {"index.html", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::optional<SitePath> path = sitePathOf(c.target);
    // Stops at a mismatch, because the comparisons below need both a path and a non-null expected
    // string.
    ASSERT_EQ(path.has_value(), c.relative != nullptr) << c.target;
    if (!path) continue;
    EXPECT_EQ(path->relative, c.relative) << c.target;
    EXPECT_EQ(path->directory, c.directory) << c.target;
  }
}

TEST(SitePath, TypesAsTheSiteNeedsThem) {
  EXPECT_EQ(contentTypeOf("iskarn.wasm"), "application/wasm");
  EXPECT_EQ(contentTypeOf("app.js"), "text/javascript");
  // An upper-case .TXT needs the charset and a lower-case .txt must lack it.
  EXPECT_EQ(contentTypeOf("IS01.TXT"), "text/plain; charset=ibm437");
  EXPECT_EQ(contentTypeOf("UNIFONT-LICENSE.txt"), "text/plain");
  EXPECT_EQ(contentTypeOf("manifest.webmanifest"), "application/manifest+json");
  EXPECT_EQ(contentTypeOf("glyphs.bin"), "application/octet-stream");
  EXPECT_EQ(contentTypeOf("unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace server

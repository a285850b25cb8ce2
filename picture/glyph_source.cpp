/*
 * Builds the set of 256 glyphs by filling empty slots, first from the named font and then, if gaps
 * remain, from Unifont. loadGlyphs holds the slots and calls fillFrom for a font; that collects
 * the code points still missing, gets the bytes from readFile and passes both to parseFont, which
 * picks a parser by the leading bytes. A parser returns either the wanted glyphs or an error
 * phrase such as "it has no Unicode table", which fillFrom completes with the path. A filled slot
 * is never overwritten, so the order of the fonts is their precedence.
 */
#include "picture/glyph_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/core/cp437.h"

namespace picture {
namespace {

constexpr uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1HasTable = 0x02;
constexpr uint8_t kPsf1HasSequences = 0x04;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr size_t kPsf2HeaderBytes = 32;
// At 16 bytes a glyph this limit keeps the glyph block of a PSF 2 font within 1 MiB, whatever
// count its header claims.
constexpr uint32_t kMaxPsfGlyphs = 1 << 16;

bool isBlankCode(int code) { return code == 0 || code == 32 || code == 255; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is tested first, so a file shorter than the magic simply does not match and memcmp
// stays inside the bytes.
bool startsWith(std::string_view bytes, const uint8_t* magic, size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

// The caller makes sure that four bytes exist at `at`. Putting them together singly gives the
// little-endian value on any host; the top byte is cast first because 0x80 << 24 does not fit a
// signed int.
uint32_t u32At(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

FontGlyphs failure(std::string error) {
  FontGlyphs out;
  out.error = std::move(error);
  return out;
}

// Lines CODEPOINT:HEX; 32 hex digits are 16 rows of 8 pixels, 64 digits a glyph twice as wide,
// which no cell can show and which is passed over.
FontGlyphs parseHex(std::string_view text, const std::set<char32_t>& wanted) {
  FontGlyphs out;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // The length test on the data is exact, so the '\r' of a CRLF file would make every glyph line
    // invalid if it stayed.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    const std::string_view data = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    char32_t codePoint = 0;
    // Without a colon, `colon` is npos, the largest size_t, so it fails the test against 6 and the
    // digit loop is not entered.
    bool valid = colon > 0 && colon <= 6 && (data.size() == 32 || data.size() == 64);
    for (size_t i = 0; valid && i < colon; ++i) {
      const int digit = hexValue(line[i]);
      valid = digit >= 0;
      codePoint = codePoint * 16 + static_cast<char32_t>(digit);
    }
    if (!valid) {
      return failure("line " + std::to_string(lineNumber) + " is not CODEPOINT:HEX");
    }
    // This comes before the pixel digits are decoded, so a bad digit in a line that is passed over
    // goes unreported. Of two lines for one code point the first wins.
    if (data.size() != 32 || !wanted.count(codePoint) || out.byCodePoint.count(codePoint)) {
      continue;
    }
    Glyph glyph;
    for (int row = 0; row < kGlyphRows; ++row) {
      // Two digits make a row: row 3 is data[6] and data[7], and "3C" gives 3 * 16 + 12 = 60.
      const int high = hexValue(data[2 * row]);
      const int low = hexValue(data[2 * row + 1]);
      if (high < 0 || low < 0) {
        return failure("line " + std::to_string(lineNumber) + " is not CODEPOINT:HEX");
      }
      glyph.rows[row] = static_cast<uint8_t>(high * 16 + low);
    }
    out.byCodePoint.emplace(codePoint, glyph);
  }
  return out;
}

// Copies 16 bytes without a bounds check; both PSF parsers first check that the whole glyph block
// is present.
Glyph glyphAt(std::string_view bytes, size_t at) {
  Glyph glyph;
  std::memcpy(glyph.rows.data(), bytes.data() + at, kGlyphRows);
  return glyph;
}

// emplace leaves an existing entry alone, so the first glyph listed for a code point is the one
// kept.
void keep(FontGlyphs& out, const std::set<char32_t>& wanted, char32_t codePoint,
          const Glyph& glyph) {
  if (wanted.count(codePoint)) out.byCodePoint.emplace(codePoint, glyph);
}

// PSF 1: magic, mode, height; 256 or 512 glyphs of 8 pixels a row; the Unicode table gives each
// glyph its code points (16-bit, little-endian) up to 0xFFFF, with sequences after 0xFFFE.
FontGlyphs parsePsf1(std::string_view bytes, const std::set<char32_t>& wanted) {
  if (bytes.size() < 4) return failure("its PSF 1 header is cut short");
  const uint8_t mode = static_cast<uint8_t>(bytes[2]);
  const int height = static_cast<uint8_t>(bytes[3]);
  if (height != kGlyphRows) {
    return failure("its glyphs are 8 x " + std::to_string(height) + ", not 8 x 16");
  }
  if (!(mode & (kPsf1HasTable | kPsf1HasSequences))) return failure("it has no Unicode table");
  const size_t count = (mode & 0x01) ? 512 : 256;
  // The table follows the glyphs directly: 256 glyphs put it at 4 + 256 * 16 = 4100, 512 glyphs at
  // 8196.
  const size_t tableStart = 4 + count * kGlyphRows;
  if (bytes.size() < tableStart) return failure("its glyphs are cut short");
  FontGlyphs out;
  size_t at = tableStart;
  for (size_t glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;;) {
      // Every glyph needs its closing 0xFFFF; a table that ends sooner, even halfway through a
      // value, rejects the whole font.
      if (at + 2 > bytes.size()) return failure("its Unicode table is cut short");
      const uint16_t value = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                   (static_cast<uint8_t>(bytes[at + 1]) << 8));
      at += 2;
      if (value == 0xFFFF) break;
      // A sequence combines several code points, which a map keyed by one cannot hold, so the rest
      // of this glyph's list is skipped.
      if (value == 0xFFFE) {
        inSequence = true;
      } else if (!inSequence) {
        keep(out, wanted, value, glyphAt(bytes, 4 + glyph * kGlyphRows));
      }
    }
  }
  return out;
}

// One UTF-8 character at bytes[at]; nullopt when it is malformed.
std::optional<char32_t> utf8At(std::string_view bytes, size_t& at) {
  // Needs at < bytes.size(), and leaves `at` behind the character on success. The lead byte gives
  // the number of continuation bytes, each adding six bits: E2 96 88 goes 0x02, 0x96, 0x2588.
  // Leads C0 and C1 could only start overlong forms, and those above F4 lie beyond U+10FFFF.
  const auto lead = static_cast<uint8_t>(bytes[at]);
  int more = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    value = lead & 0x1F;
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    value = lead & 0x0F;
    more = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    value = lead & 0x07;
    more = 3;
  } else {
    return std::nullopt;
  }
  ++at;
  for (; more > 0; --more, ++at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto next = static_cast<uint8_t>(bytes[at]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  return value;
}

// PSF 2: a 32-byte header (magic, version, header size, flags, glyph count, bytes per glyph,
// height, width), the glyphs, then per glyph its characters in UTF-8 up to 0xFF, with sequences
// after 0xFE.
FontGlyphs parsePsf2(std::string_view bytes, const std::set<char32_t>& wanted) {
  if (bytes.size() < kPsf2HeaderBytes) return failure("its PSF 2 header is cut short");
  const uint32_t headerSize = u32At(bytes, 8);
  const uint32_t flags = u32At(bytes, 12);
  const uint32_t count = u32At(bytes, 16);
  const uint32_t glyphBytes = u32At(bytes, 20);
  const uint32_t height = u32At(bytes, 24);
  const uint32_t width = u32At(bytes, 28);
  if (width != 8 || height != kGlyphRows) {
    return failure("its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                   ", not 8 x 16");
  }
  // glyphAt copies exactly 16 bytes, so no other glyph size will do. A header longer than 32 bytes
  // is accepted, since the glyphs are located from headerSize.
  if (glyphBytes != kGlyphRows || headerSize < kPsf2HeaderBytes || count > kMaxPsfGlyphs) {
    return failure("its PSF 2 header is malformed");
  }
  if (!(flags & kPsf2HasTable)) return failure("it has no Unicode table");
  const size_t tableStart = headerSize + static_cast<size_t>(count) * glyphBytes;
  if (bytes.size() < tableStart) return failure("its glyphs are cut short");
  FontGlyphs out;
  size_t at = tableStart;
  for (uint32_t glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= bytes.size()) return failure("its Unicode table is cut short");
      const auto byte = static_cast<uint8_t>(bytes[at]);
      // 0xFF and 0xFE never occur in UTF-8, so they are tested before the byte is decoded as a
      // character.
      if (byte == 0xFF) {
        ++at;
        break;
      }
      if (byte == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      const std::optional<char32_t> codePoint = utf8At(bytes, at);
      if (!codePoint) return failure("its Unicode table is malformed");
      // Characters inside a sequence are decoded but not kept: decoding is what moves `at` on to
      // the closing 0xFF.
      if (!inSequence)
        keep(out, wanted, *codePoint, glyphAt(bytes, headerSize + glyph * glyphBytes));
    }
  }
  return out;
}

// The bytes of a font file. Only a regular file is a font: a directory, a FIFO (which would block
// until someone writes) or a device (which might never end) is not, and no font is read past
// kMaxFontBytes.
std::optional<std::string> readFile(const std::string& path, std::string& error) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (code) {
    error = code.message();
    return std::nullopt;
  }
  if (std::filesystem::is_directory(status)) {
    error = "it is a directory";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "it is not a regular file";
    return std::nullopt;
  }
  const std::string tooLarge =
      "it is larger than " + std::to_string(kMaxFontBytes >> 20) + " MiB, which no font is";
  // If the size cannot be had, `code` is set and `size` is meaningless; the limit is then enforced
  // by the read loop alone.
  const uintmax_t size = std::filesystem::file_size(path, code);
  if (!code && size > kMaxFontBytes) {
    error = tooLarge;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(code ? 0 : static_cast<size_t>(size));
  std::array<char, 1 << 16> chunk;
  // The last, short chunk makes read() fail although bytes arrived, so gcount() decides: 70000
  // bytes come as 65536 and then 4464.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxFontBytes) {  // it grew while it was read
      error = tooLarge;
      return std::nullopt;
    }
  }
  // Reaching the end of the file also sets the fail state; only bad() tells a real read error from
  // it.
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

// What the glyphs of `path` give to the codes still missing; false with `error` set when the font
// cannot be used.
bool fillFrom(const std::string& path, std::array<std::optional<Glyph>, 256>& glyphs,
              std::string& error) {
  // Asking only for what is missing keeps the glyphs of an earlier font and spares the parser the
  // rest.
  std::set<char32_t> wanted;
  for (int code = 0; code < 256; ++code) {
    if (!glyphs[code]) wanted.insert(console::kCp437[code]);
  }
  std::string why;
  const std::optional<std::string> bytes = readFile(path, why);
  if (!bytes) {
    error = "cannot read the font " + path + ": " + why;
    return false;
  }
  const FontGlyphs font = parseFont(*bytes, wanted);
  if (!font.error.empty()) {
    error = "cannot use the font " + path + ": " + font.error;
    return false;
  }
  // The slots are touched only once the font has parsed without error. A code the font lacks stays
  // empty and is no failure here.
  for (int code = 0; code < 256; ++code) {
    if (glyphs[code]) continue;
    const auto found = font.byCodePoint.find(console::kCp437[code]);
    if (found != font.byCodePoint.end()) glyphs[code] = found->second;
  }
  return true;
}

}  // namespace

// The .hex format has no magic, so a file of an unknown kind also ends up in parseHex and is
// judged line by line.
FontGlyphs parseFont(std::string_view bytes, const std::set<char32_t>& wanted) {
  if (startsWith(bytes, kPsf2Magic, sizeof kPsf2Magic)) return parsePsf2(bytes, wanted);
  if (startsWith(bytes, kPsf1Magic, sizeof kPsf1Magic)) return parsePsf1(bytes, wanted);
  return parseHex(bytes, wanted);
}

GlyphLoad loadGlyphs(const std::string& fontPath, const std::string& unifontPath) {
  std::array<std::optional<Glyph>, 256> glyphs;
  for (int code = 0; code < 256; ++code) {
    if (isBlankCode(code)) glyphs[code] = Glyph{};
  }
  GlyphLoad load;
  // A named font that cannot be used ends the load; Unifont fills gaps but does not stand in for a
  // broken font.
  if (!fontPath.empty() && !fillFrom(fontPath, glyphs, load.error)) return load;
  int missing = 0;
  for (const auto& glyph : glyphs) missing += glyph ? 0 : 1;
  // When the named font covers everything, Unifont is not opened and need not be installed.
  if (missing > 0) {
    if (!fillFrom(unifontPath, glyphs, load.error)) {
      if (!fontPath.empty()) {
        load.error = fontPath + " lacks " + std::to_string(missing) +
                     " glyphs of code page 437 and " + load.error;
      }
      return load;
    }
  }
  GlyphSet set;
  std::string absent;
  // Both fonts have had their turn, so one empty slot fails the load; all such codes are gathered
  // to be reported together.
  for (int code = 0; code < 256; ++code) {
    if (glyphs[code]) {
      set[code] = *glyphs[code];
    } else {
      absent += (absent.empty() ? "" : ", ") + std::to_string(code);
    }
  }
  if (!absent.empty()) {
    load.error = "no font has the glyphs of the codes " + absent;
    return load;
  }
  load.glyphs = set;
  return load;
}

}  // namespace picture

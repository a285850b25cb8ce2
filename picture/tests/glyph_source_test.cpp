// The glyph source: .hex, PSF 1 and PSF 2 fonts written by the test, gaps filled from a small
// stand-in for Unifont, and the fonts it refuses.
#include "picture/glyph_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/cp437.h"

namespace picture {
namespace {

namespace fs = std::filesystem;

// A glyph whose rows all hold `byte`.
Glyph filled(uint8_t byte) {
  Glyph glyph;
  glyph.rows.fill(byte);
  return glyph;
}

// %04X pads the code point to four digits, so 'A' gives "0041:" followed by two hex digits for
// each row, 32 in all.
std::string hexLine(char32_t codePoint, const Glyph& glyph) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(codePoint));
  std::string line = text;
  for (uint8_t row : glyph.rows) {
    std::snprintf(text, sizeof text, "%02X", row);
    line += text;
  }
  return line + "\n";
}

// A .hex font with every glyph of code page 437, each code's glyph filled with the code.
std::string fullHexFont() {
  std::string font;
  // Codes 0, 32 and 255 are left out, which leaves 253 glyphs; the count of missing glyphs tested
  // further down depends on this.
  for (int code = 1; code < 255; ++code) {
    if (code != 32) font += hexLine(console::kCp437[code], filled(static_cast<uint8_t>(code)));
  }
  return font;
}

// Writes the low byte first whatever the machine's own byte order: 32 becomes 20 00 00 00.
void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One glyph of a test font with its Unicode table entry; psf2() and psf1() both take it, so the
// same glyphs can be written in either format.
struct PsfGlyph {
  Glyph glyph;
  std::vector<char32_t> codePoints;  // what the Unicode table gives it
  std::vector<char32_t> sequence;    // a combining sequence after the singles, if any
};

// Builds the font in memory: a 32-byte header (four magic bytes and seven numbers), the bitmaps,
// then the table. Width and height change only what the header says. The bitmaps are written as 16
// bytes each regardless, so a font declared 9 wide differs in its header alone.
std::string psf2(const std::vector<PsfGlyph>& glyphs, bool table = true, uint32_t width = 8,
                 uint32_t height = 16) {
  std::string out = "\x72\xb5\x4a\x86";
  putU32(out, 0);   // version
  putU32(out, 32);  // header size
  putU32(out, table ? 1 : 0);
  putU32(out, static_cast<uint32_t>(glyphs.size()));
  // Bytes per glyph, each row rounded up to whole bytes: 16 for a width of 8, 32 for a width of 9.
  putU32(out, height * ((width + 7) / 8));
  putU32(out, height);
  putU32(out, width);
  for (const PsfGlyph& g : glyphs) out.append(g.glyph.rows.begin(), g.glyph.rows.end());
  if (!table) return out;
  for (const PsfGlyph& g : glyphs) {
    for (char32_t c : g.codePoints) out += console::utf8Of(c);
    if (!g.sequence.empty()) {
      // 0xFE opens a sequence and 0xFF closes the glyph's entry. Neither byte can occur in UTF-8,
      // so they cannot be confused with the code points around them.
      out += '\xFE';
      for (char32_t c : g.sequence) out += console::utf8Of(c);
    }
    out += '\xFF';
  }
  return out;
}

// The four-byte header has no glyph count beyond its mode, so 256 glyphs are always written, with
// blank ones after those given. The height must not exceed the rows a Glyph holds, since that many
// are copied from it.
std::string psf1(const std::vector<PsfGlyph>& glyphs, uint8_t height = 16, bool table = true) {
  std::string out = "\x36\x04";
  out += static_cast<char>(table ? 0x02 : 0x00);  // 256 glyphs
  out += static_cast<char>(height);
  for (size_t i = 0; i < 256; ++i) {
    const Glyph glyph = i < glyphs.size() ? glyphs[i].glyph : Glyph{};
    out.append(glyph.rows.begin(), glyph.rows.begin() + height);
  }
  if (!table) return out;
  // Table entries are 16 bits, low byte first, so only code points up to 0xFFFF can be written
  // here.
  auto put16 = [&out](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  for (size_t i = 0; i < 256; ++i) {
    if (i < glyphs.size()) {
      for (char32_t c : glyphs[i].codePoints) put16(c);
      if (!glyphs[i].sequence.empty()) {
        put16(0xFFFE);
        for (char32_t c : glyphs[i].sequence) put16(c);
      }
    }
    // Written for blank glyphs too: entries are matched to glyphs by position, so each of the 256
    // needs its own end mark.
    put16(0xFFFF);
  }
  return out;
}

class GlyphSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("glyph-source-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    unifont_ = write("unifont.hex", fullHexFont());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path for loadGlyphs(). The stream is a temporary, closed at the end of its
  // statement, so the file is complete before the path is handed out; binary mode keeps CR and LF
  // as given.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path dir_;
  std::string unifont_;
};

TEST_F(GlyphSourceTest, UnifontAloneGivesEveryCodeItsGlyphAndTheBlanksStayBlank) {
  const GlyphLoad load = loadGlyphs("", unifont_);
  ASSERT_TRUE(load.glyphs) << load.error;
  for (int code = 0; code < 256; ++code) {
    const bool blank = code == 0 || code == 32 || code == 255;
    EXPECT_EQ((*load.glyphs)[code], blank ? Glyph{} : filled(static_cast<uint8_t>(code))) << code;
  }
}

TEST_F(GlyphSourceTest, HexLinesOfEveryShapeAreReadOrPassedOver) {
  const Glyph smile = filled(0x5A);
  std::string font = "# a comment line\r\n\n";
  font += hexLine(0x263A, smile);                         // code 1, ☺
  font += "0041:" + std::string(64, 'F') + "\n";          // A twice as wide: passed over
  font += "0042:00000000000000FF0000000000000000  \r\n";  // B, with blanks and CR after it
  font += hexLine(0x263A, filled(0x11));                  // a second ☺: the first stands
  const GlyphLoad load = loadGlyphs(write("mine.hex", font), unifont_);
  ASSERT_TRUE(load.glyphs) << load.error;
  EXPECT_EQ((*load.glyphs)[1], smile);
  EXPECT_EQ((*load.glyphs)['A'], filled('A'));  // from Unifont
  Glyph bar;
  // The FF is the eighth pair of digits in the line above, hence row index 7.
  bar.rows[7] = 0xFF;
  EXPECT_EQ((*load.glyphs)['B'], bar);
}

TEST_F(GlyphSourceTest, Psf2AndPsf1FontsGiveTheirGlyphsByTheirUnicodeTables) {
  const std::vector<PsfGlyph> glyphs = {
      {filled(0x81), {'A', 0x0391}, {}},        // A, and Greek capital alpha which looks the same
      {filled(0x42), {0x2500}, {'x', 0x0301}},  // ─ (code 196); a sequence that is not kept
      {filled(0x24), {0x00E9}, {}},             // é (code 130)
  };
  // One set of expectations for both formats, since the glyphs and their tables are the same.
  for (const auto& [name, bytes] : {std::pair{std::string("mine.psf2"), psf2(glyphs)},
                                    std::pair{std::string("mine.psf1"), psf1(glyphs)}}) {
    const GlyphLoad load = loadGlyphs(write(name, bytes), unifont_);
    ASSERT_TRUE(load.glyphs) << name << ": " << load.error;
    EXPECT_EQ((*load.glyphs)['A'], filled(0x81)) << name;
    EXPECT_EQ((*load.glyphs)[196], filled(0x42)) << name;
    EXPECT_EQ((*load.glyphs)[130], filled(0x24)) << name;
    EXPECT_EQ((*load.glyphs)['x'], filled('x')) << name << ": from Unifont, not the sequence";
    EXPECT_EQ((*load.glyphs)[1], filled(1)) << name << ": the gaps come from Unifont";
  }
}

TEST_F(GlyphSourceTest, FontsThatCannotBeUsedAreNamedWithTheReason) {
  const std::vector<PsfGlyph> one = {{filled(1), {'A'}, {}}};
  std::string truncatedTable = psf2(one);
  truncatedTable.pop_back();  // the table's closing 0xFF
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  // Each font has one thing wrong. cut.psf1 announces 256 glyphs of 16 bytes, 4096 in all, but
  // holds 100. badutf8.psf2 keeps the 32-byte header and the one 16-byte glyph, then puts 0xC0,
  // which is never valid in UTF-8, where the table starts.
  const Case cases[] = {
      {"bad.hex", "0041:ZZ00000000000000000000000000000000\n", "line 1 is not CODEPOINT:HEX"},
      {"short.hex", "0041:0000\n", "line 1 is not CODEPOINT:HEX"},
      {"wide.psf2", psf2(one, true, 9, 16), "its glyphs are 9 x 16, not 8 x 16"},
      {"tall.psf1", psf1(one, 14), "its glyphs are 8 x 14, not 8 x 16"},
      {"untabled.psf2", psf2(one, false), "it has no Unicode table"},
      {"untabled.psf1", psf1(one, 16, false), "it has no Unicode table"},
      {"cut.psf2", truncatedTable, "its Unicode table is cut short"},
      {"cut.psf1", std::string("\x36\x04\x02\x10", 4) + std::string(100, '\0'),
       "its glyphs are cut short"},
      {"badutf8.psf2", psf2(one).substr(0, 48) + "\xC0\xFF", "its Unicode table is malformed"},
  };
  // The message is searched rather than compared whole; it must name the file as well as the
  // reason.
  for (const Case& c : cases) {
    const GlyphLoad load = loadGlyphs(write(c.name, c.bytes), unifont_);
    EXPECT_FALSE(load.glyphs) << c.name;
    EXPECT_NE(load.error.find(c.name), std::string::npos) << load.error;
    EXPECT_NE(load.error.find(c.reason), std::string::npos) << c.name << ": " << load.error;
  }
}

TEST_F(GlyphSourceTest, AMissingFontFileIsAClearMessage) {
  const std::string nowhere = (dir_ / "nowhere.psf").string();
  GlyphLoad load = loadGlyphs(nowhere, unifont_);
  EXPECT_FALSE(load.glyphs);
  EXPECT_EQ(load.error, "cannot read the font " + nowhere + ": No such file or directory");

  // The same missing file in the other role must give the same message.
  load = loadGlyphs("", nowhere);
  EXPECT_FALSE(load.glyphs);
  EXPECT_EQ(load.error, "cannot read the font " + nowhere + ": No such file or directory");

  // A font with gaps and no Unifont to fill them says both.
  load = loadGlyphs(write("few.hex", hexLine('A', filled(1))), nowhere);
  // The font supplies only 'A' of the 253 glyphs needed, which leaves 252.
  EXPECT_FALSE(load.glyphs);
  EXPECT_NE(load.error.find("lacks 252 glyphs"), std::string::npos) << load.error;
  EXPECT_NE(load.error.find(nowhere), std::string::npos) << load.error;

  // A Unifont that lacks glyphs names the codes.
  load = loadGlyphs("", write("partial.hex", hexLine('A', filled(1))));
  EXPECT_FALSE(load.glyphs);
  EXPECT_NE(load.error.find("no font has the glyphs of the codes 1, 2, 3,"), std::string::npos)
      << load.error;
}

TEST_F(GlyphSourceTest, OnlyARegularFileOfABoundedSizeIsAFont) {
  const std::string fifo = (dir_ / "font.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = write("huge.hex", "");
  // One byte over the bound, the smallest size that must be refused.
  fs::resize_file(huge, kMaxFontBytes + 1);  // sparse: nothing is written
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir_.string(), "it is a directory"},
      {fifo, "it is not a regular file"},         // opening it would wait for a writer
      {"/dev/zero", "it is not a regular file"},  // reading it would never end
      {huge, "it is larger than 32 MiB, which no font is"},
  };
  for (const auto& c : cases) {
    // Each path is tried both as the chosen font and as the Unifont, so neither role can skip the
    // checks.
    for (const bool asUnifont : {false, true}) {
      const GlyphLoad load = asUnifont ? loadGlyphs("", c.path) : loadGlyphs(c.path, unifont_);
      EXPECT_FALSE(load.glyphs) << c.path;
      EXPECT_EQ(load.error, "cannot read the font " + c.path + ": " + c.reason) << load.error;
    }
  }
  // At the bound a file is still read (and here found to be no font).
  fs::resize_file(huge, kMaxFontBytes);
  // "cannot use" instead of "cannot read" shows that the file passed the size check and failed on
  // its contents.
  EXPECT_NE(loadGlyphs(huge, unifont_).error.find("cannot use the font"), std::string::npos);
}

}  // namespace
}  // namespace picture

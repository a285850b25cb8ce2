// The terminal's key decoder: curses key codes, bytes, UTF-8 and escape sequences to key texts.
#include "console/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/key_queue.h"

namespace console {
namespace {

// Negative, so it cannot collide with a byte or a curses key code in the same input list; decode
// turns it into a call of endOfInput.
constexpr int kBurstEnd = -1;  // the input waiting ran out here

// One table row: the codes fed in and the key texts expected out, oldest first. An empty keys list
// means the input must produce no key at all. utf8 comes last so that only the Latin-1 rows need
// to give it.
struct Case {
  const char* name;
  std::vector<int> input;
  std::vector<std::string> keys;
  bool utf8 = true;
};

// Bytes of a text as decoder input.
std::vector<int> bytes(const std::string& text) {
  // Going through unsigned char keeps bytes above 127 positive; where char is signed, 0xFF would
  // otherwise become -1 and read as kBurstEnd. A literal passed in ends at its first NUL, so the
  // ctrl-space case writes its 0 as a number instead.
  std::vector<int> out;
  for (unsigned char c : text) out.push_back(c);
  return out;
}

// The first list is taken by value and extended, so the caller's own list is unchanged. Calls nest
// to put a kBurstEnd between two byte strings.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A key text of one byte; codes above 127, such as 130, are code page 437 codes and not Unicode.
std::string key(int code) { return std::string(1, static_cast<char>(code)); }
// Expected texts come from the program's own extendedKey, so these tests pin down the scan number
// of each key but not how that number is encoded in the text.
std::string ext(int scan) { return extendedKey(scan); }

// Each case gets a new decoder, so a sequence left half-read by one row cannot affect the next.
std::vector<std::string> decode(const Case& c) {
  TerminalKeyDecoder decoder(c.utf8);
  for (int code : c.input) {
    if (code == kBurstEnd) {
      decoder.endOfInput();
    } else {
      decoder.feed(code);
    }
  }
  // The input of every case ends with a burst end even when its row lists none. Without it a lone
  // Esc at the end would still be held and its key would be missing.
  decoder.endOfInput();
  return decoder.takeKeys();
}

// Writes keys as byte numbers, since many are control codes that would not print: "A" then Enter
// gives [65][13]. The brackets keep key boundaries visible, so one key of two bytes, [97,98],
// differs from two keys, [97][98]. An empty list gives an empty string.
std::string show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    out += '[';
    for (size_t i = 0; i < k.size(); ++i) {
      out += (i ? "," : "") + std::to_string(static_cast<unsigned char>(k[i]));
    }
    out += ']';
  }
  return out;
}

// Function keys F1 to F10 follow the rule 58 + n (F5 is 63), but F12 breaks it with 134, and F13
// yields nothing. Codes for the keypad's corners and the bound keypad digits must give the same
// texts as the plain cursor keys, and the 5 in the middle gives none.
TEST(TerminalKeyDecoder, CursesKeyCodes) {
  using namespace curses_key;
  const std::vector<Case> cases = {
      {"up", {kUp}, {ext(72)}},
      {"down", {kDown}, {ext(80)}},
      {"left", {kLeft}, {ext(75)}},
      {"right", {kRight}, {ext(77)}},
      {"home", {kHome}, {ext(71)}},
      {"end", {kEnd}, {ext(79)}},
      {"page up", {kPpage}, {ext(73)}},
      {"page down", {kNpage}, {ext(81)}},
      {"insert", {kIc}, {ext(82)}},
      {"delete", {kDc}, {ext(83)}},
      {"F1", {kF0 + 1}, {ext(59)}},
      {"F5", {kF0 + 5}, {ext(63)}},
      {"F10", {kF0 + 10}, {ext(68)}},
      {"F12", {kF0 + 12}, {ext(134)}},
      {"F13 has no key here", {kF0 + 13}, {}},
      {"keypad 7", {kA1}, {ext(71)}},
      {"keypad 9", {kA3}, {ext(73)}},
      {"keypad 5 is ignored", {kB2}, {}},
      {"keypad 1", {kC1}, {ext(79)}},
      {"keypad 3", {kC3}, {ext(81)}},
      {"keypad enter", {kEnter}, {key(13)}},
      {"backspace", {kBackspace}, {key(8)}},
      {"vt220 find is home", {kFind}, {ext(71)}},
      {"vt220 select is end", {kSelect}, {ext(79)}},
      {"shifted left", {kSleft}, {ext(75)}},
      {"back tab", {kBtab}, {ext(15)}},
      {"bound keypad 0", {kKeypadDigit0}, {ext(82)}},
      {"bound keypad 2", {kKeypadDigit0 + 2}, {ext(80)}},
      {"bound keypad 5 is ignored", {kKeypadDigit0 + 5}, {}},
      {"bound keypad 8", {kKeypadDigit0 + 8}, {ext(72)}},
      {"bound keypad point", {kKeypadPoint}, {ext(83)}},
      {"bound keypad enter", {kKeypadEnter}, {key(13)}},
      {"resize is no key", {kResize}, {}},
      {"codes in a row keep their order", {kUp, 'x', kF0 + 1}, {ext(72), "x", ext(59)}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
  // tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(show(decode(c)), show(c.keys)) << c.name;
}

// What Esc means depends on what follows in the same burst: a letter joins it into one Alt key
// (Esc x is scan 45), while a digit, Enter, another Esc or a curses key leaves it as a key of its
// own. A [ would open a sequence, so the row with a burst end between the two checks that they
// then stay separate keys.
TEST(TerminalKeyDecoder, SingleBytes) {
  // Where a hex escape is followed by a character that is itself a hex digit, the literal is split
  // in two; otherwise "\x1b5" would be read as one longer escape.
  const std::vector<Case> cases = {
      {"letter", bytes("A"), {"A"}},
      {"lower case", bytes("q"), {"q"}},
      {"digit", bytes("7"), {"7"}},
      {"blank", bytes(" "), {" "}},
      {"enter arrives as carriage return", bytes("\r"), {key(13)}},
      {"ctrl-j stays a line feed", bytes("\n"), {key(10)}},
      {"tab", bytes("\t"), {key(9)}},
      {"delete byte is backspace", bytes("\x7f"), {key(8)}},
      {"ctrl-h is backspace", bytes("\b"), {key(8)}},
      {"ctrl-a", bytes("\x01"), {key(1)}},
      {"ctrl-c is an ordinary key", bytes("\x03"), {key(3)}},
      {"ctrl-z", bytes("\x1a"), {key(26)}},
      {"ctrl-backslash", bytes("\x1c"), {key(28)}},
      {"ctrl-space has no key", {0}, {}},
      {"lone esc", bytes("\x1b"), {key(27)}},
      {"two escs", bytes("\x1b\x1b"), {key(27), key(27)}},
      {"esc then enter", bytes("\x1b\r"), {key(27), key(13)}},
      {"esc then a digit",
       bytes("\x1b"
             "5"),
       {key(27), "5"}},
      {"esc then a curses key", join(bytes("\x1b"), {curses_key::kUp}), {key(27), ext(72)}},
      {"esc alone in each burst",
       join(bytes("\x1b"), join({kBurstEnd}, bytes("["))),
       {key(27), "["}},
      {"alt with a letter", bytes("\x1bx"), {ext(45)}},
      {"alt with a capital", bytes("\x1bQ"), {ext(16)}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(decode(c)), show(c.keys)) << c.name;
}

// Different sequences for one key must give one text: Home arrives as a letter (H) or as a number
// (1 or 7). A second parameter, as in 1;5A, holds modifiers and does not change the key. Function
// key numbers have a gap: 11 to 15 are F1 to F5, so 15 gives 63, but F6 is 17, giving 64.
// Sequences with no matching key are swallowed whole, so none of their bytes turn up as typed
// text, while a control byte inside one ends it and still counts as a key.
TEST(TerminalKeyDecoder, EscapeSequencesCursesLeftUndecoded) {
  const std::vector<Case> cases = {
      {"csi up", bytes("\x1b[A"), {ext(72)}},
      {"csi down", bytes("\x1b[B"), {ext(80)}},
      {"csi right", bytes("\x1b[C"), {ext(77)}},
      {"csi left", bytes("\x1b[D"), {ext(75)}},
      {"ctrl up keeps the key", bytes("\x1b[1;5A"), {ext(72)}},
      {"ss3 up", bytes("\x1bOA"), {ext(72)}},
      {"rxvt shifted up", bytes("\x1b[a"), {ext(72)}},
      {"csi home", bytes("\x1b[H"), {ext(71)}},
      {"csi end", bytes("\x1b[F"), {ext(79)}},
      {"ss3 home", bytes("\x1bOH"), {ext(71)}},
      {"vt220 home", bytes("\x1b[1~"), {ext(71)}},
      {"insert", bytes("\x1b[2~"), {ext(82)}},
      {"delete", bytes("\x1b[3~"), {ext(83)}},
      {"shifted delete", bytes("\x1b[3;2~"), {ext(83)}},
      {"vt220 end", bytes("\x1b[4~"), {ext(79)}},
      {"page up", bytes("\x1b[5~"), {ext(73)}},
      {"page down", bytes("\x1b[6~"), {ext(81)}},
      {"rxvt home", bytes("\x1b[7~"), {ext(71)}},
      {"rxvt end", bytes("\x1b[8~"), {ext(79)}},
      {"xterm F1", bytes("\x1bOP"), {ext(59)}},
      {"xterm F4", bytes("\x1bOS"), {ext(62)}},
      {"modified F2", bytes("\x1b[1;2Q"), {ext(60)}},
      {"vt220 F1", bytes("\x1b[11~"), {ext(59)}},
      {"F5", bytes("\x1b[15~"), {ext(63)}},
      {"F6 skips 16", bytes("\x1b[17~"), {ext(64)}},
      {"F10", bytes("\x1b[21~"), {ext(68)}},
      {"linux F1", bytes("\x1b[[A"), {ext(59)}},
      {"linux F5", bytes("\x1b[[E"), {ext(63)}},
      {"back tab", bytes("\x1b[Z"), {ext(15)}},
      {"keypad 0 in application mode", bytes("\x1bOp"), {ext(82)}},
      {"keypad 1", bytes("\x1bOq"), {ext(79)}},
      {"keypad 4", bytes("\x1bOt"), {ext(75)}},
      {"keypad 5 is ignored", bytes("\x1bOu"), {}},
      {"keypad 6", bytes("\x1bOv"), {ext(77)}},
      {"keypad 9", bytes("\x1bOy"), {ext(73)}},
      {"keypad point", bytes("\x1bOn"), {ext(83)}},
      {"keypad enter", bytes("\x1bOM"), {key(13)}},
      {"keypad plus", bytes("\x1bOk"), {"+"}},
      {"keypad minus", bytes("\x1bOm"), {"-"}},
      {"xterm keypad 5 is ignored", bytes("\x1b[E"), {}},
      {"unknown number is dropped", bytes("\x1b[99~"), {}},
      {"focus report is dropped", bytes("\x1b[I"), {}},
      {"keys after a sequence", bytes("\x1b[Ab\x1b[B"), {ext(72), "b", ext(80)}},
      {"broken sequence keeps the next key", bytes("\x1b[1\x01"), {key(1)}},
      {"unfinished sequence is dropped at the burst end",
       join(bytes("\x1b[1"), join({kBurstEnd}, bytes("A"))),
       {"A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(show(decode(c)), show(c.keys)) << c.name;
}

// Characters must come out as their code page 437 codes, and those without one are dropped. U+263A
// does have a code there, 1, but passing it on would look like ctrl-a, so it is dropped too. When
// a burst end splits a character, its first byte is forgotten and the late continuation byte
// counts as stray, leaving only z.
TEST(TerminalKeyDecoder, TextBeyondAscii) {
  const std::vector<Case> cases = {
      {"e acute", bytes("\xc3\xa9"), {key(130)}},
      {"c cedilla capital", bytes("\xc3\x87"), {key(128)}},
      {"pound sign", bytes("\xc2\xa3"), {key(156)}},
      {"light shade", bytes("\xe2\x96\x91"), {key(176)}},
      {"upper half block", bytes("\xe2\x96\x80"), {key(223)}},
      {"no-break space", bytes("\xc2\xa0"), {key(255)}},
      {"euro sign has no glyph", bytes("\xe2\x82\xac"), {}},
      {"four-byte character has no glyph", bytes("\xf0\x9f\x98\x80"), {}},
      {"glyph of a control code is not a control key", bytes("\xe2\x98\xba"), {}},
      {"broken character keeps the next key",
       bytes("\xc3"
             "A"),
       {"A"}},
      {"stray continuation byte",
       bytes("\xa9"
             "b"),
       {"b"}},
      {"character split by a burst end is dropped",
       join(bytes("\xc3"), join({kBurstEnd}, bytes("\xa9z"))),
       {"z"}},
      {"latin-1 terminal", bytes("\xe9"), {key(130)}, false},
      {"latin-1 byte without glyph", bytes("\xa4"), {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(show(decode(c)), show(c.keys)) << c.name;
}

// Leaves the decoder with two finished keys and ESC [ 1 half-read. Had clear kept the sequence,
// the A fed next would complete it as cursor up instead of arriving as a letter; had it kept the
// keys, a and b would come first.
TEST(TerminalKeyDecoder, ClearForgetsKeysAndHalfReadSequences) {
  TerminalKeyDecoder decoder;
  for (int code : bytes("ab\x1b[1")) decoder.feed(code);
  decoder.clear();
  for (int code : bytes("A")) decoder.feed(code);
  decoder.endOfInput();
  EXPECT_EQ(show(decoder.takeKeys()), show({"A"}));
  // The call above emptied the list, so a second one has nothing left to hand over.
  EXPECT_TRUE(decoder.takeKeys().empty());
}

}  // namespace
}  // namespace console

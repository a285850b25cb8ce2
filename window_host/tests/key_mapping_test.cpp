// The window's key mapping as a table: each press (and the text SDL sends with it) and the keys
// the programs receive, the same texts the terminal console delivers.
#include "window_host/key_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/key_queue.h"

namespace window_host {
namespace {

using console::extendedKey;

// One byte per key: key(130) holds the single byte 0x82, whatever the signedness of char.
std::string key(int code) { return std::string(1, static_cast<char>(code)); }

// One press: its key code and modifiers, and the text SDL sends after it ("" for none).
struct Press {
  // Must stay implicit, because the table builds presses from bare braces: {SDLK_UP} becomes a
  // press with no modifiers and no text.
  Press(SDL_Keycode s, uint16_t m = KMOD_NONE, std::string t = "")
      : sym(s), mod(m), text(std::move(t)) {}
  // SDLK_UNKNOWN marks text that arrives without a key press; the test loop then skips keyDown().
  SDL_Keycode sym;
  uint16_t mod;
  // UTF-8 bytes, so one character may take several: "\xC3\xA9" is a single character and is
  // expected as the one key 130.
  std::string text;
};

struct Case {
  const char* name;
  // Played in order through one mapper, so what an earlier press leaves behind can affect a later
  // one.
  std::vector<Press> presses;
  // The keys of all presses run together in order, not one entry per press; a press may add none
  // or several.
  std::vector<std::string> keys;
  // Rows that leave this out also assert that no press toggles full screen.
  int fullScreenToggles = 0;
};

// Writes each key as its byte values in brackets, so control codes stay readable in a failure and
// key boundaries count: the keys "a" and "b" give [97][98], but a single key "ab" gives [97,98].
std::string show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    out += '[';
    for (size_t i = 0; i < k.size(); ++i) {
      // Without the unsigned cast, byte 130 would print as -126 where char is signed.
      out += (i ? "," : "") + std::to_string(static_cast<unsigned char>(k[i]));
    }
    out += ']';
  }
  // No keys at all give an empty string, which is what rows expecting {} compare against.
  return out;
}

TEST(KeyMapping, PressesAndTextGiveTheTerminalsKeyTexts) {
  // Several rows pin down edges. In "\xC3(\x80z" the lead byte lacks its continuation and \x80 has
  // no lead, so only "(" and "z" remain. Keypad 5 with Num Lock expects neither a cursor code nor
  // its digit.
  const Case cases[] = {
      {"letters come as typed text",
       {{SDLK_a, KMOD_NONE, "a"}, {SDLK_a, KMOD_LSHIFT, "A"}},
       {"a", "A"}},
      {"shifted digit on a US layout", {{SDLK_1, KMOD_LSHIFT, "!"}}, {"!"}},
      {"a French layout's 1 key types &", {{SDLK_AMPERSAND, KMOD_NONE, "&"}}, {"&"}},
      {"AltGr with q types @ on a German layout", {{SDLK_q, KMOD_RALT, "@"}}, {"@"}},
      {"a character beyond ASCII in code page 437", {{SDLK_e, KMOD_NONE, "\xC3\xA9"}}, {key(130)}},
      {"a character code page 437 lacks is dropped", {{SDLK_e, KMOD_NONE, "\xE2\x82\xAC"}}, {}},
      {"the no-break space is 255", {{SDLK_SPACE, KMOD_RALT, "\xC2\xA0"}}, {key(255)}},
      {"space", {{SDLK_SPACE, KMOD_NONE, " "}}, {" "}},
      {"Enter, Esc, Backspace, Tab",
       {{SDLK_RETURN}, {SDLK_ESCAPE}, {SDLK_BACKSPACE}, {SDLK_TAB}},
       {key(13), key(27), key(8), key(9)}},
      {"Shift+Tab is the back tab", {{SDLK_TAB, KMOD_RSHIFT}}, {extendedKey(15)}},
      {"keypad Enter", {{SDLK_KP_ENTER}}, {key(13)}},
      {"the cursor block",
       {{SDLK_UP},
        {SDLK_DOWN},
        {SDLK_LEFT},
        {SDLK_RIGHT},
        {SDLK_HOME},
        {SDLK_END},
        {SDLK_PAGEUP},
        {SDLK_PAGEDOWN},
        {SDLK_INSERT},
        {SDLK_DELETE}},
       {extendedKey(72), extendedKey(80), extendedKey(75), extendedKey(77), extendedKey(71),
        extendedKey(79), extendedKey(73), extendedKey(81), extendedKey(82), extendedKey(83)}},
      {"shifted and controlled cursor keys are the cursor keys",
       {{SDLK_UP, KMOD_LSHIFT}, {SDLK_LEFT, KMOD_LCTRL}},
       {extendedKey(72), extendedKey(75)}},
      {"the keypad without Num Lock",
       {{SDLK_KP_7},
        {SDLK_KP_8},
        {SDLK_KP_9},
        {SDLK_KP_4},
        {SDLK_KP_6},
        {SDLK_KP_1},
        {SDLK_KP_2},
        {SDLK_KP_3},
        {SDLK_KP_0},
        {SDLK_KP_PERIOD},
        {SDLK_KP_5}},
       {extendedKey(71), extendedKey(72), extendedKey(73), extendedKey(75), extendedKey(77),
        extendedKey(79), extendedKey(80), extendedKey(81), extendedKey(82), extendedKey(83)}},
      {"the keypad with Num Lock: cursor codes, its digits swallowed",
       {{SDLK_KP_8, KMOD_NUM, "8"}, {SDLK_KP_5, KMOD_NUM, "5"}, {SDLK_KP_PERIOD, KMOD_NUM, ","}},
       {extendedKey(72), extendedKey(83)}},
      {"the keypad's operators type their characters",
       {{SDLK_KP_PLUS, KMOD_NONE, "+"}, {SDLK_KP_MULTIPLY, KMOD_NONE, "*"}},
       {"+", "*"}},
      {"F1-F10 and F12",
       {{SDLK_F1}, {SDLK_F2}, {SDLK_F9}, {SDLK_F10}, {SDLK_F12}},
       {extendedKey(59), extendedKey(60), extendedKey(67), extendedKey(68), extendedKey(134)}},
      {"Ctrl+letter, whatever Shift",
       {{SDLK_a, KMOD_LCTRL}, {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT}},
       {key(1), key(26)}},
      {"Ctrl+C is the break key", {{SDLK_c, KMOD_LCTRL}}, {key(3)}},
      {"Ctrl+Break", {{SDLK_PAUSE, KMOD_LCTRL}}, {key(3)}},
      {"Pause alone is no key", {{SDLK_PAUSE}}, {}},
      {"Ctrl+[ \\ ]",
       {{SDLK_LEFTBRACKET, KMOD_LCTRL},
        {SDLK_BACKSLASH, KMOD_LCTRL},
        {SDLK_RIGHTBRACKET, KMOD_LCTRL}},
       {key(27), key(28), key(29)}},
      {"Ctrl+Space is no key, and its text no key either", {{SDLK_SPACE, KMOD_LCTRL, " "}}, {}},
      {"Ctrl with a digit types the digit", {{SDLK_1, KMOD_LCTRL, "1"}}, {"1"}},
      {"Alt+letter: the letter's scan code, its text swallowed",
       {{SDLK_a, KMOD_LALT, "a"}, {SDLK_z, KMOD_LALT | KMOD_LSHIFT, "Z"}, {SDLK_x, KMOD_LALT, "x"}},
       {extendedKey(30), extendedKey(44), extendedKey(45)}},
      {"a press's swallowed text does not swallow the next press's",
       {{SDLK_KP_8, KMOD_NUM, ""}, {SDLK_8, KMOD_NONE, "8"}},
       {extendedKey(72), "8"}},
      {"a text of several characters (an input method's) gives them all",
       {{SDLK_UNKNOWN, KMOD_NONE, "ab\xC3\xBC"}},
       {"a", "b", key(129)}},
      {"malformed UTF-8 is dropped", {{SDLK_UNKNOWN, KMOD_NONE, "\xC3(\x80z"}}, {"(", "z"}},
      {"F11 and Alt+Enter switch full screen and deliver nothing",
       {{SDLK_F11}, {SDLK_RETURN, KMOD_LALT}, {SDLK_KP_ENTER, KMOD_RALT}},
       {},
       3},
  };
  for (const Case& c : cases) {
    // A fresh mapper for each row keeps a swallowed text in one case from leaking into the next.
    KeyMapper mapper;
    std::vector<std::string> keys;
    int toggles = 0;
    for (const Press& press : c.presses) {
      if (press.sym != SDLK_UNKNOWN) {
        // The press goes in before its text, the order SDL uses, because the mapper decides here
        // whether the text is dropped: Alt+A yields extendedKey(30) and the "a" that follows must
        // add nothing.
        const KeyDown down = mapper.keyDown(press.sym, press.mod);
        if (down.key) keys.push_back(*down.key);
        // Counted apart from the keys, so the full screen row can demand three toggles and an
        // empty key list together.
        if (down.command == WindowCommand::toggleFullScreen) ++toggles;
      }
      // An empty text means no text event at all. Keypad 8 with "" is thus followed directly by
      // the next keyDown(), and the "8" typed then must still come through.
      if (!press.text.empty()) {
        // One text can yield several keys, as "ab\xC3\xBC" gives "a", "b" and 129, or none, as for
        // the euro sign.
        for (const std::string& k : mapper.textInput(press.text)) keys.push_back(k);
      }
    }
    EXPECT_EQ(show(keys), show(c.keys)) << c.name;
    EXPECT_EQ(toggles, c.fullScreenToggles) << c.name;
  }
}

}  // namespace
}  // namespace window_host

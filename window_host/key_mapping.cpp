#include "window_host/key_mapping.h"

#include <array>
#include <utility>

#include "console/core/cp437.h"
#include "console/core/key_queue.h"
#include "console/keys/scan_codes.h"

namespace window_host {
namespace {

namespace scan = console::scan;

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kBreak = 3;
constexpr int kNoKey = -1;  // a press that delivers nothing (keypad 5, Ctrl+Space)

std::string charKey(int code) { return std::string(1, static_cast<char>(code)); }

struct ScanEntry {
  SDL_Keycode key;
  int scan;
};

// The cursor block and the keypad. SDL reports the keypad's own key codes whatever the state of
// Num Lock; the programs switch Num Lock off, so the keypad always delivers the cursor codes.
constexpr std::array<ScanEntry, 21> kScanKeys = {{
    {SDLK_UP, scan::kUp},
    {SDLK_DOWN, scan::kDown},
    {SDLK_LEFT, scan::kLeft},
    {SDLK_RIGHT, scan::kRight},
    {SDLK_HOME, scan::kHome},
    {SDLK_END, scan::kEnd},
    {SDLK_PAGEUP, scan::kPgUp},
    {SDLK_PAGEDOWN, scan::kPgDn},
    {SDLK_INSERT, scan::kIns},
    {SDLK_DELETE, scan::kDel},
    {SDLK_KP_0, scan::kKeypadDigit[0]},
    {SDLK_KP_1, scan::kKeypadDigit[1]},
    {SDLK_KP_2, scan::kKeypadDigit[2]},
    {SDLK_KP_3, scan::kKeypadDigit[3]},
    {SDLK_KP_4, scan::kKeypadDigit[4]},
    {SDLK_KP_5, kNoKey},
    {SDLK_KP_6, scan::kKeypadDigit[6]},
    {SDLK_KP_7, scan::kKeypadDigit[7]},
    {SDLK_KP_8, scan::kKeypadDigit[8]},
    {SDLK_KP_9, scan::kKeypadDigit[9]},
    {SDLK_KP_PERIOD, scan::kDel},
}};

// The key text of a press without Alt or Ctrl that is no typed character, or nullopt.
std::optional<std::string> plainKey(SDL_Keycode key, bool shift) {
  for (const ScanEntry& entry : kScanKeys) {
    if (entry.key == key) return entry.scan == kNoKey ? "" : console::extendedKey(entry.scan);
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return console::extendedKey(scan::kF1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_F12:
      return console::extendedKey(scan::kF11 + 1);
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return charKey(kEnter);
    case SDLK_ESCAPE:
      return charKey(kEsc);
    case SDLK_BACKSPACE:
      return charKey(kBackspace);
    case SDLK_TAB:
      return shift ? console::extendedKey(scan::kBackTab) : charKey(kTab);
    default:
      return std::nullopt;
  }
}

// Ctrl with a letter gives codes 1-26, with [ \ ] codes 27-29 (Esc and the two the terminal's
// raw mode passes on), with Break code 3; Ctrl+Space gives nothing.
std::optional<std::string> controlKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return charKey(key - SDLK_a + 1);
  switch (key) {
    case SDLK_LEFTBRACKET:
      return charKey(kEsc);
    case SDLK_BACKSLASH:
      return charKey(28);
    case SDLK_RIGHTBRACKET:
      return charKey(29);
    case SDLK_PAUSE:
      return charKey(kBreak);
    case SDLK_SPACE:
      return "";
    default:
      return std::nullopt;
  }
}

// One UTF-8 character from the front of `text`, which it removes; 0 for a malformed one.
char32_t takeCodePoint(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  text.remove_prefix(1);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (more == 0) return 0;  // a continuation byte without its lead
  char32_t value = lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (text.empty() || (static_cast<unsigned char>(text[0]) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (static_cast<unsigned char>(text[0]) & 0x3F);
    text.remove_prefix(1);
  }
  return value;
}

}  // namespace

KeyDown KeyMapper::keyDown(SDL_Keycode key, uint16_t modifiers) {
  swallowText_ = false;
  const bool alt = modifiers & KMOD_ALT;
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
    swallowText_ = true;
    return {std::nullopt, WindowCommand::toggleFullScreen};
  }
  if (key == SDLK_F11) return {std::nullopt, WindowCommand::toggleFullScreen};

  std::optional<std::string> text;
  if ((modifiers & KMOD_LALT) && key >= SDLK_a && key <= SDLK_z) {
    text = console::extendedKey(scan::kAltLetter[key - SDLK_a]);
  } else if (modifiers & KMOD_CTRL) {
    text = controlKey(key);
  }
  if (!text) text = plainKey(key, modifiers & KMOD_SHIFT);
  if (!text) return {};  // a printable key: its character comes as typed text
  swallowText_ = true;
  if (text->empty()) return {};
  return {std::move(text), WindowCommand::none};
}

std::vector<std::string> KeyMapper::textInput(std::string_view utf8) {
  std::vector<std::string> keys;
  if (swallowText_) {
    swallowText_ = false;
    return keys;
  }
  while (!utf8.empty()) {
    const char32_t codePoint = takeCodePoint(utf8);
    if (codePoint >= 0x20 && codePoint < 0x7F) {
      keys.push_back(charKey(static_cast<int>(codePoint)));
    } else if (const int code = console::cp437KeyOf(codePoint)) {
      keys.push_back(charKey(code));
    }
  }
  return keys;
}

}  // namespace window_host

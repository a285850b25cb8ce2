// The window's keys as the programs' key texts, the same texts the terminal console delivers.
// Key presses (SDL_KEYDOWN) give the keys without a character of their own: the cursor block, the
// keypad (as with Num Lock off: the cursor keys), F1-F10 and F12, Enter, Esc, Backspace, Tab,
// Alt+letter (the left Alt: the right one is AltGr on many layouts), Ctrl+letter and Ctrl+Break.
// Typed text (SDL_TEXTINPUT) gives the printable characters, so that the layout and Shift give
// the character typed, mapped back to code page 437. A press that gave (or swallowed) a key
// swallows the text of the same press, so no key arrives twice. Alt+Enter and F11 switch full
// screen instead. Pure: SDL's key code constants only.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace window_host {

enum class WindowCommand { none, toggleFullScreen };

struct KeyDown {
  std::optional<std::string> key;  // the key text to deliver
  WindowCommand command = WindowCommand::none;
};

class KeyMapper {
 public:
  // A key press (or its repeat): `modifiers` are SDL's KMOD_* bits.
  KeyDown keyDown(SDL_Keycode key, uint16_t modifiers);
  // Text typed, in UTF-8: the keys of its characters (none when the last press swallows it).
  std::vector<std::string> textInput(std::string_view utf8);

 private:
  bool swallowText_ = false;
};

}  // namespace window_host

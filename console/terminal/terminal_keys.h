// Turns what the terminal delivers (curses key codes, bytes, UTF-8 text and the escape sequences
// curses passes on undecoded) into the key texts of pollKey. Pure: no curses and no clock; the
// caller marks the end of each burst of input, which is when a held Esc stands alone.
#pragma once

#include <string>
#include <vector>

namespace console {

// The ncurses key codes the decoder knows; the terminal backend checks each against curses when it
// compiles. kKeypad* are the codes the backend binds with define_key to the keypad's application
// sequences, which terminfo often lacks (ESC O p ... ESC O y under tmux and screen).
namespace curses_key {
inline constexpr int kMin = 0401;
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kLeft = 0404;
inline constexpr int kRight = 0405;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // function key n is kF0 + n
inline constexpr int kDc = 0512;
inline constexpr int kIc = 0513;
inline constexpr int kNpage = 0522;
inline constexpr int kPpage = 0523;
inline constexpr int kEnter = 0527;
inline constexpr int kA1 = 0534;
inline constexpr int kA3 = 0535;
inline constexpr int kB2 = 0536;
inline constexpr int kC1 = 0537;
inline constexpr int kC3 = 0540;
inline constexpr int kBtab = 0541;
inline constexpr int kEnd = 0550;
inline constexpr int kFind = 0552;  // vt220-style terminals send their Home key as Find
inline constexpr int kSdc = 0577;
inline constexpr int kSelect = 0601;  // ... and their End key as Select
inline constexpr int kSend = 0602;
inline constexpr int kShome = 0607;
inline constexpr int kSic = 0610;
inline constexpr int kSleft = 0611;
inline constexpr int kSnext = 0614;
inline constexpr int kSprevious = 0616;
inline constexpr int kSright = 0622;
inline constexpr int kResize = 0632;
inline constexpr int kKeypadDigit0 = 0x7000;  // keypad digit d is kKeypadDigit0 + d
inline constexpr int kKeypadPoint = 0x700A;
inline constexpr int kKeypadEnter = 0x700B;
}  // namespace curses_key

class TerminalKeyDecoder {
 public:
  // utf8Input: the terminal sends UTF-8; otherwise bytes above 127 are taken as Latin-1.
  explicit TerminalKeyDecoder(bool utf8Input = true) : utf8Input_(utf8Input) {}

  // One value from getch: a byte 0-255 or a curses key code (curses_key::kMin and above).
  void feed(int code);
  // Nothing more is waiting now. curses has already waited its escape delay before it handed
  // over a lone Esc, so an Esc still held here is the Esc key; an unfinished sequence is dropped.
  void endOfInput();
  // The keys decoded so far, oldest first; the list is emptied.
  std::vector<std::string> takeKeys();
  // Forgets keys decoded but not taken and any half-read sequence.
  void clear();

 private:
  enum class State { ground, escape, csi, ss3, linuxFunction, utf8 };

  void feedGround(int code);
  void finishCsi(char final);
  void finishSs3(char final);
  // An empty text (a code that stands for no key) is dropped.
  void emit(std::string key) {
    if (!key.empty()) keys_.push_back(std::move(key));
  }

  bool utf8Input_;
  State state_ = State::ground;
  std::string params_;        // parameter bytes of the sequence being read
  char32_t codePoint_ = 0;    // UTF-8 character being assembled
  int continuationLeft_ = 0;  // its continuation bytes still to come
  std::vector<std::string> keys_;
};

}  // namespace console

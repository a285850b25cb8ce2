// The terminal console: shows the cell store through ncursesw and reads the keyboard. The only
// file of the project that includes curses. The terminal shows what the cell store held at the
// last present(); a shadow copy of it lets each present() send only the cells that changed.
#include "console/terminal/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>

#include "console/core/cp437.h"
#include "console/core/real_clock.h"
#include "console/core/screen_store.h"
#include "console/terminal/terminal_guard.h"
#include "console/terminal/terminal_keys.h"
#include "console/terminal/terminal_style.h"

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace console {
namespace {

static_assert(curses_key::kMin == KEY_MIN && curses_key::kDown == KEY_DOWN &&
              curses_key::kUp == KEY_UP && curses_key::kLeft == KEY_LEFT &&
              curses_key::kRight == KEY_RIGHT && curses_key::kHome == KEY_HOME &&
              curses_key::kBackspace == KEY_BACKSPACE && curses_key::kF0 == KEY_F0 &&
              curses_key::kDc == KEY_DC && curses_key::kIc == KEY_IC &&
              curses_key::kNpage == KEY_NPAGE && curses_key::kPpage == KEY_PPAGE &&
              curses_key::kEnter == KEY_ENTER && curses_key::kA1 == KEY_A1 &&
              curses_key::kA3 == KEY_A3 && curses_key::kB2 == KEY_B2 && curses_key::kC1 == KEY_C1 &&
              curses_key::kC3 == KEY_C3 && curses_key::kBtab == KEY_BTAB &&
              curses_key::kEnd == KEY_END && curses_key::kFind == KEY_FIND &&
              curses_key::kSdc == KEY_SDC && curses_key::kSelect == KEY_SELECT &&
              curses_key::kSend == KEY_SEND && curses_key::kShome == KEY_SHOME &&
              curses_key::kSic == KEY_SIC && curses_key::kSleft == KEY_SLEFT &&
              curses_key::kSnext == KEY_SNEXT && curses_key::kSprevious == KEY_SPREVIOUS &&
              curses_key::kSright == KEY_SRIGHT && curses_key::kResize == KEY_RESIZE &&
              curses_key::kKeypadDigit0 > KEY_MAX);

constexpr char kNoTerminal[] =
    "The ISKARN needs a terminal (80 x 25); for testing set ISKARN_CONSOLE=script\n";
constexpr char kEnlarge[] = "Please enlarge the window to 80 x 25";
constexpr int kEscDelayMs = 25;

// The keypad's application-mode sequences that terminfo entries often leave out.
void bindKeypadSequences() {
  char sequence[] = "\033Op";
  for (int digit = 0; digit <= 9; ++digit) {
    sequence[2] = static_cast<char>('p' + digit);
    if (key_defined(sequence) == 0) define_key(sequence, curses_key::kKeypadDigit0 + digit);
  }
  if (key_defined("\033On") == 0) define_key("\033On", curses_key::kKeypadPoint);
  if (key_defined("\033OM") == 0) define_key("\033OM", curses_key::kKeypadEnter);
}

// A terminfo string without its padding marks ($<5> and the like), which only tputs honours.
std::string unpadded(const char* capability) {
  std::string out;
  for (const char* p = capability; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string capabilityText(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return unpadded(value);
}

// What leaves program mode from a signal handler: attributes and colours off, the cursor shown,
// the keypad back in its local mode, and the alternate screen left (or, where the terminal has
// none, the cursor on a new line below the picture).
std::string restoreBytes() {
  std::string bytes = capabilityText("sgr0") + capabilityText("op") + capabilityText("cnorm") +
                      capabilityText("rmkx");
  const std::string leave = capabilityText("rmcup");
  if (!leave.empty()) return bytes + leave;
  char* move = tigetstr("cup");
  if (move != nullptr && move != reinterpret_cast<char*>(-1)) {
    if (char* bottom = tiparm(move, LINES - 1, 0)) bytes += unpadded(bottom);
  }
  return bytes + "\r\n";
}

const cchar_t* lineGlyph(LineGlyph line) {
  switch (line) {
    case LineGlyph::none:
      return nullptr;
    case LineGlyph::hline:
      return WACS_HLINE;
    case LineGlyph::vline:
      return WACS_VLINE;
    case LineGlyph::ulcorner:
      return WACS_ULCORNER;
    case LineGlyph::urcorner:
      return WACS_URCORNER;
    case LineGlyph::llcorner:
      return WACS_LLCORNER;
    case LineGlyph::lrcorner:
      return WACS_LRCORNER;
    case LineGlyph::ltee:
      return WACS_LTEE;
    case LineGlyph::rtee:
      return WACS_RTEE;
    case LineGlyph::btee:
      return WACS_BTEE;
    case LineGlyph::ttee:
      return WACS_TTEE;
    case LineGlyph::plus:
      return WACS_PLUS;
    case LineGlyph::doubleHline:
      return WACS_D_HLINE;
    case LineGlyph::doubleVline:
      return WACS_D_VLINE;
    case LineGlyph::doubleUlcorner:
      return WACS_D_ULCORNER;
    case LineGlyph::doubleUrcorner:
      return WACS_D_URCORNER;
    case LineGlyph::doubleLlcorner:
      return WACS_D_LLCORNER;
    case LineGlyph::doubleLrcorner:
      return WACS_D_LRCORNER;
    case LineGlyph::doubleLtee:
      return WACS_D_LTEE;
    case LineGlyph::doubleRtee:
      return WACS_D_RTEE;
    case LineGlyph::doubleBtee:
      return WACS_D_BTEE;
    case LineGlyph::doubleTtee:
      return WACS_D_TTEE;
    case LineGlyph::doublePlus:
      return WACS_D_PLUS;
    case LineGlyph::block:
      return WACS_BLOCK;
    case LineGlyph::board:
      return WACS_BOARD;
    case LineGlyph::checkerBoard:
      return WACS_CKBOARD;
    case LineGlyph::diamond:
      return WACS_DIAMOND;
    case LineGlyph::degree:
      return WACS_DEGREE;
    case LineGlyph::plusMinus:
      return WACS_PLMINUS;
    case LineGlyph::bullet:
      return WACS_BULLET;
    case LineGlyph::leftArrow:
      return WACS_LARROW;
    case LineGlyph::rightArrow:
      return WACS_RARROW;
    case LineGlyph::upArrow:
      return WACS_UARROW;
    case LineGlyph::downArrow:
      return WACS_DARROW;
    case LineGlyph::lessEqual:
      return WACS_LEQUAL;
    case LineGlyph::greaterEqual:
      return WACS_GEQUAL;
    case LineGlyph::pi:
      return WACS_PI;
    case LineGlyph::sterling:
      return WACS_STERLING;
  }
  return nullptr;
}

class TerminalBackend;
TerminalBackend* gRunning = nullptr;

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(const termios& shellModes, bool utf8) : utf8_(utf8), decoder_(utf8) {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    typeahead(-1);
    curs_set(0);
    leaveok(stdscr, TRUE);
    idlok(stdscr, TRUE);
    bindKeypadSequences();
    startColours();
    findEncodableGlyphs();

    // Library chatter on standard error (the sound system's, for one) would write over the
    // screen: fd 2 goes to /dev/null while curses runs and is given back when the program ends.
    std::fflush(stderr);
    savedStderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }

    gRunning = this;
    terminal_guard::Setup setup;
    setup.ttyFd = STDOUT_FILENO;
    setup.shellModes = shellModes;
    setup.savedStderr = savedStderr_;
    setup.orderlyRestore = [] {
      if (gRunning) gRunning->endCurses();
    };
    terminal_guard::arm(setup, restoreBytes());

    clear();
    tooSmall_ = LINES < kScreenRows || COLS < kScreenCols;
    if (tooSmall_) showNotice();
  }

  ~TerminalBackend() override {
    endCurses();
    if (gRunning == this) gRunning = nullptr;
  }

  DisplayKind displayKind() const override {
    return mode_ == ColourMode::mono ? DisplayKind::mono80 : DisplayKind::colour80;
  }

  void present(const ScreenStore& screen) override {
    if (!active_ || tooSmall_) return;
    // The programs poll often; most calls find nothing new.
    if (shownValid_ && shown_ == screen.cells && screen.cursorShown == cursorVisible_ &&
        (!cursorVisible_ ||
         (screen.cursorRow == cursorRowShown_ && screen.cursorCol == cursorColShown_))) {
      return;
    }
    bool changed = false;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        const int offset = ScreenStore::offset(row, col);
        if (shownValid_ && shown_[offset] == screen.cells[offset] &&
            shown_[offset + 1] == screen.cells[offset + 1]) {
          continue;
        }
        drawCell(row, col, screen.cells[offset], screen.cells[offset + 1]);
        changed = true;
      }
    }
    shown_ = screen.cells;
    shownValid_ = true;
    if (screen.cursorShown != cursorVisible_) {
      cursorVisible_ = screen.cursorShown;
      curs_set(cursorVisible_ ? 1 : 0);
      leaveok(stdscr, cursorVisible_ ? FALSE : TRUE);
      changed = true;
    }
    if (cursorVisible_) {
      if (screen.cursorRow != cursorRowShown_ || screen.cursorCol != cursorColShown_) {
        changed = true;
      }
      cursorRowShown_ = screen.cursorRow;
      cursorColShown_ = screen.cursorCol;
      move(screen.cursorRow - 1, screen.cursorCol - 1);
    }
    if (changed) refresh();
  }

  void collectKeys(KeyQueue& keys) override {
    drainInput();
    for (std::string& key : pending_) keys.store(std::move(key));
    pending_.clear();
  }

  void discardInput() override {
    flushinp();
    decoder_.clear();
    pending_.clear();
  }

  int64_t nowMicros() override { return clock_.micros(); }

  // Sleeps in poll(2) on the keyboard, so a wait costs no processor time. Input that arrives
  // while the program waits only for the clock is decoded at once (a break key then stops the
  // sound) and kept for it; a resize signal interrupts the sleep and is handled at once.
  void waitUntil(int64_t deadline, bool wakeOnKey) override {
    for (;;) {
      if (wakeOnKey && !pending_.empty()) return;
      const int64_t now = nowMicros();
      if (now >= deadline) return;
      const int64_t millis = std::min<int64_t>((deadline - now + 999) / 1000, 60000);
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&input, 1, static_cast<int>(millis));
      if (ready > 0) {
        if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) terminalLost();
        if (wakeOnKey) return;
        drainInput();
      } else if (ready < 0) {
        if (errno != EINTR) terminalLost();  // poll cannot watch the keyboard: never spin
        drainInput();
      }
    }
  }

  void finish(const ScreenStore& screen, bool handOver) override {
    present(screen);
    if (!handOver) {
      endCurses();
      return;
    }
    // The terminal stays in program mode (alternate screen, keypad) for the next program, so
    // the shell never shows between the two; only the line discipline goes back to normal.
    reset_shell_mode();
    std::fflush(stdout);
    giveBackStderr(false);
  }

  void restoreAfterFailedHandOver() override { endCurses(); }

  bool usesVirtualTime() const override { return false; }
  SoundRoute soundRoute() const override { return SoundRoute::device; }

  // Leaves curses for good: cursor shown, terminal modes and screen as the shell had them.
  void endCurses() {
    if (!active_) return;
    active_ = false;
    terminal_guard::disarm();
    curs_set(1);
    endwin();
    giveBackStderr(true);
  }

 private:
  void startColours() {
    mode_ = ColourMode::mono;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS > 256 && COLOR_PAIRS >= pairCount(ColourMode::direct)) {
      mode_ = ColourMode::direct;
    } else if (COLORS >= 16 && COLOR_PAIRS >= pairCount(ColourMode::sixteen)) {
      mode_ = ColourMode::sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= pairCount(ColourMode::eight)) {
      mode_ = ColourMode::eight;
    } else {
      return;
    }
    for (int pair = 1; pair < pairCount(mode_); ++pair) {
      const PairColours colours = pairColours(pair, mode_);
      if (mode_ == ColourMode::direct) {
        init_extended_pair(pair, colours.fg, colours.bg);
      } else {
        init_pair(static_cast<short>(pair), static_cast<short>(colours.fg),
                  static_cast<short>(colours.bg));
      }
    }
  }

  // In a UTF-8 locale every glyph can be sent; in others (Latin-1, plain ASCII) the glyphs the
  // locale cannot encode are shown by the VT100 line-drawing set (WACS_*) or ASCII look-alikes.
  void findEncodableGlyphs() {
    for (int code = 0; code < 256; ++code) {
      char buffer[MB_LEN_MAX];
      std::mbstate_t state{};
      encodable_[code] = utf8_ || std::wcrtomb(buffer, static_cast<wchar_t>(kCp437[code]),
                                               &state) != static_cast<size_t>(-1);
    }
  }

  void drawCell(int row, int col, uint8_t code, uint8_t attr) {
    const CellLook look = lookOf(attr, mode_);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.underline) attrs |= A_UNDERLINE;
    wchar_t glyph[CCHARW_MAX + 1] = {L' ', 0};
    if (!look.invisible && code != 0 && code != 32 && code != 255) {
      if (encodable_[code]) {
        glyph[0] = static_cast<wchar_t>(kCp437[code]);
      } else {
        const GlyphSubstitute substitute = substituteOf(code);
        const cchar_t* line = lineGlyph(substitute.line);
        attr_t lineAttrs = 0;
        short linePair = 0;
        if (line == nullptr || getcchar(line, glyph, &lineAttrs, &linePair, nullptr) == ERR) {
          glyph[0] = static_cast<wchar_t>(substitute.ascii);
          glyph[1] = 0;
        }
        attrs |= lineAttrs & A_ALTCHARSET;
      }
    }
    cchar_t cell;
    setcchar(&cell, glyph, attrs, static_cast<short>(look.pair), nullptr);
    // The bottom-right cell reports ERR (the cursor cannot move past it) but is drawn.
    mvadd_wch(row - 1, col - 1, &cell);
  }

  void drainInput() {
    for (;;) {
      const int code = wgetch(stdscr);
      if (code == ERR) break;
      if (code == KEY_RESIZE) {
        handleResize();
        continue;
      }
      decoder_.feed(code);
    }
    decoder_.endOfInput();
    for (std::string& key : decoder_.takeKeys()) {
      // The break key silences the sound as it is read, even in a wait that only watches the
      // clock; the key itself waits in order for the program's next poll.
      notePressed(key);
      pending_.push_back(std::move(key));
    }
  }

  // curses has taken the new size; the whole picture is drawn again from the cell store, which
  // the program goes on changing while the window is too small.
  void handleResize() {
    terminal_guard::setRestoreBytes(restoreBytes());
    tooSmall_ = LINES < kScreenRows || COLS < kScreenCols;
    shownValid_ = false;
    clear();
    if (tooSmall_) {
      showNotice();
      return;
    }
    present(screenStore());
  }

  void showNotice() {
    cursorVisible_ = false;
    curs_set(0);
    leaveok(stdscr, TRUE);
    erase();
    const int length = static_cast<int>(std::strlen(kEnlarge));
    mvaddnstr(std::max(0, LINES / 2), std::max(0, (COLS - length) / 2), kEnlarge,
              std::max(1, COLS));
    refresh();
  }

  void giveBackStderr(bool closeCopy) {
    if (savedStderr_ < 0) return;
    ::dup2(savedStderr_, STDERR_FILENO);
    if (closeCopy) {
      ::close(savedStderr_);
      savedStderr_ = -1;
    }
  }

  [[noreturn]] void terminalLost() {
    endCurses();
    std::fputs("The ISKARN lost its terminal\n", stderr);
    std::exit(1);
  }

  bool utf8_;
  bool active_ = true;
  ColourMode mode_ = ColourMode::mono;
  std::array<bool, 256> encodable_{};
  std::array<uint8_t, kCellBytes> shown_{};
  bool shownValid_ = false;
  bool cursorVisible_ = false;
  int cursorRowShown_ = 0;
  int cursorColShown_ = 0;
  bool tooSmall_ = false;
  TerminalKeyDecoder decoder_;
  std::deque<std::string> pending_;
  RealClock clock_;
  int savedStderr_ = -1;
};

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs(kNoTerminal, stderr);
    return nullptr;
  }
  termios shellModes{};
  ::tcgetattr(STDOUT_FILENO, &shellModes);
  std::setlocale(LC_ALL, "");
  // Number texts and the data files are written with the decimal point whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen != nullptr && capabilityText("cup").empty()) {
    // curses accepts a terminal that cannot address cells (TERM=dumb); the game cannot use it.
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "The terminal type \"%s\" is unknown or cannot address the cursor.\n",
                 term ? term : "");
    std::fputs(kNoTerminal, stderr);
    return nullptr;
  }
  set_term(screen);
  return std::make_unique<TerminalBackend>(shellModes, utf8);
}

}  // namespace console

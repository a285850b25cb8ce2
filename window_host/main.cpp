// iskarn-window [PROGRAM], the window host: opens the window, starts the launcher (or PROGRAM,
// the menu or the game, where a recording's replay begins with it) beside it with the
// programs' end of a socket, shows what the programs present and sends them the keys typed there,
// until the last program ends (its exit status is the host's) or the window goes: the running
// program then ends as on a lost terminal, leaving the chronicle as it was; the close button is
// the player's ordinary way to quit (status 0), a window destroyed from outside is not (status
// 1). The window outlives the
// programs' hand-overs as a terminal emulator outlives the shell. Nothing here spins: the loop
// sleeps in SDL_WaitEvent until an event, a message from the programs (the reader thread wakes it
// with an SDL user event) or the next turn of a blink phase that shows.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "console/window/window_protocol.h"
#include "picture/blink_clock.h"
#include "picture/glyph_source.h"
#include "picture/painter.h"
#include "picture/rasteriser.h"
#include "window_host/key_mapping.h"
#include "window_host/program_link.h"
#include "window_host/sdl_display.h"
#include "window_host/x11_window.h"

namespace window_host {
namespace {

namespace protocol = console::window;

constexpr char kTitle[] = "The ISKARN";
// The window's class is the desktop entry's name (its StartupWMClass), so that docks and task bars
// pair the window with the entry and its icon.
constexpr char kWindowClass[] = "io.github.iskarn.Iskarn";
constexpr char kFontVariable[] = "ISKARN_FONT";
constexpr int kGraceMs = 3000;

void report(const std::string& text) { std::fprintf(stderr, "iskarn-window: %s\n", text.c_str()); }

std::filesystem::path ownDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

// What the reader thread leaves for the event loop, which it wakes with one user event at a time.
class Inbox {
 public:
  explicit Inbox(uint32_t wakeEvent) : wakeEvent_(wakeEvent) {}

  void present(const protocol::Present& present) {
    {
      std::lock_guard lock(mutex_);
      protocol::apply(present, cells_);
      cursor_ = picture::Cursor{present.cursorRow, present.cursorCol, present.cursorShown};
    }
    wake();
  }
  void hello(uint16_t version) {
    {
      std::lock_guard lock(mutex_);
      hellos_.push_back(version);
    }
    wake();
  }
  void ended(const std::string& reason) {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      endReason_ = reason;
    }
    wake();
  }

  // On the event loop, for its wake event: the latest screen and what else has arrived.
  void take(protocol::Cells& cells, picture::Cursor& cursor, std::vector<uint16_t>& hellos,
            bool& ended, std::string& endReason) {
    wakePending_.store(false);
    std::lock_guard lock(mutex_);
    cells = cells_;
    cursor = cursor_;
    hellos.swap(hellos_);
    hellos_.clear();
    ended = ended_;
    endReason = endReason_;
  }

 private:
  void wake() {
    if (wakePending_.exchange(true)) return;
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
  }

  const uint32_t wakeEvent_;
  std::atomic<bool> wakePending_{false};
  std::mutex mutex_;
  protocol::Cells cells_{};
  picture::Cursor cursor_;
  std::vector<uint16_t> hellos_;
  bool ended_ = false;
  std::string endReason_;
};

// The window's picture: the areas of cells the painter redrew, put on the display.
class Screen {
 public:
  Screen(const picture::GlyphSet& glyphs, SdlDisplay& display)
      : painter_(glyphs), display_(display) {
    display_.redraw(painter_.picture());
  }

  void show(const protocol::Cells& cells, const picture::Cursor& cursor,
            picture::BlinkPhase phase) {
    if (!painter_.show(cells, cursor, phase)) return;
    display_.update(painter_.picture(), painter_.changedAreas());
  }

  void redraw() { display_.redraw(painter_.picture()); }

 private:
  picture::Painter painter_;
  SdlDisplay& display_;
};

protocol::WindowState windowStateOf(const SdlDisplay& display) {
  int width = 0;
  int height = 0;
  display.drawableSize(width, height);
  return {static_cast<uint16_t>(std::clamp(width, 0, 65535)),
          static_cast<uint16_t>(std::clamp(height, 0, 65535)), display.focused()};
}

// The programs the host may start first: the launcher, or where a recording begins.
constexpr const char* kFirstPrograms[] = {"launcher", "ISKARN01", "ISKARN30"};

int run(int argc, char** argv) {
  std::string first = kFirstPrograms[0];
  if (argc > 1) {
    first = argv[1];
    const bool known = std::find(std::begin(kFirstPrograms), std::end(kFirstPrograms), first) !=
                       std::end(kFirstPrograms);
    if (argc > 2 || !known) {
      std::fputs("Usage: iskarn-window [launcher | ISKARN01 | ISKARN30]\n", stderr);
      return 2;
    }
  }
  const char* fontSetting = std::getenv(kFontVariable);
  const picture::GlyphLoad font =
      picture::loadGlyphs(fontSetting ? fontSetting : "", picture::kUnifontPath);
  if (!font.glyphs) {
    report(font.error);
    return 1;
  }
  const std::filesystem::path launcher = ownDirectory() / first;
  if (::access(launcher.c_str(), X_OK) != 0) {
    report("cannot find the " + std::string(first == "launcher" ? "launcher" : "program") +
           " beside iskarn-window: " + launcher.string());
    return 1;
  }

  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  ::setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 1);
  x11_window::guardErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    report(std::string("cannot open a window: ") + SDL_GetError());
    return 1;
  }
  // Where no display answers SDL falls back to windows nobody sees; only asked for are they fine.
  const std::string driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    report("cannot open a window: no display answers (is DISPLAY or WAYLAND_DISPLAY set?)");
    SDL_Quit();
    return 1;
  }
  std::string error;
  std::unique_ptr<SdlDisplay> display = SdlDisplay::open(kTitle, error);
  if (!display) {
    report(error);
    SDL_Quit();
    return 1;
  }
  x11_window::watch(display->window());
  SDL_StartTextInput();
  const uint32_t wakeEvent = SDL_RegisterEvents(1);
  Inbox inbox(wakeEvent);
  Screen screen(*font.glyphs, *display);

  ProgramLink link;
  ProgramLink::Listener listener;
  listener.message = [&inbox](protocol::ProgramMessage message) {
    if (const auto* present = std::get_if<protocol::Present>(&message)) {
      inbox.present(*present);
    } else if (const auto* hello = std::get_if<protocol::Hello>(&message)) {
      inbox.hello(hello->version);
    }
  };
  listener.ended = [&inbox](const std::string& reason) { inbox.ended(reason); };
  if (!link.start(launcher.string(), listener, error)) {
    report(error);
    display.reset();
    SDL_Quit();
    return 1;
  }

  KeyMapper keys;
  protocol::Cells cells{};
  picture::Cursor cursor;
  std::vector<uint16_t> hellos;
  bool ended = false;
  bool closed = false;
  bool closedByPlayer = false;  // the close button, rather than a window destroyed or a signal
  std::string endReason;
  const uint64_t start = SDL_GetTicks64();
  auto sendKey = [&link](const std::string& key) { link.send(protocol::KeyPress{key}); };

  while (!ended && !closed) {
    const uint64_t now = SDL_GetTicks64() - start;
    screen.show(cells, cursor, picture::blinkPhaseAt(now));
    const uint64_t next = picture::nextBlinkChange(now, picture::anyBlinking(cells), cursor.shown);
    SDL_Event event;
    int got = next == UINT64_MAX
                  ? SDL_WaitEvent(&event)
                  : SDL_WaitEventTimeout(&event,
                                         static_cast<int>(std::min<uint64_t>(next - now, INT_MAX)));
    for (; got; got = SDL_PollEvent(&event)) {
      if (x11_window::destroyed(event)) closed = true;
      if (event.type == wakeEvent) {
        inbox.take(cells, cursor, hellos, ended, endReason);
        for (uint16_t version : hellos) {
          if (version != protocol::kProtocolVersion) {
            report("a program speaks window protocol version " + std::to_string(version) +
                   ", this host " + std::to_string(protocol::kProtocolVersion));
          }
          link.send(protocol::Welcome{});
          link.send(windowStateOf(*display));
        }
        continue;
      }
      switch (event.type) {
        case SDL_QUIT:
          closed = true;
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              closed = true;
              closedByPlayer = !x11_window::destroyed(event);
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
              link.send(windowStateOf(*display));
              screen.redraw();
              break;
            case SDL_WINDOWEVENT_EXPOSED:
              screen.redraw();
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN: {
          const KeyDown down = keys.keyDown(event.key.keysym.sym, event.key.keysym.mod);
          if (down.command == WindowCommand::toggleFullScreen) display->toggleFullScreen();
          if (down.key) sendKey(*down.key);
          break;
        }
        case SDL_TEXTINPUT:
          for (const std::string& key : keys.textInput(event.text.text)) sendKey(key);
          break;
        default:
          break;
      }
    }
  }

  // The window goes at once; a program still running sees it gone at its next wait.
  display.reset();
  x11_window::settle();
  if (closed) link.hangUp();
  const int status = link.waitForEnd(kGraceMs);
  if (!endReason.empty()) report(endReason);
  SDL_Quit();
  return closedByPlayer ? 0 : status;
}

}  // namespace
}  // namespace window_host

int main(int argc, char** argv) { return window_host::run(argc, argv); }

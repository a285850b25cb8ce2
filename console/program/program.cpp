// A program's life: start, the reset, the hand-over to a sibling program, the end and the fatal
// error report. Every way out unwinds as a ProgramEnd to runMain.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/core/backend.h"
#include "console/core/clock.h"
#include "console/core/keyboard.h"
#include "console/core/program_end.h"
#include "console/core/random.h"
#include "console/core/screen_store.h"
#include "console/core/sound_hooks.h"
#include "console/files/files.h"
#include "console/program/platform.h"
#include "console/program/start_state.h"
#include "console/record/recording_backend.h"
#include "console/record/replay_backend.h"
#include "console/record/resume_backend.h"
#include "console/record/resume_start.h"
#include "console/script/script_backend.h"
#include "console/sound/sound.h"

namespace console {
namespace {

void (*gResetHook)() = nullptr;
std::string gProgramName = "iskarn";

// The sibling programs a program file name designates.
const char* siblingFor(const std::string& base) {
  if (base == "ISKARN01") return "ISKARN01";
  if (base == "ISKARN30") return "ISKARN30";
  if (base == "LAUNCHER") return "launcher";
  return nullptr;
}

// Closing files at the end may meet an error of its own; the program is ending anyway, so the
// first report stands and the file that failed is given up.
void closeFilesAtEnd() {
  try {
    closeAllFiles();
  } catch (const ProgramEnd&) {
    discardAllFiles();
  }
}

void endSound() {
  try {
    sound::shutdown();
  } catch (const ProgramEnd&) {
  }
}

// The consoles ISKARN_CONSOLE names; without it the platform's default runs.
std::unique_ptr<Backend> chooseConsole() {
  const char* kind = std::getenv("ISKARN_CONSOLE");
  const std::string_view choice = kind && *kind ? kind : platform::defaultConsole();
  const std::span<const platform::ConsoleChoice> consoles = platform::consoles();
  std::string names;
  for (const platform::ConsoleChoice& console : consoles) {
    if (choice == console.name) return console.make(gProgramName);
    if (!names.empty()) names += &console == &consoles.back() ? " or " : ", ";
    names += "\"" + std::string(console.name) + "\"";
  }
  std::fprintf(stderr, "%s: ISKARN_CONSOLE must be %s, not \"%s\"\n", gProgramName.c_str(),
               names.c_str(), std::string(choice).c_str());
  return nullptr;
}

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A recording's replay (ISKARN_REPLAY_FD, ISKARN_REPLAY_SPEED) shows itself on the console that
// would run; a recording (ISKARN_RECORD) is kept of whatever console runs, and resumed first
// (ISKARN_RESUME) when it holds a sitting already. The recording file is opened first, so that a
// failure is told while standard error still reaches the player.
std::unique_ptr<Backend> selectBackend() {
  const std::string replay = setting("ISKARN_REPLAY_FD");
  const std::string record = setting("ISKARN_RECORD");
  if (!replay.empty()) {
    char* end = nullptr;
    const long fd = std::strtol(replay.c_str(), &end, 10);
    const std::string speedText = setting("ISKARN_REPLAY_SPEED");
    char* speedEnd = nullptr;
    const double speed = speedText.empty() ? 1.0 : std::strtod(speedText.c_str(), &speedEnd);
    if (*end != '\0' || fd < 0 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      std::fprintf(stderr, "%s: ISKARN_REPLAY_FD names no open recording: \"%s\"\n",
                   gProgramName.c_str(), replay.c_str());
      return nullptr;
    }
    if ((speedEnd && *speedEnd != '\0') || !(speed >= kSlowestReplay && speed <= kFastestReplay)) {
      std::fprintf(
          stderr,
          "%s: the replay's speed (ISKARN_REPLAY_SPEED, iskarn's --speed) must be a number "
          "from %g to %g, not \"%s\"\n",
          gProgramName.c_str(), kSlowestReplay, kFastestReplay, speedText.c_str());
      return nullptr;
    }
    std::unique_ptr<Backend> view = chooseConsole();
    if (!view) return nullptr;
    if (view->usesVirtualTime()) {
      std::fprintf(stderr,
                   "%s: a recording replays in the terminal or the window; the scripted "
                   "console reads it as its key script\n",
                   gProgramName.c_str());
      return nullptr;
    }
    return makeReplayBackend(std::move(view), static_cast<int>(fd), speed, gProgramName);
  }
  if (!record.empty()) {
    // The sitting's first program begins the recording (ISKARN_RECORD_HEADER, from the iskarn
    // command); the programs after it add their parts.
    const std::string header = setting("ISKARN_RECORD_HEADER");
    ::unsetenv("ISKARN_RECORD_HEADER");
    // With ISKARN_RESUME=1 a file that holds a recording is replayed first, then goes on live.
    const ResumeStart resume = startResume(record);
    if (resume.choice == ResumeChoice::refused) {
      std::fprintf(stderr, "%s: %s\n", gProgramName.c_str(), resume.why.c_str());
      return nullptr;
    }
    if (resume.choice == ResumeChoice::replay) {
      std::unique_ptr<Backend> inner = chooseConsole();
      if (!inner) {
        ::close(resume.recordingFd);
        return nullptr;
      }
      return makeResumeBackend(std::move(inner), resume.recordingFd, resume.replayFd, gProgramName,
                               record);
    }
    std::string why;
    const int fd = header.empty() ? openRecording(record, &why)
                                  : beginRecording(record, header, dataPath("A:ISKARN90.LOG"), why);
    if (fd < 0) {
      std::fprintf(stderr, "%s: %s\n", gProgramName.c_str(), why.c_str());
      return nullptr;
    }
    std::unique_ptr<Backend> inner = chooseConsole();
    if (!inner) {
      ::close(fd);
      return nullptr;
    }
    return makeRecordingBackend(std::move(inner), fd, gProgramName, record);
  }
  return chooseConsole();
}

// The program's own end (exit, fatal report, hand-over): its files completed, the sound closed
// and the last screen shown with the cursor.
void finishShown(ScreenStore& screen, bool handOver) {
  closeFilesAtEnd();
  endSound();
  screen.cursorShown = true;
  backend().finish(screen, handOver);
}

int finishProgram(const ProgramEnd& end, bool& handedOver) {
  ScreenStore& screen = screenStore();
  switch (end.kind) {
    case ProgramEnd::Kind::exit:
      endLine();
      finishShown(screen, false);
      // After the terminal is restored the screen's copy of a report is gone; this one stays.
      if (!end.text.empty()) {
        std::fprintf(stderr, "%s: %s\n", gProgramName.c_str(), end.text.c_str());
      }
      return 0;
    case ProgramEnd::Kind::fatal: {
      const std::string report = end.text + " in " + end.where;
      endLine();
      printText(report.substr(0, 255));
      endLine();
      finishShown(screen, false);
      std::fprintf(stderr, "%s: %s\n", gProgramName.c_str(), report.c_str());
      return 1;
    }
    case ProgramEnd::Kind::stopped:
      // The viewer stopped a replay: what it was writing on its throw-away disk is given up.
      discardAllFiles();
      endSound();
      backend().finish(screen, false);
      if (!end.text.empty()) std::fprintf(stderr, "%s\n", end.text.c_str());
      return 0;
    case ProgramEnd::Kind::scriptEnded:
    case ProgramEnd::Kind::scriptError:
      discardAllFiles();
      endSound();
      backend().finish(screen, false);
      std::fprintf(stderr, "%s\n", end.text.c_str());
      return end.kind == ProgramEnd::Kind::scriptEnded ? 3 : 1;
    case ProgramEnd::Kind::handOver: {
      endLine();
      finishShown(screen, true);
      std::fflush(stdout);
      const int error = platform::handOver(end.text);
      if (error == 0) {
        handedOver = true;
        return 0;
      }
      backend().restoreAfterFailedHandOver();
      std::fprintf(stderr, "%s: cannot start %s: %s\n", gProgramName.c_str(), end.text.c_str(),
                   std::strerror(error));
      return 1;
    }
  }
  return 1;
}

}  // namespace

void setResetHook(void (*hook)()) { gResetHook = hook; }

void resetProgram() {
  closeAllFiles();
  sound::resetDefaults();
  if (gResetHook) gResetHook();
}

void runProgram(std::string_view name) {
  const std::optional<std::string> part = fileNamePart(name);
  if (!part) fatalError("Bad file number", "runProgram \"" + std::string(name) + "\"");
  std::string base = *part;
  std::string extension = "EXE";
  if (const size_t dot = base.find('.'); dot != std::string::npos) {
    extension = base.substr(dot + 1);
    base.resize(dot);
  }
  const char* sibling = extension == "EXE" ? siblingFor(base) : nullptr;
  const std::optional<std::string> program =
      sibling ? platform::siblingProgram(sibling) : std::nullopt;
  if (!program) fatalError("File not found", "runProgram " + std::string(name));
  throw ProgramEnd{ProgramEnd::Kind::handOver, *program, ""};
}

void resetConsoleForStart(bool clockFromMidnight) {
  connectSound({beep, sound::stopAll});
  discardAllFiles();
  sound::shutdown();
  resetScreenStore();
  typeAhead().clear();
  takeBreakRequest();
  resetRandom();
  startClock(clockFromMidnight);
}

namespace {

// The program's life from its console's start to its end; handedOver tells whether the next
// program follows it.
int runLife(void (*program)(), bool& handedOver) {
  if (!platform::prepareStart(gProgramName)) return 1;
  std::unique_ptr<Backend> chosen = selectBackend();
  if (!chosen) return 1;
  installBackend(std::move(chosen));
  resetConsoleForStart(backend().usesVirtualTime());
  ProgramEnd end;
  try {
    program();
    end = ProgramEnd{ProgramEnd::Kind::exit, "", ""};
  } catch (const ProgramEnd& e) {
    end = e;
  }
  const int status = finishProgram(end, handedOver);
  // The dumps are the run's only record: a lost final dump fails the run like an earlier one.
  if (status == 0 && scriptDumpLost()) {
    std::fprintf(stderr, "%s\n", kLostDump);
    return 1;
  }
  return status;
}

}  // namespace

int runMain(int argc, char** argv, void (*program)()) {
  if (argc > 0 && argv[0]) gProgramName = std::filesystem::path(argv[0]).filename().string();
  // A write refused by a closed pipe or by the file-size limit fails with EPIPE or EFBIG and is
  // reported like any other refused write, instead of killing the program mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  bool handedOver = false;
  const int status = runLife(program, handedOver);
  if (!handedOver) platform::runEnded(status);
  return status;
}

}  // namespace console

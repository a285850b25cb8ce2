// The window console against a fake host: a socket pair, the backend on one end and the test on
// the other, reading what the backend presents and sending it keys.
#include "console/window/window_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "console/console.h"
#include "console/core/key_queue.h"
#include "console/core/keyboard.h"
#include "console/core/screen_store.h"
#include "console/core/sound_hooks.h"
#include "console/program/start_state.h"
#include "console/record/recording_backend.h"
#include "console/record/recording_file.h"
#include "console/testing/testing.h"
#include "console/window/window_protocol.h"

namespace console {
namespace {

using window::HostMessage;
using window::ProgramMessage;

// Reached only when an expected message fails to come: the poll then gives up after 10 s instead
// of hanging the run.
constexpr int kTimeoutMs = 10000;
// Ten seconds in microseconds, so far off that a wait returning before it was ended by something
// other than the clock.
constexpr int64_t kLongMicros = 10'000'000;

// The host's end of the socket pair.
class FakeHost {
 public:
  // Aborts on failure because the ASSERT macros return from the function they stand in, which a
  // constructor does not allow.
  FakeHost() {
    int fds[2];
    // SOCK_SEQPACKET keeps each send as one datagram with its boundaries, which the tests of
    // overlong datagrams depend on.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    host_ = fds[0];
    program_ = fds[1];
  }
  // The tests declare the host before the backend, so the backend is destroyed first and its
  // descriptor is still open until then.
  ~FakeHost() {
    closeHost();
    ::close(program_);
  }

  int programEnd() const { return program_; }
  void closeHost() {
    if (host_ >= 0) ::close(host_);
    // Marks the end as closed, so the destructor does not close the same number again after a test
    // has called closeHost() itself.
    host_ = -1;
  }

  void send(const HostMessage& message) {
    const std::vector<uint8_t> bytes = window::encode(message);
    // MSG_NOSIGNAL turns a send to a closed peer into an error the assertion reports, where
    // SIGPIPE would kill the test program.
    ASSERT_EQ(::send(host_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Bypasses the codec, so a test can send a malformed message or pack several messages into one
  // datagram.
  void sendBytes(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::send(host_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // The messages that have arrived, without waiting.
  std::vector<ProgramMessage> received() {
    std::vector<ProgramMessage> out;
    std::array<uint8_t, window::kMaxMessageBytes> buffer;
    for (;;) {
      // Zero or less ends the loop whether nothing more is queued, the peer has closed or the call
      // failed: whatever arrived before that is still parsed below.
      const ssize_t n = ::recv(host_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      reader_.feed(buffer.data(), static_cast<size_t>(n));
    }
    while (std::optional<ProgramMessage> m = reader_.next()) out.push_back(*m);
    EXPECT_FALSE(reader_.failed()) << reader_.error();
    return out;
  }

  // Waits (up to a generous timeout) for the next message.
  std::optional<ProgramMessage> nextMessage() {
    for (;;) {
      // The reader is asked before the socket because an earlier read may have left whole messages
      // in it, and polling first could then wait for data that never comes.
      if (std::optional<ProgramMessage> m = reader_.next()) return m;
      pollfd p{host_, POLLIN, 0};
      // Both a timeout and an error give nullopt, so a helper thread calling this ends and can be
      // joined.
      if (::poll(&p, 1, kTimeoutMs) <= 0) return std::nullopt;
      std::array<uint8_t, window::kMaxMessageBytes> buffer;
      const ssize_t n = ::recv(host_, buffer.data(), buffer.size(), 0);
      if (n <= 0) return std::nullopt;
      reader_.feed(buffer.data(), static_cast<size_t>(n));
    }
  }

 private:
  int host_ = -1;
  int program_ = -1;
  window::ProgramMessageReader reader_;
};

// 80 columns by 25 rows at two bytes a cell make the 4000 bytes: each cell is a space (32) with
// attribute 7. The cursor keeps the store's defaults.
ScreenStore blankScreen() {
  ScreenStore screen;
  for (int offset = 0; offset < 4000; offset += 2) {
    screen.cells[offset] = 32;
    screen.cells[offset + 1] = 7;
  }
  return screen;
}

// Each call collects into a new queue, so the result holds just the keys the backend had not yet
// handed over, and a second call shows whether any were delivered twice.
std::vector<std::string> takeKeys(Backend& backend) {
  KeyQueue queue;
  backend.collectKeys(queue);
  std::vector<std::string> keys;
  while (!queue.empty()) keys.push_back(queue.pop());
  return keys;
}

// User and system time of the whole process, all threads together. Sleeping adds next to nothing
// to it, which is how the tests tell a sleeping wait from one that spins.
double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(WindowBackend, SaysHelloThenPresentsTheWholeScreenThenOnlyChangedCells) {
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd(), "ISKARN30");
  std::vector<ProgramMessage> messages = host.received();
  // The hello goes out while the backend is being made, before anything is presented.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<window::Hello>(messages[0]),
            (window::Hello{window::kProtocolVersion, "ISKARN30"}));

  ScreenStore screen = blankScreen();
  backend->present(screen);
  messages = host.received();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(std::get<window::Present>(messages[0]),
            window::wholeScreen(screen.cells, screen.cursorRow, screen.cursorCol, false));

  backend->present(screen);
  screen.cursorRow = 9;  // a hidden cursor's moves do not show
  backend->present(screen);
  EXPECT_TRUE(host.received().empty());

  // Only the attribute of this cell changes, and only the character of the next one. Either is
  // enough for the cell to be sent, and it is sent with both bytes.
  screen.cells[ScreenStore::offset(5, 80) + 1] = 0x8E;
  screen.cells[ScreenStore::offset(7, 1)] = 'A';
  backend->present(screen);
  messages = host.received();
  ASSERT_EQ(messages.size(), 1u);
  const auto& changes = std::get<window::Present>(messages[0]);
  ASSERT_EQ(changes.runs.size(), 2u);
  // Row 5, column 80 is cell 4 * 80 + 79 = 399 and row 7, column 1 is cell 480. Unchanged cells
  // lie between them, so they make two runs.
  EXPECT_EQ(changes.runs[0], (window::CellRun{4 * 80 + 79, {' ', 0x8E}}));
  EXPECT_EQ(changes.runs[1], (window::CellRun{6 * 80, {'A', 7}}));
  EXPECT_FALSE(changes.cursorShown);

  // Showing the cursor is a change in itself, sent without any cells. It brings along row 9, which
  // was set while the cursor was hidden and so was not sent then.
  screen.cursorShown = true;
  backend->present(screen);
  screen.cursorCol = 30;
  backend->present(screen);
  messages = host.received();
  ASSERT_EQ(messages.size(), 2u);
  for (const ProgramMessage& m : messages) {
    const auto& cursor = std::get<window::Present>(m);
    EXPECT_TRUE(cursor.cursorShown);
    EXPECT_EQ(cursor.cursorRow, 9);
    EXPECT_TRUE(cursor.runs.empty());
  }
  EXPECT_EQ(std::get<window::Present>(messages[1]).cursorCol, 30);
}

TEST(WindowBackend, AHelloCarriesAPrintableNameOfAtMost32Characters) {
  FakeHost host;
  const std::string longName = "a\tname-" + std::string(40, 'x');
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd(), longName);
  const std::vector<ProgramMessage> messages = host.received();
  ASSERT_EQ(messages.size(), 1u);
  // The tab becomes a question mark and still counts: the 7 characters up to the hyphen leave room
  // for 25 of the 40 x's, 32 in all.
  EXPECT_EQ(std::get<window::Hello>(messages[0]).program, "a?name-" + std::string(25, 'x'));
}

TEST(WindowBackend, DeliversTheHostsKeysInOrderAndNothingElse) {
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
  host.send(window::Welcome{});
  host.send(window::KeyPress{"a"});
  // A window state between two keys, like the welcome before them, must neither appear as a key
  // nor disturb their order.
  host.send(window::WindowState{1440, 1080, true});
  host.send(window::KeyPress{extendedKey(72)});
  host.send(window::KeyPress{"\x1b"});
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"a", extendedKey(72), "\x1b"}));
  EXPECT_TRUE(takeKeys(*backend).empty());

  host.send(window::KeyPress{"x"});
  // The x has already reached the socket, so discarding has to read it from there as well. The y
  // is sent afterwards and must survive.
  backend->discardInput();
  host.send(window::KeyPress{"y"});
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"y"}));
}

TEST(WindowBackend, AKeyWakesAWaitForKeysAndKeepsForAWaitForTheClock) {
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());

  // A key already waiting ends the wait at once.
  host.send(window::KeyPress{"1"});
  int64_t deadline = backend->nowMicros() + kLongMicros;
  backend->waitUntil(deadline, true);
  EXPECT_LT(backend->nowMicros(), deadline);
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"1"}));

  // A key that arrives while the program sleeps: the host answers the present before the wait.
  std::thread answer([&host] {
    if (host.nextMessage()) host.send(window::KeyPress{"2"});
  });
  ScreenStore screen = blankScreen();
  backend->present(screen);
  deadline = backend->nowMicros() + kLongMicros;
  backend->waitUntil(deadline, true);
  // Joined before the host is used again, since FakeHost has no locking of its own between the two
  // threads.
  answer.join();
  EXPECT_LT(backend->nowMicros(), deadline);
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"2"}));

  // Without a key the wait lasts until its deadline.
  deadline = backend->nowMicros() + 40'000;
  backend->waitUntil(deadline, true);
  EXPECT_GE(backend->nowMicros(), deadline);

  // A wait for the clock alone is not cut short by a key, reads it (the socket does not stay
  // readable under the sleep, which would make poll spin) and keeps it.
  host.send(window::KeyPress{"3"});
  const double cpuBefore = cpuSeconds();
  deadline = backend->nowMicros() + 200'000;
  backend->waitUntil(deadline, false);
  EXPECT_GE(backend->nowMicros(), deadline);
  // A wait that spun through its 200 ms would use close to 0.2 s of processor time, while a
  // sleeping one uses almost none, so 0.1 s separates the two.
  EXPECT_LT(cpuSeconds() - cpuBefore, 0.1) << "the wait used the processor";
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"3"}));
}

TEST(WindowBackend, WhileTheHostHoldsTheClockItStandsStillAndAWaitSleepsUntilReleased) {
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
  host.send(window::ClockHold{true});
  // Looking for keys makes the backend read the hold before the clock is sampled below. The hold
  // is no key, so nothing is delivered.
  EXPECT_TRUE(takeKeys(*backend).empty());
  const int64_t heldAt = backend->nowMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Exact equality is meant: a held clock may not creep on by even a microsecond during the 30 ms
  // of sleep.
  EXPECT_EQ(backend->nowMicros(), heldAt);

  // The wait's 20 ms do not run down while held; released, the clock goes on from where it stood.
  constexpr auto kHeld = std::chrono::milliseconds(250);
  std::thread release([&host, kHeld] {
    std::this_thread::sleep_for(kHeld);
    host.send(window::ClockHold{false});
  });
  const double cpuBefore = cpuSeconds();
  const auto realBefore = std::chrono::steady_clock::now();
  backend->waitUntil(heldAt + 20'000, false);
  const auto realWaited = std::chrono::steady_clock::now() - realBefore;
  release.join();
  EXPECT_GE(realWaited, kHeld) << "the wait ended while the clock was held";
  EXPECT_GE(backend->nowMicros(), heldAt + 20'000);
  // Had the 250 ms of holding counted, the clock would stand at least 250,000 microseconds past
  // heldAt. The limit of 200,000 lies below that and leaves a slow machine ample room above the
  // 20,000 waited for.
  EXPECT_LT(backend->nowMicros(), heldAt + 200'000) << "the held time passed on the clock";
  EXPECT_LT(cpuSeconds() - cpuBefore, 0.1) << "the held wait used the processor";
}

TEST(WindowBackend, ARecordingOfAHeldSittingLeavesTheHeldTimeOut) {
  testing::FreshProgramEnvironment environment;
  testing::DataDirectory disk("window-backend", "held-recording");
  const std::string path = (disk.path() / "held.rec").string();
  const int fd = openRecording(path);
  ASSERT_GE(fd, 0);
  FakeHost host;
  // The recording backend wraps the window backend, so the whole path from the host's hold to the
  // time written in the file is under test.
  installBackend(makeRecordingBackend(makeWindowBackend(host.programEnd()), fd, "held", path));
  resetConsoleForStart(false);
  // Held from the start for 300 ms, then the key 50 ms after the release.
  host.send(window::ClockHold{true});
  std::thread hostSide([&host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.send(window::ClockHold{false});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host.send(window::KeyPress{"k"});
  });
  std::string key;
  while ((key = pollKey()).empty()) waitForKeyOrSecond();
  hostSide.join();
  installBackend(nullptr);  // the recording complete, the socket let go
  EXPECT_EQ(key, "k");
  std::ifstream in(path);
  const std::string recording((std::istreambuf_iterator<char>(in)), {});
  const size_t at = recording.find("{at ");
  ASSERT_NE(at, std::string::npos) << recording;
  // The offset skips the four characters of the marker, and stod stops at the first character that
  // does not belong to the number.
  const double seconds = std::stod(recording.substr(at + 4));
  // The 50 ms after the release count once the program has read it, which a loaded machine may
  // delay by some milliseconds: what is held against is that the clock went on at all.
  EXPECT_GE(seconds, 0.01) << "the clock stood still after the release: " << recording;
  // The key is due at about 0.05 s of program time. With the hold counted it would be 0.35 s, so
  // 0.25 tells the two apart.
  EXPECT_LT(seconds, 0.25) << "the held time was recorded: " << recording;
}

// Stands outside the test because the lambda given as the sound hook captures nothing.
int gSoundStops = 0;

TEST(WindowBackend, TheBreakKeySilencesTheSoundAsItIsReadAndWaitsInOrder) {
  connectSound(SoundHooks{nullptr, [] { ++gSoundStops; }});
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
  gSoundStops = 0;
  // Clears a break request that an earlier test in this process may have left, so the one expected
  // below comes from the key sent here.
  takeBreakRequest();
  host.send(window::KeyPress{"a"});
  host.send(window::KeyPress{"\x03"});
  // A wait that only watches the clock reads the keys: the break stops the sound there.
  backend->waitUntil(backend->nowMicros() + 20'000, false);
  EXPECT_EQ(gSoundStops, 1);
  EXPECT_TRUE(takeBreakRequest());
  // The break key has its effect when it is read, yet it also keeps its place behind the "a" for
  // the program to find.
  EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"a", "\x03"}));
  EXPECT_EQ(gSoundStops, 1) << "the key's arrival in the type-ahead stops nothing again";
  // Replaces the hooks with empty ones, so later tests no longer reach this counter.
  connectSound(SoundHooks{});
}

class WindowBackendEnd : public ::testing::Test {
 protected:
  // In this style the child runs the test program anew instead of going on from a bare fork, which
  // matters in a program that starts threads. Whatever a test does before its EXPECT_EXIT is
  // therefore done again in the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WindowBackendEnd, TheHostGoneEndsTheProgramWithStatus1) {
  const char* const kLost = "The ISKARN lost its window";
  // Here the loss is met in a wait. The exit(0) at the end of the statement is reached only if the
  // backend survives, and then the expected status 1 fails the test.
  EXPECT_EXIT(
      {
        FakeHost host;
        std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
        host.closeHost();
        backend->waitUntil(backend->nowMicros() + kLongMicros, false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), kLost);
  // The same loss met while sending: a present to a closed host has to end the program as well,
  // with the same message.
  EXPECT_EXIT(
      {
        FakeHost host;
        std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
        host.closeHost();
        backend->present(blankScreen());
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), kLost);
  // The expected text spells out both numbers, so it has to be changed together with
  // kProtocolVersion.
  EXPECT_EXIT(
      {
        FakeHost host;
        std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
        host.send(window::Welcome{window::kProtocolVersion + 1});
        takeKeys(*backend);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "lost its window: it speaks version 3, this program 2");
  // A key message of length 0, sent as raw bytes so that the empty text reaches the backend
  // whatever the codec would make of it.
  EXPECT_EXIT(
      {
        FakeHost host;
        std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
        host.sendBytes({66, 0, 0});
        takeKeys(*backend);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "lost its window: it sent a key that is no key text");
}

// One datagram of exactly `bytes` bytes: window states and welcomes, then the key "z" last.
std::vector<uint8_t> datagramEndingInAKey(size_t bytes) {
  const std::vector<uint8_t> state = window::encode(HostMessage(window::WindowState{720, 540}));
  const std::vector<uint8_t> welcome = window::encode(HostMessage(window::Welcome{}));
  const std::vector<uint8_t> key = window::encode(HostMessage(window::KeyPress{"z"}));
  // Window states alone may not fill the space before the key exactly, so welcomes are added until
  // the rest is a multiple of a state's size. The subtraction is unsigned: `bytes` must be large
  // enough for the key and those welcomes.
  size_t welcomes = 0;
  while ((bytes - key.size() - welcomes * welcome.size()) % state.size() != 0) ++welcomes;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < welcomes; ++i) out.insert(out.end(), welcome.begin(), welcome.end());
  while (out.size() + key.size() < bytes) out.insert(out.end(), state.begin(), state.end());
  out.insert(out.end(), key.begin(), key.end());
  return out;
}

TEST_F(WindowBackendEnd, ADatagramLongerThanAnyMessageIsTheHostsFaultNotAKeyCutOff) {
  // The longest message's size fits whole: its last key arrives.
  {
    FakeHost host;
    std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
    const std::vector<uint8_t> longest = datagramEndingInAKey(window::kMaxMessageBytes);
    // Makes sure that the helper hit the limit exactly, since a shorter datagram would pass below
    // without testing it.
    ASSERT_EQ(longest.size(), window::kMaxMessageBytes);
    host.sendBytes(longest);
    EXPECT_EQ(takeKeys(*backend), (std::vector<std::string>{"z"}));
  }
  // A byte more, or the 4404 bytes of a faulty host: the key that did not fit is not silently
  // lost, the host is at fault.
  for (const size_t bytes : {window::kMaxMessageBytes + 1, size_t{4404}}) {
    // A receive on this kind of socket drops whatever exceeds its buffer. With the key at the very
    // end, it is the first thing such a cut would damage, so the backend has to notice the excess
    // and end the program.
    EXPECT_EXIT(
        {
          FakeHost host;
          std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
          host.sendBytes(datagramEndingInAKey(bytes));
          takeKeys(*backend);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), "lost its window: it sent a datagram longer than any message")
        << bytes << " bytes";
  }
}

TEST_F(WindowBackendEnd, AFileBeingWrittenWhenTheHostGoesIsLeftAsItWas) {
  testing::DataDirectory disk("window-backend", "file-being-written");
  {
    std::FILE* old = std::fopen((disk.path() / "ISKARN90.LOG").c_str(), "wb");
    ASSERT_TRUE(old);
    std::fputs("OLD\r\n", old);
    std::fclose(old);
  }
  EXPECT_EXIT(
      {
        FakeHost host;
        std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd());
        openOutput(1, "A:ISKARN90.LOG");
        writeRecord(1, {std::string("NEW"), 1.0f});
        host.closeHost();
        backend->waitUntil(backend->nowMicros() + kLongMicros, true);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "lost its window");
  EXPECT_EQ(disk.read("ISKARN90.LOG"), "OLD\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ISKARN90.LOG"}));
}

TEST(WindowBackendSetting, WithoutTheHostsSocketThereIsNoWindowConsole) {
  // In order: not set, empty, no number, a number with something after it, a negative number, and
  // a valid descriptor of the wrong kind.
  const char* const cases[] = {nullptr, "", "x", "7z", "-1", "0"};  // fd 0: not a socket
  for (const char* setting : cases) {
    if (setting) {
      ::setenv(window::kSocketVariable, setting, 1);
    } else {
      ::unsetenv(window::kSocketVariable);
    }
    ::testing::internal::CaptureStderr();
    // Called with just a name, makeWindowBackend finds its socket through the environment
    // variable. A bad setting gives null and a message on standard error, and the process goes on.
    EXPECT_EQ(makeWindowBackend("ISKARN01"), nullptr) << (setting ? setting : "unset");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("iskarn-window"), std::string::npos);
  }
  FakeHost host;
  ::setenv(window::kSocketVariable, std::to_string(host.programEnd()).c_str(), 1);
  // Shows that the refusals above come from the setting: with a real socket the same call
  // succeeds. The backend made here is a temporary, gone before the host closes the descriptor.
  EXPECT_NE(makeWindowBackend("ISKARN01"), nullptr);
  ::unsetenv(window::kSocketVariable);
}

}  // namespace
}  // namespace console

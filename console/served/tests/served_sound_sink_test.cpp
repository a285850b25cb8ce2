// The served programs' sound device against a fake host: what it sends for each entry, the
// lengths that add up without drift, the counts on the program's clock, and the stop sent only
// when something is cut short.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <variant>
#include <vector>

#include "console/sound/sound_entry.h"
#include "console/sound/sound_sink.h"
#include "console/window/window_backend.h"
#include "console/window/window_protocol.h"

namespace console::sound {
namespace {

using window::ProgramMessage;

class FakeHost {
 public:
  FakeHost() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    host_ = fds[0];
    program_ = fds[1];
  }
  ~FakeHost() {
    ::close(host_);
    ::close(program_);
  }
  int programEnd() const { return program_; }

  // The messages that have arrived, but the hello.
  std::vector<ProgramMessage> received() {
    std::array<uint8_t, window::kMaxMessageBytes> buffer;
    for (;;) {
      const ssize_t n = ::recv(host_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      reader_.feed(buffer.data(), static_cast<size_t>(n));
    }
    std::vector<ProgramMessage> out;
    while (std::optional<ProgramMessage> m = reader_.next()) {
      if (!std::holds_alternative<window::Hello>(*m)) out.push_back(*m);
    }
    EXPECT_FALSE(reader_.failed()) << reader_.error();
    return out;
  }

 private:
  int host_ = -1;
  int program_ = -1;
  window::ProgramMessageReader reader_;
};

int64_t microsOfUnits(int units) {
  return static_cast<int64_t>(std::ceil(units / kUnitsPerSecond * 1e6));
}

TEST(ServedSoundSink, WithoutAWindowConsoleThereIsNoDevice) {
  EXPECT_EQ(makeDeviceSink(), nullptr);
}

TEST(ServedSoundSink, EachEntryGoesToTheHostWithItsLengthInSamplesOnTheProgramsClock) {
  FakeHost host;
  std::unique_ptr<Backend> backend = makeWindowBackend(host.programEnd(), "ISKARN30");
  std::unique_ptr<SoundSink> sink = makeDeviceSink();
  ASSERT_NE(sink, nullptr);

  // Notes of 3 units (about 227 samples each, fractions carried) back to back: their whole
  // samples add up to the chain's exact length.
  const std::vector<ToneEntry> tune = {{523, 3}, {0, 3}, {659, 3}, {784, 3}, {0, 1}, {1047, 3}};
  int units = 0;
  for (const ToneEntry& entry : tune) {
    sink->push(entry, 0);
    units += entry.units;
  }
  const std::vector<ProgramMessage> messages = host.received();
  ASSERT_EQ(messages.size(), tune.size());
  int64_t samples = 0;
  for (size_t i = 0; i < tune.size(); ++i) {
    const auto& sound = std::get<window::Sound>(messages[i]);
    ASSERT_EQ(sound.entries.size(), 1u);
    EXPECT_EQ(sound.entries[0].frequency, tune[i].frequency) << i;
    EXPECT_NEAR(sound.entries[0].samples, tune[i].units * kSamplesPerUnit, 1.0) << i;
    samples += sound.entries[0].samples;
  }
  EXPECT_EQ(samples, std::llround(units * kSamplesPerUnit));

  // The counts follow the program's clock, not the page's.
  EXPECT_EQ(sink->counts(0).started, 1u);
  EXPECT_EQ(sink->counts(microsOfUnits(6)).finished, 2u);
  EXPECT_EQ(sink->counts(microsOfUnits(units)).finished, tune.size());
  EXPECT_TRUE(host.received().empty()) << "a tune that has ended is not stopped";

  // Cut short: the page is told to stop.
  const int64_t later = microsOfUnits(units) + 1'000'000;
  sink->push({440, 100}, later);
  sink->clear(later + 1000);
  const std::vector<ProgramMessage> cut = host.received();
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<window::Sound>(cut[0]));
  EXPECT_TRUE(std::holds_alternative<window::SoundStop>(cut[1]));
  EXPECT_EQ(sink->counts(later + 2000).finished, tune.size() + 1);

  sink->close(later + 3000);
  EXPECT_TRUE(host.received().empty()) << "nothing was sounding at the close";
}

}  // namespace
}  // namespace console::sound

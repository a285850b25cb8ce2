#include "server/instances/remote_watch.h"

#include <gtest/gtest.h>

#include "server/instances/redis_address.h"

namespace server::instances {
namespace {

namespace protocol = console::window;

struct SeenClient : GameClient {
  std::vector<std::string> frames;
  std::vector<std::string> events;
  void sendFrame(const std::shared_ptr<const std::string>& bytes) override {
    frames.push_back(*bytes);
  }
  void sendEvent(const std::string& json) override { events.push_back(json); }
  void closeAfterSending(const std::string&) override {}
};

// A present that writes character `c` into the first cell.
std::string cellPresent(char c) {
  protocol::Present present;
  present.runs.push_back({0, {static_cast<uint8_t>(c), 7}});
  const std::vector<uint8_t> bytes = protocol::encode(protocol::ProgramMessage(present));
  return std::string(bytes.begin(), bytes.end());
}

GameMessage frame(uint64_t stream, uint64_t sequence, char c) {
  return {GameMessage::Kind::frame, stream, sequence, cellPresent(c)};
}

GameMessage screen(uint64_t stream, uint64_t sequence, char c) {
  return {GameMessage::Kind::screen, stream, sequence, cellPresent(c)};
}

char firstCell(const RemoteWatch& watch) {
  protocol::ProgramMessageReader reader;
  const std::shared_ptr<const std::string> bytes = watch.wholeScreen();
  reader.feed(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  const auto present = std::get<protocol::Present>(*reader.next());
  return static_cast<char>(present.runs.at(0).cells.at(0));
}

TEST(GameMessage, RoundTripsAndRefusesWhatIsNone) {
  const GameMessage sent{GameMessage::Kind::screen, 0x0102030405060708u, uint64_t{1} << 40,
                         "bytes"};
  const std::optional<GameMessage> got = decodeGameMessage(encodeGameMessage(sent));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, sent.kind);
  EXPECT_EQ(got->stream, sent.stream);
  EXPECT_EQ(got->sequence, sent.sequence);
  EXPECT_EQ(got->bytes, "bytes");
  EXPECT_FALSE(decodeGameMessage("F1234567"));
  EXPECT_FALSE(decodeGameMessage("X" + std::string(16, '\0')));
}

TEST(RemoteWatch, FollowsTheFramesFromTheWholeScreenOnAndAsksAgainAfterAGap) {
  int asked = 0;
  RemoteWatch watch("0123456789ab", [&] { ++asked; });
  auto watcher = std::make_shared<SeenClient>();
  watch.addWatcher(watcher);
  EXPECT_TRUE(watcher->frames.empty());  // nothing right to show before the whole screen

  watch.take(frame(7, 4, 'x'));   // before the whole screen: dropped
  watch.take(screen(7, 5, 'a'));  // the screen as of frame 5
  watch.take(frame(7, 5, 'y'));   // older than the screen: dropped
  watch.take(frame(7, 6, 'b'));
  ASSERT_EQ(watcher->frames.size(), 2u);
  EXPECT_EQ(watcher->frames[1], cellPresent('b'));
  EXPECT_EQ(firstCell(watch), 'b');
  // Another instance's late answer to its own request brings nothing.
  watch.take(screen(7, 6, 'z'));
  EXPECT_EQ(watcher->frames.size(), 2u);
  EXPECT_EQ(asked, 0);

  // A frame lost on the way: nothing more is shown until a whole screen comes again.
  watch.take(frame(7, 8, 'c'));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(watch.synced());
  watch.take(frame(7, 9, 'd'));
  EXPECT_EQ(watcher->frames.size(), 2u);
  watch.take(screen(7, 9, 'e'));
  EXPECT_EQ(firstCell(watch), 'e');
  EXPECT_EQ(watcher->frames.size(), 3u);

  // The game resumed on another instance: a new stream, whose numbers start again.
  watch.take(frame(8, 1, 'f'));
  EXPECT_EQ(asked, 2);
  watch.take(screen(8, 1, 'g'));
  watch.take(frame(8, 2, 'h'));
  EXPECT_EQ(firstCell(watch), 'h');

  // A watcher who joins later is sent the screen at once; the end tells both.
  auto late = std::make_shared<SeenClient>();
  watch.addWatcher(late);
  ASSERT_EQ(late->frames.size(), 1u);
  watch.take({GameMessage::Kind::ended, 8, 2, ""});
  EXPECT_EQ(late->events, std::vector<std::string>{"{\"type\":\"ended\"}"});
  EXPECT_EQ(watcher->events, late->events);
  EXPECT_EQ(watch.watchers(), 0u);
}

TEST(RedisAddress, TakesAUnixSocketOrHostAndPort) {
  const auto unixSocket = parseRedisAddress("unix:/run/redis/redis.sock");
  ASSERT_TRUE(unixSocket);
  EXPECT_EQ(unixSocket->socketPath, "/run/redis/redis.sock");
  const auto hostPort = parseRedisAddress("redis://10.0.0.5:6380");
  ASSERT_TRUE(hostPort);
  EXPECT_EQ(hostPort->host, "10.0.0.5");
  EXPECT_EQ(hostPort->port, 6380);
  EXPECT_EQ(parseRedisAddress("redis://cache")->port, 6379);
  for (const char* wrong : {"unix:", "redis://", "redis://h:", "redis://h:0", "redis://h:x",
                            "redis://h:70000", "http://h:1", "/run/redis.sock"}) {
    EXPECT_FALSE(parseRedisAddress(wrong)) << wrong;
  }
}

}  // namespace
}  // namespace server::instances

/*
 * Packs game messages for a Redis channel, and rebuilds a remote game's screen from them for the
 * watchers here. take() drives the state: a whole screen sets the stream and sequence to follow,
 * frames then advance them one by one, and a break sends it back to waiting for a screen. While
 * synced_ holds, cells_ and the cursor match the frame numbered sequence_.
 */
#include "server/instances/remote_watch.h"

#include <algorithm>

#include "server/json_text.h"

namespace server::instances {
namespace {

namespace protocol = console::window;

// 17 bytes: the kind at 0, the stream at 1 and the sequence at 9. A payload of exactly this size
// has an empty body.
constexpr size_t kHeader = 1 + 8 + 8;

// Highest byte first: 258 is written as six zero bytes, then 1 and 2.
void putNumber(std::string& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// Needs eight bytes from `at`, which decodeGameMessage() checks by size. The unsigned cast keeps a
// byte such as 0xFF from spreading its sign over the higher bits.
uint64_t numberAt(const std::string& text, size_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value = value << 8 | static_cast<uint8_t>(text[at + i]);
  return value;
}

}  // namespace

std::string encodeGameMessage(const GameMessage& message) {
  std::string out;
  out.reserve(kHeader + message.bytes.size());
  out.push_back(static_cast<char>(message.kind));
  putNumber(out, message.stream);
  putNumber(out, message.sequence);
  return out + message.bytes;
}

std::optional<GameMessage> decodeGameMessage(const std::string& payload) {
  if (payload.size() < kHeader) return std::nullopt;
  GameMessage message;
  const char kind = payload[0];
  if (kind != 'F' && kind != 'S' && kind != 'E') return std::nullopt;
  message.kind = static_cast<GameMessage::Kind>(kind);
  message.stream = numberAt(payload, 1);
  message.sequence = numberAt(payload, 9);
  message.bytes = payload.substr(kHeader);
  return message;
}

RemoteWatch::RemoteWatch(std::string game, std::function<void()> askForScreen)
    : game_(std::move(game)), askForScreen_(std::move(askForScreen)) {}

void RemoteWatch::addWatcher(const std::shared_ptr<GameClient>& watcher) {
  watchers_.push_back(watcher);
  // Before the first whole screen there is nothing right to show: it comes with it.
  if (synced_) watcher->sendFrame(wholeScreen());
}

void RemoteWatch::removeWatcher(const GameClient* watcher) {
  std::erase_if(watchers_, [watcher](const auto& w) { return w.get() == watcher; });
}

std::shared_ptr<const std::string> RemoteWatch::wholeScreen() const {
  const std::vector<uint8_t> bytes = protocol::encode(protocol::ProgramMessage(
      protocol::wholeScreen(cells_, cursorRow_, cursorCol_, cursorShown_)));
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

void RemoteWatch::take(const GameMessage& message) {
  switch (message.kind) {
    case GameMessage::Kind::ended:
      end();
      return;
    case GameMessage::Kind::screen:
      // An answer to another instance's request, in a stream already followed, brings nothing.
      if (synced_ && message.stream == stream_ && message.sequence <= sequence_) return;
      // Blank cells first, so that nothing of the former screen remains where the new message
      // writes nothing.
      cells_ = {};
      applyPresents(message.bytes);
      stream_ = message.stream;
      sequence_ = message.sequence;
      synced_ = true;
      forward(wholeScreen());
      return;
    case GameMessage::Kind::frame:
      if (!synced_) return;
      // With sequence_ at 7, frame 8 is applied, 9 shows that 8 was lost, and 7 or lower is
      // already in the screen. The stream is compared too, since numbers from different streams
      // have no common order.
      if (message.stream != stream_ || message.sequence > sequence_ + 1) return lost();
      if (message.sequence <= sequence_) return;  // older than the whole screen
      sequence_ = message.sequence;
      applyPresents(message.bytes);
      forward(std::make_shared<const std::string>(message.bytes));
      return;
  }
}

void RemoteWatch::lost() {
  // Cleared before asking, so the frames that follow are dropped by take() instead of each asking
  // again.
  synced_ = false;
  askForScreen_();
}

void RemoteWatch::applyPresents(const std::string& bytes) {
  protocol::ProgramMessageReader reader;
  reader.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  while (std::optional<protocol::ProgramMessage> message = reader.next()) {
    // Other kinds of program message leave the rebuilt screen as it is, though forward() still
    // passes a frame's bytes on whole.
    if (const auto* present = std::get_if<protocol::Present>(&*message)) {
      protocol::apply(*present, cells_);
      cursorRow_ = present->cursorRow;
      cursorCol_ = present->cursorCol;
      cursorShown_ = present->cursorShown;
    }
  }
}

void RemoteWatch::forward(const std::shared_ptr<const std::string>& bytes) {
  // A copy: a watcher's connection may leave while it is handed the frame.
  const std::vector<std::shared_ptr<GameClient>> watchers = watchers_;
  for (const std::shared_ptr<GameClient>& watcher : watchers) watcher->sendFrame(bytes);
}

void RemoteWatch::end() {
  const std::vector<std::shared_ptr<GameClient>> watchers = watchers_;
  // Emptied before the calls, so a removeWatcher() made during them does not disturb the loop, and
  // a second end() finds nobody to tell.
  watchers_.clear();
  for (const std::shared_ptr<GameClient>& watcher : watchers) {
    watcher->sendEvent(eventJson("ended"));
    watcher->closeAfterSending("the game ended");
  }
}

}  // namespace server::instances

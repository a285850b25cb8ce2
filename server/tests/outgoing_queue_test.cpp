/*
 * Checks a queue of outgoing messages bounded by their total bytes, where a message stays counted
 * from push until finishWriting. A full screen can take the place of the waiting messages, but not
 * of the one being written.
 */
#include "server/outgoing_queue.h"

#include <gtest/gtest.h>

namespace server {
namespace {

Outgoing message(std::string bytes) {
  return {false, std::make_shared<const std::string>(std::move(bytes))};
}

// Ends each message with a bar so the borders show, and copies the bytes before finishWriting lets
// the message go.
std::string drain(OutgoingQueue& queue) {
  std::string out;
  while (!queue.empty()) {
    out += *queue.startWriting().bytes + "|";
    queue.finishWriting();
  }
  return out;
}

TEST(OutgoingQueue, RefusesWhatPassesItsBoundAndKeepsOrder) {
  OutgoingQueue queue(10);
  EXPECT_TRUE(queue.push(message("abcd")));
  EXPECT_TRUE(queue.push(message("efgh")));
  // 8 bytes wait already, and 3 more would make 11, past the bound of 10.
  EXPECT_FALSE(queue.push(message("ijk")));
  EXPECT_EQ(queue.bytes(), 8u);
  EXPECT_EQ(drain(queue), "abcd|efgh|");
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(OutgoingQueue, AWholeScreenReplacesWhatWaitsButNotWhatIsBeingWritten) {
  OutgoingQueue queue(10);
  queue.push(message("aaaa"));
  queue.push(message("bbbb"));
  EXPECT_EQ(*queue.startWriting().bytes, "aaaa");
  EXPECT_FALSE(queue.push(message("cccc")));
  queue.replaceWaiting(message("WHOLE"));
  EXPECT_TRUE(queue.writing());
  // The 4 bytes being written plus the 5 of "WHOLE"; "bbbb" is gone.
  EXPECT_EQ(queue.bytes(), 9u);
  queue.finishWriting();
  EXPECT_TRUE(queue.push(message("d")));
  EXPECT_EQ(drain(queue), "WHOLE|d|");

  // Not writing: everything waiting goes.
  queue.push(message("eeee"));
  queue.replaceWaiting(message("W2"));
  EXPECT_EQ(drain(queue), "W2|");
}

}  // namespace
}  // namespace server

// The host's link to the programs, with a stand-in program (a Python script) on the other end of
// the socket: how the link's end is told apart from a fault.
#include "window_host/program_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "console/testing/testing.h"
#include "console/window/window_protocol.h"

namespace window_host {
namespace {

constexpr int kGraceMs = 10000;

// Opens the programs' end of the socket; waits up to 10 s for it to turn readable.
constexpr char kPrologue[] = R"(#!/usr/bin/env python3
import os, select, socket, sys
link = socket.socket(fileno=int(os.environ["ISKARN_WINDOW_FD"]))
def readable():
    return bool(select.select([link], [], [], 10)[0])
)";

struct Outcome {
  int status = -1;
  std::vector<console::window::ProgramMessage> messages;
  std::string reason = "(not ended)";
};

// Runs `body` as the program; `keys` are sent to it once it has started.
Outcome runProgram(const std::string& name, const std::string& body, int keys) {
  console::testing::DataDirectory directory("program-link", name);
  const std::filesystem::path script = directory.path() / "program";
  std::ofstream(script) << kPrologue << body;
  ::chmod(script.c_str(), 0755);
  Outcome outcome;
  std::mutex mutex;
  ProgramLink link;
  ProgramLink::Listener listener;
  listener.message = [&](console::window::ProgramMessage message) {
    std::lock_guard lock(mutex);
    outcome.messages.push_back(std::move(message));
  };
  listener.ended = [&](const std::string& reason) {
    std::lock_guard lock(mutex);
    outcome.reason = reason;
  };
  std::string error;
  EXPECT_TRUE(link.start(script.string(), listener, error)) << error;
  for (int i = 0; i < keys; ++i) link.send(console::window::KeyPress{"a"});
  outcome.status = link.waitForEnd(kGraceMs);
  return outcome;
}

TEST(ProgramLink, TheProgramsEndingIsNoErrorEvenWithKeysTheyNeverRead) {
  // Says hello, waits for the keys and ends without reading them (the player typed on after
  // the last screen): the link ends as on a close, with the program's status.
  const Outcome outcome = runProgram("unread-keys", R"(
link.send(bytes([1, 2, 0, 2, 0]))
readable()
sys.exit(0)
)",
                                     60);
  EXPECT_EQ(outcome.reason, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.messages.size(), 1u);
}

TEST(ProgramLink, WhatAProgramSentBeforeEndingWithUnreadKeysIsStillRead) {
  // The program's hello and a last screen are queued, the host's keys lie unread on the other
  // side, and the program has gone before the host reads anything: the kernel reports the reset
  // first, and both messages must still reach the host.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  const std::vector<uint8_t> hello = {1, 2, 0, 2, 0};
  const std::vector<uint8_t> cursor = {2, 3, 0, 1, 1, 0};
  ASSERT_EQ(::send(fds[1], hello.data(), hello.size(), 0), ssize_t(hello.size()));
  ASSERT_EQ(::send(fds[1], cursor.data(), cursor.size(), 0), ssize_t(cursor.size()));
  const std::vector<uint8_t> key = console::window::encode(console::window::KeyPress{"a"});
  ASSERT_EQ(::send(fds[0], key.data(), key.size(), 0), ssize_t(key.size()));
  ::close(fds[1]);
  std::vector<console::window::ProgramMessage> messages;
  const std::string reason = readProgramMessages(
      fds[0], [&](console::window::ProgramMessage message) { messages.push_back(message); });
  ::close(fds[0]);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(messages.size(), 2u);
}

TEST(ProgramLink, ADatagramLongerThanAnyMessageIsTheProgramsFault) {
  // 4400 bytes of whole messages (four hellos, then presents that only move the cursor) in one
  // datagram: cut at the longest message, the rest would be lost without a word. The program
  // ends once the host has hung up.
  const Outcome outcome = runProgram("oversized", R"(
hello = bytes([1, 2, 0, 2, 0])
cursor = bytes([2, 3, 0, 1, 1, 0])
link.send(hello * 4 + cursor * 730)
sys.exit(3 if readable() and link.recv(16) == b"" else 4)
)",
                                     0);
  EXPECT_EQ(outcome.reason, "a program sent a datagram longer than any message");
  EXPECT_EQ(outcome.status, 3) << "the program saw the host hang up";
}

}  // namespace
}  // namespace window_host

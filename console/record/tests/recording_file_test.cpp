// The recording file as the programs open it: a FIFO without a reader is refused at once rather
// than waited on, anything but a regular file is refused, and a recording is begun only over an
// empty file or an earlier recording, never over the chronicle or a file that holds anything else,
// nor over an empty file that may be another game disk's (by its name, or by other names).
#include "console/record/recording_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "console/testing/testing.h"

namespace console {
namespace {

class RecordingFile : public ::testing::Test {
 protected:
  // A refusal must come at once: a blocked open ends the test run here instead of hanging it.
  void SetUp() override { ::alarm(10); }
  void TearDown() override { ::alarm(0); }

  std::string path(const std::string& name) const { return (directory_.path() / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return directory_.read(name); }

  testing::DataDirectory directory_{"iskarn-recording-file-", "test"};
  const std::string header_ = "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00}";
};

TEST_F(RecordingFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  write("log", "");
  for (const char* name : {"fifo", "folder"}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_EQ(openRecording(path(name), &why), -1);
    EXPECT_EQ(why, "the recording " + path(name) + " is not a regular file");
    why.clear();
    EXPECT_EQ(beginRecording(path(name), header_, path("log"), why), -1);
    EXPECT_EQ(why, "the recording " + path(name) + " is not a regular file");
  }
}

TEST_F(RecordingFile, ARecordingIsBegunOnlyOverAnEmptyFileOrAnEarlierRecording) {
  const std::string records = "\"ALDA\",\"WIZARD\",0,2,0,5,22,28,0,0,0,\" \",100,1,1\r\n\x1a";
  write("ISKARN90.LOG", records);
  const std::string prologue =
      header_ +
      "\n{# chronicle IkFMREEiLCJXSVpBUkQiLDAsMiwwLDUsMjIsMjgsMCwwLDAsIiAiLDEwMCwxLDENCho=}\n";
  write("earlier.rec", "{# The ISKARN 2.3 recording, begun 2026-01-01 09:00:00}\n{at 1.0}x\n");
  write("empty.rec", "");
  write("notes.txt", "\nnot a recording\n");
  write("long.txt", "{# The ISKARN " + std::string(300, 'x') + " recording, begun now}\n");
  ASSERT_EQ(::link(path("ISKARN90.LOG").c_str(), path("hard.rec").c_str()), 0);
  // Another game disk's files, and names shared with them.
  ASSERT_EQ(::mkdir(path("other").c_str(), 0755), 0);
  write("other/ISKARN90.LOG", "");
  write("other/iskarn90.lck", "");
  write("other/IS01.TXT", "{# The ISKARN 2.3 recording, begun 2026-01-01 09:00:00}\n");
  ASSERT_EQ(::link(path("other/ISKARN90.LOG").c_str(), path("shared.rec").c_str()), 0);
  ASSERT_EQ(::link(path("earlier.rec").c_str(), path("shared-earlier.rec").c_str()), 0);
  const std::string kDiskName =
      "bears the name of a game disk's file: record into a file of its own";
  struct Case {
    const char* name;
    bool begun;
    std::string why;
  };
  const Case cases[] = {
      {"new.rec", true, ""},
      {"earlier.rec", true, ""},
      {"empty.rec", true, ""},
      {"notes.txt", false, "holds something other than a recording: it is left as it is"},
      {"long.txt", false, "holds something other than a recording: it is left as it is"},
      {"hard.rec", false, "is the game disk's chronicle"},
      {"other/ISKARN90.LOG", false, kDiskName},
      {"other/iskarn90.lck", false, kDiskName},
      {"other/IS02.TXT", false, kDiskName},  // not made under that name either
      {"other/IS01.TXT", true, ""},          // an earlier recording, whatever its name
      {"shared.rec", false,
       "is an empty file with other names (hard links): record into a file of its own"},
      {"shared-earlier.rec", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = read(c.name);
    std::string why;
    const int fd = beginRecording(path(c.name), header_, path("ISKARN90.LOG"), why);
    if (c.begun) {
      ASSERT_GE(fd, 0) << why;
      // Open for appending, as the next programs leave it.
      ASSERT_EQ(::write(fd, "{program launcher}\n", 19), 19);
      ::close(fd);
      EXPECT_EQ(read(c.name), prologue + "{program launcher}\n");
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(why, "the recording " + path(c.name) + " " + c.why);
      EXPECT_EQ(read(c.name), before);
    }
  }
  EXPECT_EQ(read("ISKARN90.LOG"), records);
  EXPECT_EQ(read("other/ISKARN90.LOG"), "");
  EXPECT_FALSE(std::ifstream(path("other/IS02.TXT")).good());
}

TEST_F(RecordingFile, TheHeaderIsKnownByItsShape) {
  EXPECT_TRUE(isRecordingHeader(header_));
  EXPECT_TRUE(isRecordingHeader("{# The ISKARN 3.0 recording, begun tomorrow}"));
  for (const char* line : {"", "{# The ISKARN 2.4 recording}", "{# chronicle }",
                           "{# The ISKARN 2.4 recording, begun 2026-12-24 10:00:00",
                           "{program launcher}{clock 00:00:00.00}"}) {
    EXPECT_FALSE(isRecordingHeader(line)) << line;
  }
  std::string why;
  EXPECT_EQ(beginRecording(path("x.rec"), "{# notes}", path("ISKARN90.LOG"), why), -1);
  EXPECT_FALSE(std::ifstream(path("x.rec")).good());
}

}  // namespace
}  // namespace console

#include "console/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "console/console.h"
#include "console/files/disk_lock.h"
#include "console/files/field_reader.h"
#include "console/testing/testing.h"

namespace console {
namespace {

TEST(FieldReader, QuotedTextAndNumberThenEnd) {
  FieldReader reader("\"A\",1\r\n\x1a");
  EXPECT_FALSE(reader.atEnd());
  EXPECT_EQ(reader.readString(), "A");
  bool invalid = false;
  EXPECT_EQ(reader.readNumber(invalid), 1.0f);
  EXPECT_FALSE(invalid);
  EXPECT_TRUE(reader.atEnd());
}

TEST(FieldReader, StringFieldRules) {
  struct Case {
    const char* data;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"HELLO, WORLD  \r\n", {"HELLO", "WORLD  "}},  // blank after the comma skipped
      {"\r\nNEXT\r\n", {"", "NEXT"}},                // an empty line is an empty text
      {"\"A,B\"\r\n", {"A,B"}},                      // a comma inside quotes
      {"\"X\"  ,Y\r\n", {"X", "Y"}},                 // blanks after the closing quote
      {"LAST", {"LAST"}},                            // no line end after the last field
      {"   LEAD\r\n", {"LEAD"}},                     // leading blanks removed
      {",\r\n", {"", ""}},                           // a bare comma makes two entries
      {"A\nB\r\n", {"AB"}},                          // a lone line feed is dropped
      {"A\n\rB\r\n", {"AB"}},                        // so is a carriage return after it
      {"Q\x1aIGNORED", {"Q"}},                       // nothing after the end byte
      {"\"OPEN", {"OPEN"}},                          // a quote left open ends at the data end
  };
  for (const auto& c : cases) {
    FieldReader reader(c.data);
    for (const auto& expected : c.fields) EXPECT_EQ(reader.readString(), expected) << c.data;
    EXPECT_TRUE(reader.atEnd()) << c.data;
  }
  FieldReader nul(std::string("N\0UL\r\n", 6));
  EXPECT_EQ(nul.readString(), "NUL");
}

TEST(FieldReader, EveryReadMovesOnEvenAtALoneCarriageReturn) {
  FieldReader reader("\r7\r\"Q\"\rZ");
  bool invalid = false;
  EXPECT_EQ(reader.readNumber(invalid), 0.0f);
  EXPECT_EQ(reader.readNumber(invalid), 7.0f);
  EXPECT_EQ(reader.readString(), "Q");
  EXPECT_EQ(reader.readString(), "Z");
  EXPECT_TRUE(reader.atEnd());
}

TEST(FieldReader, LongFieldsSplitAfter255Characters) {
  FieldReader reader(std::string(300, 'x') + "\r\n");
  EXPECT_EQ(reader.readString()->size(), 255u);
  EXPECT_EQ(reader.readString()->size(), 45u);
}

TEST(FieldReader, NumbersAndPastEnd) {
  FieldReader reader(" 150 ,-2.5,.25,1.2E+07,1E-08,,12x\r\n");
  bool invalid = false;
  const float expected[] = {150.0f, -2.5f, 0.25f, 1.2e7f, 1e-8f, 0.0f};
  for (float value : expected) {
    EXPECT_EQ(reader.readNumber(invalid), value);
    EXPECT_FALSE(invalid);
  }
  reader.readNumber(invalid);
  EXPECT_TRUE(invalid);  // "12x" is not a number
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(reader.readNumber(invalid), std::nullopt);
  EXPECT_EQ(reader.readString(), std::nullopt);
}

TEST(FieldReader, NumberFieldRules) {
  struct Case {
    const char* data;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"5 6,7\r\n", {5, 6, 7}},                        // a blank ends a number field too
      {"5   6   7", {5, 6, 7}},                        // as do several
      {"  5  ,  6\r\n", {5, 6}},                       // blanks around a number are no part of it
      {"-.5 +1E+02 2.5D-1\r\n", {-0.5f, 100, 0.25f}},  // sign, fraction, exponent
      {",,3\r\n", {0, 0, 3}},                          // an empty field is 0
      {"1\r\n2 \r\n3", {1, 2, 3}},                     // the record goes on over line ends
      {"8 \x1aJUNK 9", {8}},                           // nothing after the end byte
  };
  for (const Case& c : cases) {
    FieldReader reader(c.data);
    for (float expected : c.values) {
      bool invalid = true;
      EXPECT_EQ(reader.readNumber(invalid), expected) << c.data;
      EXPECT_FALSE(invalid) << c.data;
    }
    EXPECT_TRUE(reader.atEnd()) << c.data;
  }
}

TEST(FieldReader, RecordTextRoundTrips) {
  const float values[] = {0.0f, 5.0f, -2.5f, 0.25f, 1.2e7f, 1e-8f, 123.4567f, -32768.0f};
  std::string line;
  for (float v : values) line += recordNumberText(v) + ",";
  EXPECT_EQ(line.substr(0, 32), "0,5,-2.5,.25,1.2E+07,1E-08,123.4");
  FieldReader reader(line);
  bool invalid = false;
  for (float v : values) EXPECT_EQ(*reader.readNumber(invalid), v);
}

class FileTest : public ::testing::Test {
 protected:
  std::string read(const std::string& name) const { return disk_.read(name); }
  static std::string fatalText(const std::function<void()>& call) {
    try {
      call();
    } catch (const ProgramEnd& end) {
      return end.text;
    }
    return "no error";
  }
  testing::ScriptedConsole scripted{""};
  testing::DataDirectory disk_{"iskarn-files-",
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(FileTest, WritesRecordsWithLineEndsAndEndByte) {
  openOutput(1, "A:ISKARN90.LOG");
  writeRecord(1, {std::string("BRAND"), 150.0f, -2.5f, std::string(" ")});
  writeRecord(1, {1e-8f, 0.0f});
  closeFile(1);
  EXPECT_EQ(read("ISKARN90.LOG"), "\"BRAND\",150,-2.5,\" \"\r\n1E-08,0\r\n\x1a");
  openInput(1, "a:iskarn90.log");  // names match without regard to case
  EXPECT_EQ(readStringField(1), "BRAND");
  EXPECT_EQ(readNumberField(1), 150.0f);
  EXPECT_EQ(readNumberField(1), -2.5f);
  EXPECT_EQ(readStringField(1), " ");
  EXPECT_EQ(readNumberField(1), 1e-8f);
  EXPECT_EQ(readNumberField(1), 0.0f);
  EXPECT_TRUE(atEnd(1));
  EXPECT_EQ(fatalText([] { readNumberField(1); }), "Input past end");
  closeAllFiles();
}

TEST_F(FileTest, OutputReplacesTheOldFileOnlyWhenClosed) {
  std::ofstream(disk_.path() / "ISKARN90.LOG") << "old";
  openOutput(1, "A:ISKARN90.LOG");
  EXPECT_EQ(read("ISKARN90.LOG"), "old");
  closeFile(1);
  EXPECT_EQ(read("ISKARN90.LOG"), "\x1a");  // the old content is gone, nothing was written
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileTest, ErrorsAreFatalAndLeaveFilesAlone) {
  EXPECT_EQ(fatalText([] { openInput(1, "A:MISSING.TXT"); }), "File not found");
  EXPECT_EQ(fatalText([] { openInput(1, "A:../ETC.TXT"); }), "Bad file name");
  EXPECT_EQ(fatalText([] { openInput(1, "ISKARN90.LOG"); }), "Bad file name");
  EXPECT_EQ(fatalText([] { openInput(1, "A:TOOLONGNAME.LOG"); }), "Bad file name");
  if (::geteuid() != 0) {  // root writes anywhere
    std::ofstream(disk_.path() / "ISKARN90.LOG") << "kept";
    std::filesystem::permissions(
        disk_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(fatalText([] { openOutput(1, "A:ISKARN90.LOG"); }), "Disk Write Protect");
    std::filesystem::permissions(disk_.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(read("ISKARN90.LOG"), "kept");
  }
  ::setenv("ISKARN_DATA", (disk_.path() / "nowhere").c_str(), 1);
  EXPECT_EQ(fatalText([] { openInput(1, "A:IS01.TXT"); }), "Disk not Ready");
}

TEST_F(FileTest, ANonNumberWhereANumberStandsIsReported) {
  std::ofstream(disk_.path() / "ISKARN90.LOG") << "\"A\",1\r\n\"B\",junk\r\n";
  openInput(1, "A:ISKARN90.LOG");
  readStringField(1);
  readNumberField(1);
  readStringField(1);
  try {
    readNumberField(1);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.text, "Type mismatch");
    EXPECT_NE(end.where.find("line 2 of A:ISKARN90.LOG"), std::string::npos) << end.where;
  }
  closeAllFiles();
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A rewrite keeps the mode of the file it replaces; a file with no forerunner gets 0644 less the
// umask.
TEST_F(FileTest, ANewFileTakesTheModeOfTheOldOne) {
  struct Case {
    std::optional<mode_t> before;  // the old file's mode, or no old file
    mode_t umask;
    mode_t after;
  };
  const Case cases[] = {
      {0600, 022, 0600},         {0640, 022, 0640},         {0664, 077, 0664},
      {std::nullopt, 022, 0644}, {std::nullopt, 077, 0600}, {std::nullopt, 002, 0644},
  };
  const std::filesystem::path log = disk_.path() / "ISKARN90.LOG";
  for (const Case& c : cases) {
    std::filesystem::remove(log);
    if (c.before) {
      std::ofstream(log) << "old";
      ASSERT_EQ(::chmod(log.c_str(), *c.before), 0);
    }
    const mode_t previous = ::umask(c.umask);
    openOutput(1, "A:ISKARN90.LOG");
    writeRecord(1, {std::string("BRAND")});
    closeFile(1);
    ::umask(previous);
    EXPECT_EQ(modeOf(log), c.after)
        << "old mode " << (c.before ? *c.before : 0) << " umask " << c.umask;
  }
}

// The disk's files are its own: a link among them is neither read nor locked through, and a
// rewrite replaces the link on the disk, never the file it leads to.
TEST_F(FileTest, LinksOnTheDiskAreNotFollowed) {
  const std::filesystem::path outside = disk_.path() / "outside";
  std::filesystem::create_directory(outside);
  const std::filesystem::path victim = outside / "victim";
  std::ofstream(victim) << "\"SECRET\"\r\n";
  for (const char* name : {"ISKARN90.LOG", "ISKARN90.LCK"}) {
    std::filesystem::create_symlink(victim, disk_.path() / name);
  }
  std::filesystem::create_symlink(outside / "dangling", disk_.path() / "IS01.TXT");

  struct Refusal {
    const char* what;
    std::function<void()> call;
  };
  const Refusal refusals[] = {
      {"reading a link", [] { openInput(1, "A:ISKARN90.LOG"); }},
      {"reading a dangling link", [] { openInput(1, "A:IS01.TXT"); }},
      {"locking through a link", [] { DiskLock lock("A:ISKARN90.LCK"); }},
  };
  for (const Refusal& r : refusals) {
    try {
      r.call();
      ADD_FAILURE() << r.what << " was not refused";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.text, "Disk Media Error") << r.what;
      EXPECT_NE(end.where.find("is a symbolic link"), std::string::npos) << end.where;
    }
    closeAllFiles();
  }
  EXPECT_FALSE(std::filesystem::exists(outside / "dangling"));

  openOutput(1, "A:ISKARN90.LOG");
  writeRecord(1, {std::string("BRAND")});
  closeFile(1);
  EXPECT_FALSE(std::filesystem::is_symlink(disk_.path() / "ISKARN90.LOG"));
  EXPECT_EQ(read("ISKARN90.LOG"), "\"BRAND\"\r\n\x1a");
  EXPECT_EQ(testing::fileBytes(victim), "\"SECRET\"\r\n");
}

// New files left half written by writers that died are removed by the next lock holder: only
// the ones of the file it writes, by the name the console gives them, written before it held the
// lock.
TEST_F(FileTest, AbandonedNewFilesAreRemovedByTheNextLockHolder) {
  const auto lockedAt = std::filesystem::file_time_type::clock::now();
  struct Case {
    const char* name;
    bool beforeTheLock;
    bool removed;
  };
  const Case cases[] = {
      {".ISKARN90.LOG.new-a1B2c3", true, true},    // a dead writer's
      {".ISKARN90.LOG.new-Zz9999", true, true},    //
      {".ISKARN90.LOG.new-a1B2c4", false, false},  // written since the lock was taken
      {".ISKARN90.LOG.new-a1B2c", true, false},    // not a name the console gives
      {".ISKARN90.LOG.new-a1B2c3d", true, false},  //
      {"ISKARN90.LOG.new-a1B2c3", true, false},    //
      {".IS01.TXT.new-a1B2c3", true, false},       // another file's
      {"ISKARN90.LOG", true, false},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = disk_.path() / c.name;
    std::ofstream(path) << "part";
    std::filesystem::last_write_time(
        path, lockedAt + (c.beforeTheLock ? -std::chrono::seconds(5) : std::chrono::seconds(5)));
  }
  std::filesystem::create_directory(disk_.path() / ".ISKARN90.LOG.new-dir123");
  removeAbandonedOutputs("A:ISKARN90.LOG", lockedAt);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(disk_.path() / c.name), !c.removed) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(disk_.path() / ".ISKARN90.LOG.new-dir123"));
}

volatile sig_atomic_t gDelivered = 0;
void countDelivery(int) { gDelivered = gDelivered + 1; }

// The hidden files a write leaves beside its target while it is not complete.
int filesBeingWritten(const std::filesystem::path& directory) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().front() == '.') ++count;
  }
  return count;
}

// A hang-up or a kill arriving while a file is written would end the program with the new file
// half written beside the old one: it waits until the file is complete or given up.
TEST_F(FileTest, ATerminationSignalWaitsUntilTheOutputIsCompleteOrGivenUp) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    struct sigaction counting = {};
    struct sigaction previous = {};
    counting.sa_handler = countDelivery;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(signal, &counting, &previous), 0);
    for (const bool completed : {true, false}) {
      std::filesystem::remove_all(disk_.path() / "ISKARN90.LOG");
      // A directory in the chronicle's place makes the replacing rename fail.
      if (!completed) std::filesystem::create_directory(disk_.path() / "ISKARN90.LOG");
      gDelivered = 0;
      openOutput(1, "A:ISKARN90.LOG");
      writeRecord(1, {std::string("BRAND")});
      ::raise(signal);
      EXPECT_EQ(gDelivered, 0) << "signal " << signal << " during the write";
      const std::string end = fatalText([] { closeFile(1); });
      EXPECT_EQ(end, completed ? "no error" : "Disk Media Error");
      EXPECT_EQ(gDelivered, 1) << "signal " << signal << " after the write";
      EXPECT_EQ(filesBeingWritten(disk_.path()), 0);
      if (completed) {
        EXPECT_EQ(read("ISKARN90.LOG"), "\"BRAND\"\r\n\x1a");
      }
    }
    ::sigaction(signal, &previous, nullptr);
  }
}

}  // namespace
}  // namespace console

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "game/chronicle.h"
#include "game/tests/game_disk.h"

namespace game {
namespace {

using testing::GameDisk;
using testing::livingWarrior;
using testing::recordLine;

class ChronicleFile : public GameDisk {};

std::string numberedRecords(int first, int last) {
  std::string bytes;
  for (int k = first; k <= last; ++k) {
    bytes += recordLine("HERO" + std::to_string(k), "DRUID", k, 10 * k, k, 5, 20, 25, 0, 0, 0, " ",
                        113, 5, k);
  }
  return bytes;
}

TEST_F(ChronicleFile, WritesTheLivingCharacterByteForByte) {
  writeChronicle("");
  Game g = livingWarrior("BRAND");
  readLog(g);
  EXPECT_EQ(g.logCount, 0);
  writeLog(g);
  EXPECT_EQ(chronicle(), "\"BRAND\",\"WARRIOR\",0,120,350,25,31,24,0,0,0,\" \",113,4,1\r\n\x1a");
}

TEST_F(ChronicleFile, ReadsBackWhatItWrote) {
  writeChronicle(numberedRecords(1, 2));
  Game g = livingWarrior("BRAND");
  g.treasure = 1234567.0f;
  g.experience = 25.5f;
  g.hasIskarn = 1;
  g.stones = 3;
  g.hasHelm = 1;
  readLog(g);
  writeLog(g);
  Game h;
  readLog(h);
  ASSERT_EQ(h.logCount, 3);
  const LogRecord& r = h.logTable[3];
  EXPECT_EQ(r.name, "BRAND");
  EXPECT_EQ(r.typeName, "WARRIOR");
  EXPECT_EQ(r.turns, 120);
  EXPECT_EQ(r.treasure, 1234567.0f);
  EXPECT_EQ(r.experience, 25.5f);
  EXPECT_EQ(r.hasIskarn, 1);
  EXPECT_EQ(r.stones, 3);
  EXPECT_EQ(r.hasHelm, 1);
  EXPECT_EQ(r.cause, " ");
  EXPECT_EQ(r.charType, 4);
  EXPECT_EQ(h.logTable[1].name, "HERO1");
  EXPECT_EQ(h.logTable[2].turns, 20);
}

TEST_F(ChronicleFile, DeadWhenStrengthOrStaminaIsGoneAndStaminaCutToTheLimit) {
  struct Case {
    const char* type;
    int charType;
    float psyAptitude;
    int combatStr;
    int stamina;
    const char* cause;  // field 12 as written
    int writtenStamina;
  };
  const Case cases[] = {
      {"THINKER", 2, 1.5f, 30, 123, " ", 113},  // stepped into a castle after nextTurn's +10
      {"WIZARD", 1, 2.0f, 30, 150, " ", 100},       {"BARBARIAN", 3, 0.5f, 30, 150, " ", 125},
      {"WARRIOR", 4, 1.0f, 0, 0, "DROWNING", 0},    {"WARRIOR", 4, 1.0f, 12, 0, "DROWNING", 0},
      {"WARRIOR", 4, 1.0f, -3, 40, "DROWNING", 40},
  };
  for (const Case& c : cases) {
    writeChronicle("");
    Game g = livingWarrior("X");
    g.className = c.type;
    g.charType = static_cast<int16_t>(c.charType);
    g.psyAptitude = c.psyAptitude;
    g.combatStr = static_cast<int16_t>(c.combatStr);
    g.stamina = static_cast<int16_t>(c.stamina);
    g.foeName = "DROWNING";
    readLog(g);
    writeLog(g);
    EXPECT_EQ(g.stamina, c.writtenStamina) << c.type << " " << c.stamina;
    Game h;
    readLog(h);
    ASSERT_EQ(h.logCount, 1);
    EXPECT_EQ(h.logTable[1].cause, c.cause) << c.type << " " << c.combatStr << "/" << c.stamina;
    EXPECT_EQ(h.logTable[1].stamina, c.writtenStamina);
  }
}

TEST_F(ChronicleFile, KeepsTheLatestNine) {
  struct Case {
    int onDisk;
    int firstKept;  // of the old records
    int lines;
  };
  // A file of ten records is not written by the game but is read whole: the write keeps ten.
  const Case cases[] = {{0, 1, 1}, {8, 1, 9}, {9, 2, 9}, {10, 2, 10}, {12, 2, 10}};
  for (const Case& c : cases) {
    writeChronicle(numberedRecords(1, c.onDisk));
    Game g = livingWarrior("NEWEST");
    readLog(g);
    EXPECT_EQ(g.logCount, std::min(c.onDisk, 10));
    writeLog(g);
    const int lastOld = std::min(c.onDisk, 10);
    EXPECT_EQ(chronicle(), numberedRecords(c.firstKept, lastOld) +
                               recordLine("NEWEST", "WARRIOR", 0, 120, 350, 25, 31, 24, 0, 0, 0,
                                          " ", 113, 4, 1) +
                               "\x1a")
        << c.onDisk << " records on disk";
    Game h;
    readLog(h);
    EXPECT_EQ(h.logCount, c.lines);
  }
}

TEST_F(ChronicleFile, KeepsARecordAnotherGameWroteMeanwhile) {
  writeChronicle(numberedRecords(1, 2));
  Game g = livingWarrior("MINE");
  readLog(g);                             // the game menu before this game
  writeChronicle(numberedRecords(1, 3));  // another game on the same disk saved meanwhile
  writeLog(g);
  Game h;
  readLog(h);
  ASSERT_EQ(h.logCount, 4);
  EXPECT_EQ(h.logTable[3].name, "HERO3");
  EXPECT_EQ(h.logTable[4].name, "MINE");
}

// Whether the kernel lists a process waiting for an flock on the file with inode `inode`.
bool someoneWaitsForTheLock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string mark = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(mark) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(ChronicleFile, WaitsForTheLockAndReadsTheRecordsOnDiskOnlyThen) {
  writeChronicle(numberedRecords(1, 1));
  Game g = livingWarrior("MINE");
  readLog(g);
  const int holder = ::open((directory_ / "ISKARN90.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  struct stat lockFile {};
  ASSERT_EQ(::fstat(holder, &lockFile), 0);

  std::atomic<bool> written{false};
  std::thread writer([&] {
    writeLog(g);
    written = true;
  });
  // Until the writer either finishes (it did not wait) or is seen waiting for the lock.
  while (!written && !someoneWaitsForTheLock(lockFile.st_ino)) std::this_thread::yield();
  EXPECT_FALSE(written) << "the write did not wait for the lock";

  // The other game, holding the lock, finishes its own write of a second record.
  {
    std::ofstream out(directory_ / "ISKARN90.LOG.other", std::ios::binary);
    out << numberedRecords(1, 2) << '\x1a';
  }
  std::filesystem::rename(directory_ / "ISKARN90.LOG.other", directory_ / "ISKARN90.LOG");
  ::close(holder);
  writer.join();
  Game h;
  readLog(h);
  ASSERT_EQ(h.logCount, 3);
  EXPECT_EQ(h.logTable[2].name, "HERO2");
  EXPECT_EQ(h.logTable[3].name, "MINE");
}

// Hand-made records: a number item ends at a blank as well as at a comma, so two numbers with a
// blank between them are two items, and blanks around a number are not part of it.
TEST_F(ChronicleFile, NumberItemsAreReadByTheNumberRule) {
  struct Case {
    std::string bytes;
    float rating, turns, treasure, randomSeed;
    const char* cause;
  };
  const Case cases[] = {
      {"\"A\",\"B\",5 6,7,8,9,10,0,0,0,\"C\",1,2,3\r\n", 5, 6, 7, 3, "C"},
      {"\"A\",\"B\",  5  ,  6,7,8,9,10,0,0,0,\"C\",1,2,3\r\n", 5, 6, 7, 3, "C"},
      {"\"A\",\"B\",5   6   7,8,9,10,0,0,0,\"C\",1,2,3\r\n", 5, 6, 7, 3, "C"},
      {"\"A\",\"B\",-.5 1E+02,,8,9,10,0,0,0,\"C\",1,2,3 \r\n", -0.5f, 100, 0, 3, "C"},
      {"\"A\",\"B\",5 6,7,8,9,10,0,0,0,\"C\",1,2,3\x1a", 5, 6, 7, 3, "C"},  // no line end
  };
  for (const Case& c : cases) {
    writeChronicle(c.bytes);
    Game g;
    readLog(g);
    ASSERT_EQ(g.logCount, 1) << c.bytes;
    const LogRecord& r = g.logTable[1];
    EXPECT_EQ(r.name, "A") << c.bytes;
    EXPECT_EQ(r.typeName, "B") << c.bytes;
    EXPECT_EQ(r.rating, c.rating) << c.bytes;
    EXPECT_EQ(r.turns, c.turns) << c.bytes;
    EXPECT_EQ(r.treasure, c.treasure) << c.bytes;
    EXPECT_EQ(r.cause, c.cause) << c.bytes;
    EXPECT_EQ(r.randomSeed, c.randomSeed) << c.bytes;
  }
  // A split number shifts the items after it: here a text then stands where a number belongs.
  writeChronicle("\"A\",\"B\",5 6,7,8,9,10,11,0,0,0,\"C\",1,2,3\r\n");
  Game g;
  const console::ProgramEnd end = endOf([&g] { readLog(g); });
  EXPECT_EQ(end.text, "Type mismatch");
  EXPECT_NE(end.where.find("record 1 of A:ISKARN90.LOG, item 13"), std::string::npos) << end.where;
  console::closeAllFiles();
}

TEST_F(ChronicleFile, ADamagedChronicleIsReportedWithItsRecordAndLeftAlone) {
  const std::string good = numberedRecords(1, 1);
  const std::string longName = "\"" + std::string(300, 'X') + "\"";
  struct Case {
    std::string bytes;
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {good + "\"B\",\"WIZARD\",1,2,junk,5,20,25,0,0,0,\" \",100,1,1\r\n", "Type mismatch",
       "record 2 of A:ISKARN90.LOG, item 5"},
      {good + "\"B\",\"WIZARD\",1,2,3\r\n", "Input past end", "record 2 of A:ISKARN90.LOG, item 6"},
      {good + "\"B\",\"WIZARD\",1,2,3,4,5,6,7,8,9,\"C\",1E+99,1,1\r\n", "Type mismatch",
       "record 2 of A:ISKARN90.LOG, item 13"},
      {std::string("\xff\xfe\x00\x01,\x80\x90,12\x03\r\n", 13), "Type mismatch",
       "record 1 of A:ISKARN90.LOG, item 3"},
      {longName + ",\"WIZARD\",1,2,3,4,5,6,7,8,9,\" \",1,1,1\r\n", "Type mismatch",
       "record 1 of A:ISKARN90.LOG, item 3"},
      {good + good + "\"C\",\"DRUID\",1,2,3,4,5,6,7,8,9,\" \",1,1", "Input past end",
       "record 3 of A:ISKARN90.LOG, item 15"},
  };
  for (const Case& c : cases) {
    writeChronicle(c.bytes);
    Game g;
    const console::ProgramEnd end = endOf([&g] { readLog(g); });
    EXPECT_EQ(end.kind, console::ProgramEnd::Kind::fatal) << end.text;
    EXPECT_EQ(end.text, c.text) << c.where;
    EXPECT_NE(end.where.find(c.where), std::string::npos) << end.where;
    console::closeAllFiles();
    EXPECT_EQ(chronicle(), c.bytes);
  }
}

TEST_F(ChronicleFile, AChronicleThatVanishedSinceTheMenuGetsBackTheRecordsReadThere) {
  writeChronicle(numberedRecords(1, 3));
  Game g = livingWarrior("MINE");
  readLog(g);
  std::filesystem::remove(directory_ / "ISKARN90.LOG");
  writeLog(g);
  EXPECT_EQ(chronicle(),
            numberedRecords(1, 3) +
                recordLine("MINE", "WARRIOR", 0, 120, 350, 25, 31, 24, 0, 0, 0, " ", 113, 4, 1) +
                "\x1a");
}

// The damaged file is kept under the first free name ISKARN90.LOG.unreadable-<n>, and the records
// read at the menu are written with the new one.
TEST_F(ChronicleFile, AChronicleThatCannotBeReadAnyMoreIsKeptAsideAndTheMenuRecordsWritten) {
  const std::string other = recordLine("OTHER", "WIZARD", 1, 2, 3, 4, 5, 6, 0, 0, 0, " ", 7, 1, 1);
  const std::string damaged[] = {
      other + "\"B\",\"WIZARD\",1,2,junk,5,20,25,0,0,0,\" \",100,1,1\r\n",  // a word for a number
      other + "\"B\",\"WIZARD\",1,2,3\r\n",                                 // a record cut short
  };
  const std::string mine =
      recordLine("MINE", "WARRIOR", 0, 120, 350, 25, 31, 24, 0, 0, 0, " ", 113, 4, 1);
  std::ofstream(directory_ / "ISKARN90.LOG.unreadable-1", std::ios::binary) << "earlier";
  int aside = 2;
  for (const std::string& bytes : damaged) {
    writeChronicle(numberedRecords(1, 2));
    Game g = livingWarrior("MINE");
    readLog(g);
    writeChronicle(bytes);
    writeLog(g);
    // The good record at the head of the damaged file does not take the place of the menu's.
    EXPECT_EQ(chronicle(), numberedRecords(1, 2) + mine + "\x1a");
    EXPECT_EQ(disk_->read("ISKARN90.LOG.unreadable-" + std::to_string(aside)), bytes);
    ++aside;
  }
  EXPECT_EQ(disk_->read("ISKARN90.LOG.unreadable-1"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(directory_ / "ISKARN90.LOG.unreadable-4"));
}

TEST_F(ChronicleFile, AMissingChronicleStopsTheMenuButNotAWrite) {
  Game g;
  const console::ProgramEnd end = endOf([&g] { readLog(g); });
  EXPECT_EQ(end.text, "File not found");
  console::closeAllFiles();
  g = livingWarrior("BRAND");
  writeLog(g);
  EXPECT_EQ(chronicle(), "\"BRAND\",\"WARRIOR\",0,120,350,25,31,24,0,0,0,\" \",113,4,1\r\n\x1a");
}

}  // namespace
}  // namespace game

// Reading and writing the chronicle log. Reading never changes the file; a damaged file ends the
// program with a report that names the file and the record. A write holds an exclusive lock on a
// file beside the chronicle for the whole read-modify-write, so two games on one game disk keep
// each other's records, and the console replaces the old chronicle only once the new one is whole.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files/files.h"
#include "game/chronicle.h"
#include "game/panel.h"

namespace game {
namespace {

constexpr const char* kLogName = "A:ISKARN90.LOG";
constexpr const char* kLockName = "A:ISKARN90.LCK";
constexpr int kFileNo = 1;
constexpr int kMaxRead = 10;

std::string recordPlace(int record, int item) {
  return "reading record " + std::to_string(record) + " of " + kLogName + ", item " +
         std::to_string(item);
}

// Running out of data or meeting a damaged item is reported with the record and the item, which
// the console's own reports do not name.
void requireData(int record, int item) {
  if (console::atEnd(kFileNo)) console::fatalError("Input past end", recordPlace(record, item));
}

std::string readItem(int record, int item) {
  requireData(record, item);
  return console::readStringField(kFileNo);
}

// A number item ends at a blank as well as at a comma or a line end, as a number field does.
float readNumberItem(int record, int item) {
  requireData(record, item);
  const std::optional<float> value = console::tryReadNumberField(kFileNo);
  if (!value) console::fatalError("Type mismatch", recordPlace(record, item) + " is not a number");
  return *value;
}

void readRecord(LogRecord& row, int record) {
  row.name = readItem(record, 1);
  row.typeName = readItem(record, 2);
  row.rating = readNumberItem(record, 3);
  row.turns = readNumberItem(record, 4);
  row.treasure = readNumberItem(record, 5);
  row.experience = readNumberItem(record, 6);
  row.combatStr = readNumberItem(record, 7);
  row.psyPower = readNumberItem(record, 8);
  row.hasIskarn = readNumberItem(record, 9);
  row.stones = readNumberItem(record, 10);
  row.hasHelm = readNumberItem(record, 11);
  row.cause = readItem(record, 12);
  row.stamina = readNumberItem(record, 13);
  row.charType = readNumberItem(record, 14);
  row.randomSeed = readNumberItem(record, 15);
}

// The end-of-file test comes only before each record; records after the tenth are ignored.
void readRecords(Game& g) {
  console::openInput(kFileNo, kLogName);
  g.logCount = 0;
  while (!console::atEnd(kFileNo) && g.logCount < kMaxRead) {
    readRecord(g.logTable[g.logCount + 1], g.logCount + 1);
    ++g.logCount;
  }
  console::closeFile(kFileNo);
}

// Held from before the records on disk are read until the new chronicle has replaced them.
class ChronicleLock {
 public:
  ChronicleLock() {
    const std::string path = console::dataPath(kLockName).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Without a lock file the directory cannot take the new chronicle either: the write that
    // follows fails and reports why.
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~ChronicleLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChronicleLock(const ChronicleLock&) = delete;
  ChronicleLock& operator=(const ChronicleLock&) = delete;

 private:
  int fd_ = -1;
};

std::vector<console::FieldValue> recordItems(const LogRecord& row) {
  return {row.name,       row.typeName,  row.rating,   row.turns,     row.treasure,
          row.experience, row.combatStr, row.psyPower, row.hasIskarn, row.stones,
          row.hasHelm,    row.cause,     row.stamina,  row.charType,  row.randomSeed};
}

}  // namespace

void readLog(Game& g) { readRecords(g); }

void writeLog(Game& g) {
  ChronicleLock lock;
  // Another game on the same disk may have written since the menu read the chronicle.
  std::error_code error;
  if (std::filesystem::exists(console::dataPath(kLogName), error)) {
    readRecords(g);
  } else {
    g.logCount = 0;
  }

  console::openOutput(kFileNo, kLogName);
  ++g.logCount;
  const int16_t limit = staminaLimit(g.psyAptitude);
  if (g.stamina > limit) g.stamina = limit;

  LogRecord& row = g.logTable[g.logCount];
  row.name = g.charName;
  row.typeName = g.className;
  row.rating = g.rating;
  row.turns = g.turns;
  row.treasure = g.treasure;
  row.experience = g.experience;
  row.combatStr = g.combatStr;
  row.psyPower = g.psyPower;
  row.hasIskarn = g.hasIskarn;
  row.stones = g.stones;
  row.hasHelm = g.hasHelm;
  row.cause = (g.combatStr <= 0 || g.stamina <= 0) ? g.foeName : " ";
  row.stamina = g.stamina;
  row.charType = g.charType;
  row.randomSeed = g.randomSeed;

  const int firstRow = g.logCount > 9 ? 2 : 1;
  for (int k = firstRow; k <= g.logCount; ++k) {
    console::writeRecord(kFileNo, recordItems(g.logTable[k]));
  }
  console::closeFile(kFileNo);
}

}  // namespace game

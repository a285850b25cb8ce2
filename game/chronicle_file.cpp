// Reading and writing the chronicle log. Reading never changes the file; a damaged file ends the
// program with a report that names the file and the record. A write holds an exclusive lock on a
// file beside the chronicle for the whole read-modify-write, so two games on one game disk keep
// each other's records, and the console replaces the old chronicle only once the new one is whole.
// A write never loses what the run read at the game menu, nor a file it cannot read.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/core/program_end.h"
#include "console/files/disk_lock.h"
#include "console/files/files.h"
#include "console/files/rename_no_replace.h"
#include "game/chronicle.h"
#include "game/io.h"
#include "game/panel.h"

namespace game {
namespace {

constexpr const char* kLogName = "A:ISKARN90.LOG";
constexpr const char* kLockName = "A:ISKARN90.LCK";
constexpr int kFileNo = 1;
constexpr int kMaxRead = 10;
constexpr int kMaxAside = 999;  // ISKARN90.LOG.unreadable-1 .. -999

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

using LogTable = decltype(Game::logTable);

// Fills the table from row 1 and gives the number of rows read. The end-of-file test comes only
// before each record; records after the tenth are ignored.
int16_t readRecords(LogTable& table) {
  console::openInput(kFileNo, kLogName);
  int16_t count = 0;
  while (!console::atEnd(kFileNo) && count < kMaxRead) {
    readRecord(table[count + 1], count + 1);
    ++count;
  }
  console::closeFile(kFileNo);
  return count;
}

// Said on the free row under the status panel while another game holds the chronicle's lock.
constexpr int kWaitRow = 23;
constexpr const char* kWaitText = "Waiting for another game to finish with the chronicle";

void sayWaiting(bool& said) {
  said = true;
  console::setColour(2, 0);
  printAt(kWaitRow, 4, kWaitText);
  console::setColour(14, 0);
  console::printText(" ...");
  console::setColour(2, 0);
}

std::vector<console::FieldValue> recordItems(const LogRecord& row) {
  return {row.name,       row.typeName,  row.rating,   row.turns,     row.treasure,
          row.experience, row.combatStr, row.psyPower, row.hasIskarn, row.stones,
          row.hasHelm,    row.cause,     row.stamina,  row.charType,  row.randomSeed};
}

// Keeps the unreadable chronicle under the first free name ISKARN90.LOG.unreadable-<n> beside it,
// never taking a name in use. A hard link leaves the file in its place until the new chronicle
// replaces it; where the disk has no hard links, a rename that refuses to replace does the same.
void keepAside(const std::filesystem::path& path, const console::ProgramEnd& unreadable) {
  int error = 0;
  for (int n = 1; n <= kMaxAside; ++n) {
    const std::string aside = path.string() + ".unreadable-" + std::to_string(n);
    int result = ::link(path.c_str(), aside.c_str());
    if (result != 0 && errno != EEXIST) {
      errno = console::renameNoReplace(path, aside);
      result = errno == 0 ? 0 : -1;
    }
    if (result == 0) {
      std::fprintf(stderr,
                   "%s: %s could not be read (%s in %s); it is kept as %s, and the records read "
                   "at the game menu are written with the new one\n",
                   program_invocation_short_name, kLogName, unreadable.text.c_str(),
                   unreadable.where.c_str(), aside.c_str());
      return;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  console::fatalError(unreadable.text, unreadable.where + "; it could not be kept aside (" +
                                           std::strerror(error) + ")");
}

// The records on disk now, read again under the lock: another game on the same disk may have
// written since the menu read them. A chronicle that has vanished since keeps the rows read at
// the menu; so does one that can no longer be read, once it is kept aside. Nothing this run
// knows and nothing that was on the disk is lost.
void takeRecordsOnDisk(Game& g) {
  const std::filesystem::path path = console::dataPath(kLogName);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  LogTable onDisk{};
  int16_t count = 0;
  try {
    count = readRecords(onDisk);
  } catch (const console::ProgramEnd& end) {
    if (end.kind != console::ProgramEnd::Kind::fatal) throw;
    console::closeFile(kFileNo);
    keepAside(path, end);
    return;
  }
  g.logTable = onDisk;
  g.logCount = count;
}

}  // namespace

void readLog(Game& g) { g.logCount = readRecords(g.logTable); }

void writeLog(Game& g) {
  // Held from before the records on disk are read until the new chronicle has replaced them.
  bool saidWaiting = false;
  const console::DiskLock lock(kLockName, [&saidWaiting] { sayWaiting(saidWaiting); });
  if (saidWaiting) {
    printAt(kWaitRow, 4, blanks(static_cast<int>(std::string(kWaitText).size()) + 4));
  }
  // No other writer is at work now: new chronicles left half written are of games that died.
  console::removeAbandonedOutputs(kLogName, std::filesystem::file_time_type::clock::now());
  takeRecordsOnDisk(g);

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

// The chronicle table "Of Those Who Went Before Ye ...": a ruled table in rows 1-18, one row per
// record, oldest first. A tenth record (only in a file the game did not write) lands on row 18
// over the bottom rule.
#include <array>
#include <span>
#include <string>

#include "console/console.h"
#include "game/chronicle.h"
#include "game/io.h"

namespace game {
namespace {

constexpr char kVertical = static_cast<char>(179);
constexpr char kHorizontal = static_cast<char>(196);
constexpr char kUpTee = static_cast<char>(193);
constexpr char kCross = static_cast<char>(197);

// Columns are 1-based as on the screen, so column 23 marks line[22]; each one must lie in 1-80,
// because nothing checks the index.
std::string rule(char fill, char mark, std::span<const int> columns) {
  std::string line(80, fill);
  for (int col : columns) line[col - 1] = mark;
  return line;
}

// Body rules stand in the gaps between drawRow's fields: the six-digit turns fill columns 27-32,
// between the rules at 26 and 33. Move a field and its rules together.
constexpr std::array<int, 9> kBodyColumns = {23, 26, 33, 40, 44, 51, 54, 60, 66};
// Head rows leave out the rules that a heading runs across: EXPERIENCE covers columns 34-43, so
// row 5 has no rule at 40.
constexpr std::array<int, 5> kHeadColumns1 = {23, 33, 51, 60, 66};
constexpr std::array<int, 6> kHeadColumns2 = {23, 33, 40, 51, 60, 66};

struct Head {
  int row;
  int col;
  const char* text;
};

constexpr Head kHeads[] = {
    {5, 34, "EXPERIENCE"},   {5, 52, "STRENGTH"}, {6, 24, "RATING"}, {6, 41, "STAMINA"},
    {6, 52, "COMBAT"},       {6, 61, "FINDS"},    {6, 67, "CAUSE"},  {7, 3, "NAME-CHARACTER TYPE"},
    {7, 27, "TURNS"},        {7, 45, "GOLD"},     {7, 55, "PSYCH"},  {7, 61, "A(S)H"},
    {7, 69, "OF DEATH ..."},
};

void formattedAt(int row, int col, const char* format, float value) {
  console::setCursor(row, col, 0);
  console::printFormatted(format, value);
}

// k counts from 1, so record 1 goes to row 9, just under the cross rule. Only the printed cells
// change, which keeps the vertical rules already drawn between the fields.
void drawRow(int k, const LogRecord& r) {
  const int row = k + 8;
  console::setColour(14, 0);
  console::setCursor(row, 1, 0);
  console::printNumber(static_cast<float>(k));
  console::setColour(2, 0);
  console::printText(r.name.substr(0, 10));
  console::printText("-");
  console::printText(r.typeName);
  formattedAt(row, 24, "##", r.rating);
  formattedAt(row, 27, "######", r.turns);
  formattedAt(row, 34, "######", r.experience);
  formattedAt(row, 41, "###", r.stamina);
  formattedAt(row, 45, "######", r.treasure);
  formattedAt(row, 52, "##", r.combatStr);
  formattedAt(row, 57, "###", r.psyPower);
  printAt(row, 61, r.hasIskarn == 1 ? "Y" : "N");
  console::printNumber(r.stones);
  console::printText(r.hasHelm == 1 ? "Y" : "N");
  // The brackets come last because the number of stones is printed from column 62 on and would
  // overwrite them.
  printAt(row, 62, "(");
  printAt(row, 64, ")");
  printAt(row, 67, r.cause);
}

}  // namespace

void showChronicle(const Game& g) {
  console::clearScreen();
  console::setColour(0, 15);
  printAt(1, 28, "   The ISKARN Log   ");
  console::setColour(2, 0);
  printAt(3, 1, "Of Those Who Went Before Ye ...");

  const std::string body = rule(' ', kVertical, kBodyColumns);
  printAt(5, 1, rule(' ', kVertical, kHeadColumns1));
  printAt(6, 1, rule(' ', kVertical, kHeadColumns2));
  printAt(7, 1, body);
  for (int row = 9; row <= 17; ++row) printAt(row, 1, body);
  printAt(18, 1, rule(kHorizontal, kUpTee, kBodyColumns));
  printAt(8, 1, rule(kHorizontal, kCross, kBodyColumns));

  console::setColour(14, 0);
  // Headings and records must follow the ruled lines, which are 80 characters wide and would blank
  // them.
  for (const Head& head : kHeads) printAt(head.row, head.col, head.text);
  // Table row 0 is not shown; with a count of 0 the table stays empty.
  for (int k = 1; k <= g.logCount; ++k) drawRow(k, g.logTable[k]);
  console::setColour(2, 0);
}

}  // namespace game

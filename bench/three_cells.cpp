// A probe for the terminal benchmark: fills the screen with coloured text, then changes three
// scattered cells for every key "x", nothing for any other key, and ends on Esc. bench/
// terminal_bench.py builds it against the console library and counts what reaches the terminal.
#include <string>

#include "console/console.h"

namespace {

void fillScreen() {
  console::clearScreen();
  for (int row = 1; row <= console::kScreenRows; ++row) {
    console::setColour(1 + row % 15, row % 8);
    console::setCursor(row, 1, 0);
    std::string line;
    for (int col = 1; col < console::kScreenCols; ++col) {
      line += static_cast<char>('A' + (row * 7 + col) % 26);
    }
    console::printText(line);  // 79 characters: column 80 stays blank, nothing scrolls
  }
  console::setColour(15, 4);
  console::setCursor(1, 1, 0);
  console::printText("READY");
}

void changeThreeCells(int round) {
  constexpr int kRows[] = {5, 12, 20};
  constexpr int kCols[] = {10, 40, 70};
  for (int i = 0; i < 3; ++i) {
    const int offset = (kRows[i] - 1) * 160 + (kCols[i] - 1) * 2;
    console::writeCell(offset, '0' + (round + i) % 10);
    console::writeCell(offset + 1, 0x0E + ((round + i) % 2) * 0x10);
  }
}

void run() {
  fillScreen();
  int round = 0;
  for (;;) {
    const std::string key = console::pollKey();
    if (key.empty()) {
      console::waitForKeyOrSecond();
      continue;
    }
    if (key == "\x1b") console::exitProgram();
    if (key == "x") changeThreeCells(++round);
  }
}

}  // namespace

int main(int argc, char** argv) { return console::runMain(argc, argv, run); }

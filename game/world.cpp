/*
 * Draws the region the player is in and carries him from one region to another. Unless a move is
 * refused, enterRegion, tryLeave and takeStairs set region and level and then reach drawRegion,
 * which picks the drawing routine. The screen cells double as the map: placing loops and wall
 * joins read back what is already drawn, so the order of drawing matters. The land's path and
 * entrances are kept once made, forest and swamp cover is rolled at each drawing, and castle
 * floors are rebuilt from the maze numbers.
 */
#include "game/world.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "game/io.h"
#include "game/panel.h"

namespace game {

namespace {

constexpr std::string_view kBarrierTune = "mbo1mll64gabo2c8p8c8p8c8p16d16e8p16o1g16a8p8a8p8a8p8a8";
constexpr int kMazeEndMark = 100;
// The first maze cell: row 3, column 29.
constexpr int kMazeBase = 376;
// Row 15, column 29: the last row that receives vertical walls.
constexpr int kLastWallRow = 2296;

// With a random value from 0 up to but below 1 this gives offset to offset + scale - 1, so
// rndInt(14, 2) yields 2 to 15.
int rndInt(float scale, float offset) {
  return static_cast<int>(std::floor(console::random() * scale + offset));
}

std::string repeated(int glyphCode, int n) { return std::string(n, static_cast<char>(glyphCode)); }

void writeGlyph(int offset, int code) { console::writeCell(offset, code); }
void writeGlyph(int offset, int code, int attribute) {
  console::writeCell(offset + 1, attribute);
  console::writeCell(offset, code);
}

void printTitle(int col, std::string_view title) {
  console::setColour(0, 15);
  printAt(18, col, title);
  console::setColour(2, 0);
}

// Rows 1, 2, 17, 18 whole; rows 3-16 four blocks on each side.
void drawFrame() {
  // The 58 blocks cover columns 12 to 69 and leave columns 16 to 65 as the field; the random
  // placings need this non-blank border to stay inside.
  const std::string row = repeated(glyph::kFullBlock, 58);
  const std::string side = repeated(glyph::kFullBlock, 4);
  printAt(1, 12, row);
  printAt(2, 12, row);
  for (int r = 3; r <= 16; ++r) {
    printAt(r, 12, side);
    printAt(r, 66, side);
  }
  printAt(17, 12, row);
  printAt(18, 12, row);
}

// Fills 50 pairs, the cell offset at the even index and its glyph at the odd one, for columns 16
// to 65. Each of the 48 middle steps goes one column east and a row down (160 + 2) or up (-160 +
// 2), or stays level at a turn. A step into the frame is rolled again.
void makePath(Game& g) {
  const int k = rndInt(14, 0);
  const int west = cellOffset(3 + k, 16);
  g.pathCells[0] = static_cast<int16_t>(west);
  g.pathCells[1] = glyph::kUpperHalf;
  g.landReturnPos = g.nextPos = g.playerPos = g.pathCells[0];
  int p = west;
  for (int i = 2; i <= 96; i += 2) {
    int candidate = 0;
    int ch = 0;
    do {
      if (console::random() <= 0.5f) {
        ch = glyph::kPathDown;
        candidate = p + 162;
      } else {
        ch = glyph::kPathUp;
        candidate = p - 158;
      }
    } while (
        !(candidate >= 352 && candidate < 2530 && console::readCell(candidate) == glyph::kBlank));
    g.pathCells[i + 1] = static_cast<int16_t>(ch);
    // A turn of the path stays on the row, so the path looks continuous.
    if (i > 2 && ch != g.pathCells[i - 1]) candidate = p + 2;
    g.pathCells[i] = static_cast<int16_t>(candidate);
    p = candidate;
  }
  g.pathCells[98] = static_cast<int16_t>(p + 2);
  g.pathCells[99] = glyph::kUpperHalf;
}

// Needs the path on the screen already: asking for a blank cell with blank neighbours is what
// keeps entrances off the path and the frame.
void placeEntrances(Game& g) {
  for (int j = 0; j < 5; ++j) {
    int position = 0;
    do {
      const int r = rndInt(14, 2);
      const int c = rndInt(50, 15);
      position = 160 * r + 2 * c;
    } while (!(console::readCell(position) == glyph::kBlank &&
               console::readCell(position - 2) == glyph::kBlank &&
               console::readCell(position + 2) == glyph::kBlank));
    g.sitePos[j] = static_cast<int16_t>(position);
  }
}

void drawLand(Game& g) {
  console::clearScreen();
  g.monsterKinds = "VAEGH";
  g.level = 1;
  g.region = 1;
  drawFrame();
  printTitle(30, "The Land of OSBEORHT");
  if (g.pathCells[0] == 0) makePath(g);
  for (int k = 0; k < 50; ++k) writeGlyph(g.pathCells[2 * k], g.pathCells[2 * k + 1]);
  if (g.sitePos[0] == 0) placeEntrances(g);
  for (int j = 0; j < 2; ++j) {
    writeGlyph(g.sitePos[j], glyph::kForestEntrance);
    writeGlyph(g.sitePos[j] + 2, glyph::kForestEntrance);
  }
  for (int j = 2; j < 4; ++j) {
    writeGlyph(g.sitePos[j], glyph::kSwampEntrance, attr::kYellow);
    writeGlyph(g.sitePos[j] + 2, glyph::kSwampEntrance, attr::kYellow);
  }
  writeGlyph(g.sitePos[4], glyph::kCastleEntrance, attr::kLightRed);
  // The player stands where he last left the land, or at the path's west end if makePath has just
  // set it.
  g.playerPos = g.nextPos = g.landReturnPos;
}

// The lake from its top-left corner: w water, b a green blank, r a light red blank, I the
// island; a dot keeps what was there.
constexpr const char* kLake[] = {
    "..www.......", ".wwwww......", "wwwbbwww....", "wwwIrwwwww..",
    ".wwwwwbwwww.", "...wwwbbbww.", ".....wbbwwww", "........www.",
};

// The pattern is 8 rows by 12 columns. changeRegion rolls its corner in rows 4 to 9 and columns 17
// to 52, so it ends at row 16 and column 63 at most, inside the frame.
void drawLake(const Game& g) {
  for (int dr = 0; dr < 8; ++dr) {
    for (int dc = 0; kLake[dr][dc] != '\0'; ++dc) {
      const int offset = cellOffset(g.lakeRow + dr, g.lakeCol + dc);
      switch (kLake[dr][dc]) {
        case 'w':
          writeGlyph(offset, glyph::kWater, attr::kBlackOnGrey);
          break;
        case 'b':
          writeGlyph(offset, glyph::kBlank, attr::kGreen);
          break;
        case 'r':
          writeGlyph(offset, glyph::kBlank, attr::kLightRed);
          break;
        case 'I':
          writeGlyph(offset, glyph::kIsland, attr::kLightRed);
          break;
        default:
          break;
      }
    }
  }
  console::setColour(2, 0);
}

void drawWilds(Game& g) {
  const bool swamp = g.region == 2;
  g.monsterKinds = swamp ? "AFL" : "FAEHL";
  const int cover = swamp ? glyph::kSwampCover : glyph::kTree;
  const int coverAttr = swamp ? attr::kYellow : attr::kGreen;
  console::clearScreen();
  drawFrame();
  printTitle(26, swamp ? "The Great Swamp of OSBEORHT" : "The Great Forest of OSBEORHT");
  for (int n = 0; n < 120; ++n) {
    int position = 0;
    do {
      const int r = rndInt(14, 2);
      const int c = rndInt(50, 16);
      position = 160 * r + 2 * c;
    } while (console::readCell(position) != glyph::kBlank);
    writeGlyph(position, cover, coverAttr);
  }
  drawLake(g);
  // Whichever entrance was used, the player comes in on the row of the land's west castle.
  writeGlyph(g.pathCells[0], glyph::kBlank);
  // The second cell is cleared too, because cover or water may have fallen on column 17.
  writeGlyph(g.pathCells[0] + 2, glyph::kBlank);
  g.nextPos = g.pathCells[0];
  if (g.destChar == glyph::kDoor) g.playerPos = g.nextPos = g.islandReturnPos;
}

int readMazeNumber(Game& g) { return std::stoi(readData(g)); }

// One number of a band; the end mark wraps to the start and counts as a 3.
int readWallNumber(Game& g, int& used) {
  ++used;
  int w = readMazeNumber(g);
  if (w == kMazeEndMark) {
    restoreData(g);
    w = 3;
    // A wrap adds two to the count, one for the end mark and one for the 3 that replaces it.
    ++used;
  }
  return w;
}

void placePlacesOfPower(const Game& g) {
  const float chance = console::random();
  // Levels below 4 get none, and a draw under 0.3 leaves a higher one without; otherwise 2 to 6
  // are placed.
  if (g.level < 4 || chance < 0.3f) return;
  const int n = rndInt(5, 2);
  for (int k = 0; k < n; ++k) {
    int offset = 0;
    do {
      const int e = rndInt(38, 0);
      const int r = rndInt(12, 0);
      offset = kMazeBase + 160 * r + e;
    } while (console::readCell(offset) != glyph::kBlank);
    writeGlyph(offset, glyph::kPlaceOfPower, attr::kYellow);
  }
}

Next refuse(Game& g) {
  g.turns = console::toWhole(g.turns - 1.0);
  g.stamina = console::toWhole(g.stamina - 10.0);
  pauseFor(g, 3, "W");
  return Next::NextTurn;
}

Next changeRegion(Game& g) {
  g.stamina = console::toWhole(g.stamina - 10.0);
  writeGlyph(g.playerPos, glyph::kBlank);
  writeGlyph(g.nextPos, g.playerGlyph, attr::kLightCyan);
  if (g.soundOn == 1) console::playTune(kBarrierTune);
  const int dest = g.destChar;
  if ((dest == glyph::kFullBlock && (g.region == 2 || g.region == 3)) ||
      (dest == glyph::kDoor && g.region == 4)) {
    g.region = 1;
    g.level = 1;
  } else if (dest == glyph::kDoor && (g.region == 5 || g.region == 6)) {
    // Reverses the island step further down: region 5 at level 6 goes back to region 2 at level 2,
    // and region 6 at level 7 to region 3 at level 3.
    g.region = static_cast<int16_t>(g.region - 3);
    g.level = static_cast<int16_t>(g.level - 4);
    g.playerPos = g.islandReturnPos;
  } else if (dest == glyph::kSwampEntrance) {
    g.region = 2;
    g.level = 2;
  } else if (dest == glyph::kForestEntrance) {
    g.region = 3;
    g.level = 3;
  } else if (dest == glyph::kCastleEntrance) {
    g.region = 4;
    g.level = 2;
  } else if (dest == glyph::kIsland) {
    g.region = static_cast<int16_t>(g.region + 3);
    g.level = static_cast<int16_t>(g.level + 4);
    g.islandReturnPos = g.playerPos;
  }
  // The lake's corner is rolled only at these two entrances, so a return from the island finds the
  // lake where it was.
  if (dest == glyph::kSwampEntrance || dest == glyph::kForestEntrance) {
    g.lakeRow = static_cast<int16_t>(rndInt(6, 4));
    g.lakeCol = static_cast<int16_t>(rndInt(36, 17));
  }
  drawRegion(g);
  drawStatusPanel(g);
  return Next::PlacePlayer;
}

}  // namespace

void drawRegion(Game& g) {
  switch (g.region) {
    case 1:
      drawLand(g);
      break;
    case 2:
    case 3:
      drawWilds(g);
      break;
    default:
      buildFloor(g);
      break;
  }
}

// Takes three maze numbers per band, beginning at the level's element of floorDataStart. That
// start and the band height stay the same during a castle visit, so going back to a floor gives
// the same walls.
void buildFloor(Game& g) {
  const int level = g.level;
  if (g.region == 4) {
    g.monsterKinds = "CAGE";
  } else {
    // The temple and the lair use the numbers of castle floor 1.
    g.monsterKinds = "CBE";
    g.floorDataStart[level] = g.floorDataStart[2];
  }
  const int h = g.bandHeight[level];
  int used = 0;

  clearRows(1, 19);
  printAt(2, 26, repeated(glyph::kLowerHalf, 23));
  for (int r = 3; r <= 16; ++r) {
    printAt(r, 27, repeated(glyph::kFullBlock, 1));
    printAt(r, 47, repeated(glyph::kFullBlock, 1));
  }
  printAt(17, 26, repeated(glyph::kUpperHalf, 23));

  restoreData(g);
  for (int k = 0; k < g.floorDataStart[level]; ++k) {
    if (readMazeNumber(g) == kMazeEndMark) restoreData(g);
  }

  // Vertical walls, band by band; each wall has its gap at a fixed row of the band.
  for (int base = kMazeBase;; base += 160 * (h + 1)) {
    // Each number is a distance from the wall before it, counted from column 29: 5, 4 and 3 put
    // walls in columns 34, 38 and 41. A first number of 0 leaves that wall out.
    const int w1 = readWallNumber(g, used);
    const int w2 = readWallNumber(g, used);
    const int w3 = readWallNumber(g, used);
    bool finished = false;
    for (int i = 0; i <= h; ++i) {
      const int rowStart = base + 160 * i;
      // Row 16 stays free of inner walls. With h = 4 the bands start at rows 3, 8 and 13, and the
      // third is cut off after row 15.
      if (rowStart > kLastWallRow) {
        finished = true;
        break;
      }
      if (w1 != 0) writeGlyph(rowStart + 2 * w1, i == 1 ? glyph::kBlank : glyph::kFullBlock);
      writeGlyph(rowStart + 2 * (w1 + w2), i == 3 ? glyph::kBlank : glyph::kFullBlock);
      writeGlyph(rowStart + 2 * (w1 + w2 + w3), i == 4 ? glyph::kBlank : glyph::kFullBlock);
    }
    if (finished) break;
  }

  // Cross walls between the bands, open at the west end and at two or three gaps.
  for (int k = 1; k <= 4; ++k) {
    const int wallRow = 3 + (h + 1) * k;
    if (wallRow > 15) break;
    for (int d = 1; d <= 17; ++d) {
      const int offset = cellOffset(wallRow, 29 + d);
      // Looks for a vertical wall going on below, so the vertical walls must be drawn first.
      const bool joinsWall = console::readCell(offset + 160) == glyph::kFullBlock;
      writeGlyph(offset, joinsWall ? glyph::kFullBlock : glyph::kUpperHalf);
      // With h = 4 the middle gap is at d = 12; from h = 6 on, 3 * h is 18 or more and falls past
      // the last d. Clearing the cells above and below keeps a vertical wall from closing the gap.
      if (d == 2 || d == 3 * h || d == 16) {
        writeGlyph(offset, glyph::kBlank);
        writeGlyph(offset - 160, glyph::kBlank);
        writeGlyph(offset + 160, glyph::kBlank);
      }
    }
  }

  if (g.region == 4) {
    if (level % 2 == 0) {
      writeGlyph(cellOffset(3, 47), glyph::kStairs, attr::kLightCyan);
      writeGlyph(cellOffset(3, 46), glyph::kBlank);
    } else {
      writeGlyph(cellOffset(16, 27), glyph::kStairs, attr::kLightCyan);
      writeGlyph(cellOffset(16, 28), glyph::kBlank);
    }
  }
  if (level == 2 || g.region == 5 || g.region == 6) {
    writeGlyph(cellOffset(3, 27), glyph::kDoor, attr::kLightRed);
    writeGlyph(cellOffset(3, 28), glyph::kBlank);
  }
  // Element 3 is still 0 on the first floor of a visit (and in the temple and lair); after the
  // stairs nextPos already holds the stairs cell of the floor just left.
  if (g.floorDataStart[3] == 0) g.nextPos = static_cast<int16_t>(cellOffset(3, 28));

  if (g.region == 4) {
    console::setColour(0, 15);
    printAt(18, 18, "   The CASTLE of SCYLFDUN ... floor: ");
    console::printNumber(static_cast<float>(level - 1));
    console::printText(" ");
    console::setColour(2, 0);
  } else if (g.region == 5) {
    printTitle(25, " The TEMPLE of RHYANGIOTH ");
  } else {
    printTitle(30, " EOGHAN'S LAIR ");
  }

  // Hands the next level its start. Building level 2 also makes element 3 non-zero, which the
  // nextPos test above relies on after the stairs.
  g.floorDataStart[level + 1] =
      console::toWhole(static_cast<double>(g.floorDataStart[level]) + used);
  placePlacesOfPower(g);
}

// Refuses a step from water to the island before touching any data. Otherwise it prepares a new
// visit: each level gets a band height of 4, 6, 7 or 8, and level 2 a data start from 1 to 30.
Next enterRegion(Game& g) {
  if (g.destChar == glyph::kIsland && g.underChar == glyph::kWater) {
    printAt(24, 4, "You cannot enter this way...");
    return refuse(g);
  }
  for (int level = 1; level <= 7; ++level) {
    g.floorDataStart[level] = 0;
    int h = 0;
    do {
      h = rndInt(5, 4);
    } while (h == 5);
    g.bandHeight[level] = static_cast<int16_t>(h);
  }
  if (g.region == 1) g.landReturnPos = g.playerPos;
  g.floorDataStart[2] = static_cast<int16_t>(rndInt(30, 1));
  g.entryTurn = g.turns;
  return changeRegion(g);
}

// Each try rolls 1 to 6 anew. One turn after entry the way is barred, after four turns it is
// barred on a roll of 4 or more, and from seven turns on it is open.
Next tryLeave(Game& g) {
  if (g.turns <= g.entryTurn + rndInt(6, 1)) {
    printAt(24, 4, "That way is now barred !          ");
    return refuse(g);
  }
  return changeRegion(g);
}

// Asks until the answer leads to a level from 2 to 7, so the stairs cannot be declined. D on level
// 2 gives 1, which is blocked, and the old level is put back before the next question.
Next takeStairs(Game& g) {
  writeGlyph(g.nextPos, g.playerGlyph, attr::kLightCyan);
  writeGlyph(g.playerPos, glyph::kBlank, attr::kGreen);
  if (g.soundOn == 1) {
    for (int f = 40; f <= 90; ++f) console::tone(f, 0.4f);
  }
  const int16_t remembered = g.level;
  for (;;) {
    printAt(24, 4, "A stairway...up or down (U/D) ?" + blanks(41));
    do {
      g.inKey = capitalized(waitSingleChar());
    } while (g.inKey != "U" && g.inKey != "D");
    g.level = static_cast<int16_t>(g.level + (g.inKey == "U" ? 1 : -1));
    if (g.level > 7 || g.level < 2) {
      printAt(24, 4, "These stairs are blocked" + blanks(32));
      pauseFor(g, 3, "D");
      g.level = remembered;
      continue;
    }
    pauseFor(g, 3, "D");
    g.region = 4;
    drawRegion(g);
    drawStatusPanel(g);
    return Next::PlacePlayer;
  }
}

}  // namespace game

// The game program.
#include "console/console.h"
#include "game/game_program.h"

int main(int argc, char** argv) { return console::runMain(argc, argv, game::runGame); }

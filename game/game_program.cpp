/*
 * Holds the one game state and runs the game as a state machine, passing that state to the handler
 * for each step in turn.
 */
#include "game/game_program.h"

#include "console/console.h"
#include "game/game_menu.h"
#include "game/refuge.h"
#include "game/startup.h"
#include "game/state.h"
#include "game/turn.h"

namespace game {

void runGame() {
  static Game g;
  // The static g needs no capture and outlives this call, so the hook can reset it whenever it
  // runs.
  console::setResetHook([] { g = Game{}; });
  Next next = programStart(g);
  for (;;) {
    switch (next) {
      case Next::GameMenu:
        gameMenu(g);
        // endProgram never returns, so GameStart follows only for a new or continued character.
        if (g.inKey == "X") endProgram(g);
        next = Next::GameStart;
        break;
      case Next::GameStart:
        next = gameStart(g);
        break;
      case Next::PlacePlayer:
        next = placePlayer(g);
        break;
      case Next::NextTurn:
        next = nextTurn(g);
        break;
      case Next::ReadDirection:
        next = readDirection(g);
        break;
      case Next::CharacterDeath:
        next = characterDeath(g);
        break;
      case Next::AfterGame:
        next = afterGame(g);
        break;
    }
  }
}

}  // namespace game

// The game program: one loop over the steps the handlers return, so the stack never grows
// with the length of a game.
#include "console/console.h"
#include "game/game_menu.h"
#include "game/refuge.h"
#include "game/startup.h"
#include "game/state.h"
#include "game/turn.h"

namespace {

void run() {
  static game::Game g;
  console::setResetHook([] { g = game::Game{}; });
  game::Next next = game::programStart(g);
  for (;;) {
    switch (next) {
      case game::Next::GameMenu:
        game::gameMenu(g);
        if (g.inKey == "X") game::endProgram(g);
        next = game::Next::GameStart;
        break;
      case game::Next::GameStart:
        next = game::gameStart(g);
        break;
      case game::Next::PlacePlayer:
        next = game::placePlayer(g);
        break;
      case game::Next::NextTurn:
        next = game::nextTurn(g);
        break;
      case game::Next::ReadDirection:
        next = game::readDirection(g);
        break;
      case game::Next::CharacterDeath:
        next = game::characterDeath(g);
        break;
      case game::Next::AfterGame:
        next = game::afterGame(g);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return console::runMain(argc, argv, run); }

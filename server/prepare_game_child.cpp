/*
 * Runs the given sandbox's enter() and adds nothing of its own.
 */
#include "server/prepare_game_child.h"

namespace server {

void prepareGameChild(const GameSandbox& sandbox) { sandbox.enter(); }

}  // namespace server

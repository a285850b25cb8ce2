#include "server/prepare_game_child.h"

namespace server {

bool prepareGameChild() { return true; }

}  // namespace server

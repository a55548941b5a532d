#include "game/Game.h"
#include "game/GameProcedures.h"

void gameRender(void* /*parameter*/) {}

#include "game/Game.h"
#include "game/GameProcedures.h"

void gameInit(void* /*parameter*/) {}

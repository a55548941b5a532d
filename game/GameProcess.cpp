#include "game/Game.h"
#include "game/GameProcedures.h"

void gameProcess(void* /*parameter*/) {}

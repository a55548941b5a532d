// Loading the engine library at run time. The loader state is process-wide and outlives rides.
#pragma once

#include <cstdint>

#include "external/Engine.h"

// Loads the library if none is loaded and asks it for a core; CreateEngine's result, or 0.
uint32_t loadEngine(const char* libraryPath, EngineCore** core, uint32_t flags);
// Destroys the core if one is given and, if asked, releases the library. Always true.
bool unloadEngine(EngineCore* core, bool releaseLibrary);

// Where the ride finds the engine, relative to the current directory.
constexpr const char* kEngineLibraryPath = "engine/libVoxlane.so";

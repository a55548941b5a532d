// Our plugins (audio/FfmpegPlugin.h, audio/Fingerprinter.h) are looked for only next to the
// program: the game's own folder, or, for the test and benchmark programs of a build tree
// (build/tests/, build/bench/), the game's folder beside them (build/bin/). Never a search path,
// never the current directory.
#pragma once

#include <string>

// The entry of the plugin at file (relative to the game's folder), loaded for good; null when it
// is missing or broken, said on standard error with what goes without it (and, given why, there
// too without the last part).
void* pluginEntry(const char* file, const char* entry, const char* without, std::string* why = nullptr);

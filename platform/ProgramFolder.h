// Where the running program lives.
#pragma once

#include <string>

// Folder of the program file, with a trailing separator ("/opt/sonorail/"); empty if unknown.
std::string platformProgramFolder();

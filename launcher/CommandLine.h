// The program's command line: `sonorail [FILE]`, `--help` and `--version`. FILE is a music file,
// whose ride starts at once, or a folder to open; the desktop entry passes the file the player
// chose to open with the game.
#pragma once

#include <string>
#include <vector>

enum class TCommandAction {
    Launch,   // open the launcher, with path if one was given
    Help,     // print the usage and exit
    Version,  // print the version and exit
    Misuse,   // say what was wrong and exit with status 2
};

struct TCommandLine {
    TCommandAction action = TCommandAction::Launch;
    std::string path;     // as given, bytes of the file system; empty when none
    std::string problem;  // for Misuse
};

// The arguments after the program's name. --help and --version win over anything else before
// "--", so that they answer even beside options Qt takes for itself.
TCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// What --help and --version print, each ending with a line break.
std::string commandLineHelp();
std::string commandLineVersion();

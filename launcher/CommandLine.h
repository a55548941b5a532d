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

// The arguments after the program's name, read before Qt is started so that every answer,
// refusals included, comes without a display. Qt's own options (-platform NAME, -style=NAME,
// ...) and their values are passed over: Qt takes them itself. --help and --version win over
// anything else before "--".
TCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// What --help and --version print, each ending with a line break.
std::string commandLineHelp();
std::string commandLineVersion();
// What a refused command line prints on standard error: the problem and the usage.
std::string commandLineMisuse(const std::string& problem);

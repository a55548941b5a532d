#include "launcher/CommandLine.h"

TCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    std::vector<std::string> paths;
    std::string unknown;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            return {TCommandAction::Help, {}, {}};
        } else if (!optionsEnded && argument == "--version") {
            if (line.action != TCommandAction::Help) line.action = TCommandAction::Version;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (unknown.empty()) unknown = argument;
        } else {
            paths.push_back(argument);
        }
    }
    if (line.action == TCommandAction::Version) return line;
    if (!unknown.empty()) return {TCommandAction::Misuse, {}, "unknown option " + unknown};
    // A file manager starts one game per file; two rides at once is not something we offer.
    if (paths.size() > 1) return {TCommandAction::Misuse, {}, "one music file at a time"};
    if (!paths.empty()) line.path = paths.front();
    return line;
}

std::string commandLineHelp() {
    return "Usage: sonorail [FILE]\n"
           "\n"
           "A music-driven arcade ride: your music shapes the tunnel you fly through.\n"
           "\n"
           "  FILE           a music file: the launcher opens its folder with it selected and\n"
           "                 the ride starts at once; or a folder, which the launcher opens\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Without FILE the launcher opens where it was left. Use -- before a FILE whose name\n"
           "starts with '-'.\n";
}

std::string commandLineVersion() { return std::string("Sonorail ") + SONORAIL_VERSION + "\n"; }

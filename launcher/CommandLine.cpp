/*
 * Reads the program's arguments into an action and an optional path without Qt, and builds the
 * texts printed for help, version and refusals. parseCommandLine walks the arguments once, passing
 * over Qt's own options found by toolkitOption. It remembers the first unknown option and collects
 * every other argument as a path. Help returns the moment it is seen. After the walk, version
 * beats an unknown option, which beats having more than one path.
 */
#include "launcher/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The options QGuiApplication, QApplication and the X11 platform take out of argv, with one or
// two dashes. Those that take a value take the next argument (or "=value" for the style ones).
constexpr std::array<std::string_view, 15> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "name", "title", "visual", "style", "stylesheet"};
constexpr std::array<std::string_view, 6> kToolkitFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync",
                                                           "testability"};
constexpr std::array<std::string_view, 3> kToolkitOptionsWithEquals = {"style=", "stylesheet=", "qmljsdebugger="};

enum class TToolkitOption { None, Flag, WithValue };

TToolkitOption toolkitOption(std::string_view argument) {
    // Both one and two dashes are stripped, so "-platform" and "--platform" match alike.
    if (argument.size() < 2 || argument[0] != '-') return TToolkitOption::None;
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    auto is = [&](std::string_view name) { return argument == name; };
    if (std::any_of(kToolkitOptionsWithValue.begin(), kToolkitOptionsWithValue.end(), is))
        return TToolkitOption::WithValue;
    if (std::any_of(kToolkitFlags.begin(), kToolkitFlags.end(), is)) return TToolkitOption::Flag;
    // An option carrying "=value" in the same argument, like -style=fusion, is matched by prefix.
    // It counts as a flag because no next argument belongs to it.
    for (std::string_view prefix : kToolkitOptionsWithEquals)
        if (argument.starts_with(prefix)) return TToolkitOption::Flag;
    return TToolkitOption::None;
}

}  // namespace

TCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    std::vector<std::string> paths;
    std::string unknown;
    // Once "--" is seen, every later argument is a path, even "--help" or another "--".
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            // The path, any unknown option and an earlier --version are all dropped.
            return {TCommandAction::Help, {}, {}};
        } else if (!optionsEnded && argument == "--version") {
            if (line.action != TCommandAction::Help) line.action = TCommandAction::Version;
        } else if (!optionsEnded && toolkitOption(argument) != TToolkitOption::None) {
            // Qt takes the value too, even one that looks like an option (-title --help).
            if (toolkitOption(argument) == TToolkitOption::WithValue) ++i;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // Only the first unknown option is reported; later ones are ignored.
            if (unknown.empty()) unknown = argument;
        } else {
            paths.push_back(argument);
        }
    }
    // Version wins even over misuse, so "--version -x a b" still prints the version.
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
           "                 the ride starts at once; or a folder, which the launcher opens;\n"
           "                 or a friend's ride (.sonorail-ride), which your next ride of its\n"
           "                 song races\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Without FILE the launcher opens where it was left. Use -- before a FILE whose name\n"
           "starts with '-'.\n";
}

std::string commandLineVersion() { return std::string("Sonorail ") + SONORAIL_VERSION + "\n"; }

std::string commandLineMisuse(const std::string& problem) {
    const std::string help = commandLineHelp();
    // The substring keeps the usage line with its own line break, so the refusal shows the
    // problem, the usage line and a hint.
    return "sonorail: " + problem + "\n" + help.substr(0, help.find('\n') + 1) + "Try 'sonorail --help' for more.\n";
}

/*
 * Chooses where the player's files go. They stay beside the program when no install marker is
 * there and the folder is writable. Otherwise they go under the XDG config folder, found from the
 * environment or, failing that, from the password database.
 */
#include "platform/PlayerFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An empty or relative HOME is passed over in favour of the passwd entry.
    if (home != nullptr && *home == '/') return home;
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

}  // namespace

bool platformFilesBesideProgram(const std::string& programFolder) {
    const std::string folder = programFolder.empty() ? "./" : programFolder;
    if (access((folder + kInstalledMarker).c_str(), F_OK) == 0) return false;
    return access(folder.c_str(), W_OK) == 0;
}

std::string platformConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') return std::string(config) + "/sonorail/";
    std::string home = homeFolder();
    return home.empty() ? "" : home + "/.config/sonorail/";
}

std::string platformPlayerFolder(const std::string& programFolder) {
    return platformFilesBesideProgram(programFolder) ? programFolder : platformConfigFolder();
}

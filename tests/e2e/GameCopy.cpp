/*
 * Builds a throw-away copy of the game's folder with its own configuration and home folders, and
 * gathers the file helpers the end-to-end tests share. The constructor makes a unique temporary
 * root and copies the game into it. It then strips whatever player stores the copy brought along.
 * The destructor removes the whole root. storedScore reads a Settings.ini text line by line and
 * answers only from its [Score] section.
 */
#include "tests/e2e/GameCopy.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/PlayerFiles.h"
#include "tests/e2e/Desk.h"

TGameCopy::TGameCopy(const fs::path& gameFolder) {
    std::string pattern = (fs::temp_directory_path() / "sonorail-e2e-XXXXXX").string();
    // When no temporary folder can be made, root and the other paths stay empty, and the
    // destructor then removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) return;
    root = pattern;
    folder = root / "game";
    config = root / "config";
    home = root / "home";
    fs::copy(gameFolder, folder, fs::copy_options::recursive);
    // Whatever a developer's own runs left in the build's folder (`make run` keeps the player's
    // stores beside the program) is not part of the game: every store, and what an interrupted
    // write of one left beside it.
    std::vector<fs::path> leftovers;
    // Entries are gathered first and removed afterwards, since removing files while a
    // directory_iterator walks the same folder leaves unspecified whether it still visits them.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const std::string store : kPlayerStores)
            if (name == store || name.rfind(store + ".tmp", 0) == 0) leftovers.push_back(entry.path());
    }
    for (const fs::path& leftover : leftovers) fs::remove_all(leftover);
    fs::create_directories(config);
    fs::create_directories(home);
}

TGameCopy::~TGameCopy() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
}

std::map<std::string, std::string> TGameCopy::environment() const {
    return {{"XDG_CONFIG_HOME", config.string()}, {"HOME", home.string()}};
}

bool makeSong(const fs::path& file, double seconds) {
    return runCommand({MAKE_DEMO_SONG, file.string(), std::to_string(seconds)}).status == 0 && fs::exists(file);
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<long> storedScore(const std::string& settings, const std::string& key) {
    std::istringstream lines(settings);
    bool inScore = false;
    for (std::string line; std::getline(lines, line);) {
        // A trailing carriage return is dropped so that files with CRLF line ends match like LF
        // ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each section header turns the flag on or off, so only lines under [Score] count. With
        // the key "/a.mp3", the text "[Score]\n/a.mp3=1200" yields 1200. A value that is not a
        // number makes std::stol throw rather than return nullopt.
        if (!line.empty() && line[0] == '[') inScore = line == "[Score]";
        else if (inScore && line.rfind(key + "=", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

// A fresh copy of the game's folder as the build made it (the program, engine/, data.zip,
// music/), in a throw-away folder with a configuration folder and a home of its own, so that a
// test meets the game as a new player does and touches nothing of anyone's.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

class TGameCopy {
public:
    explicit TGameCopy(const fs::path& gameFolder = SONORAIL_RUNTIME_DIR);
    ~TGameCopy();
    TGameCopy(const TGameCopy&) = delete;
    TGameCopy& operator=(const TGameCopy&) = delete;

    fs::path root;    // everything below lives here
    fs::path folder;  // the copy of the game's folder
    fs::path config;  // $XDG_CONFIG_HOME for the program
    fs::path home;    // $HOME for the program

    fs::path program() const { return folder / "sonorail"; }
    fs::path music() const { return folder / "music"; }
    // The variables a program started from this copy gets on top of the desk's.
    std::map<std::string, std::string> environment() const;
};

// Makes a song of that many seconds with the demo song's own tool (a cut from its first chorus).
bool makeSong(const fs::path& file, double seconds);

std::string slurp(const fs::path& file);

// The score stored for a key in the Score section of a Settings.ini's text; nullopt when there is none.
std::optional<long> storedScore(const std::string& settings, const std::string& key);

// The real-file corpus: music other programs wrote, from Debian's game data packages, which
// scripts/install-deps.sh installs. Tracker modules from njam-data and tecnoballz-data; streams
// from btanks-data (Ogg Vorbis tunes, 22.05 kHz), frozen-bubble-data (Ogg music, 44.1 kHz) and
// chromium-bsu-data (mono 22.05 kHz WAV music). Shared by the tests and the benchmarks.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Every module of the corpus, sorted; empty when the packages are missing.
inline std::vector<std::string> corpusModules() {
    std::vector<std::string> found;
    for (const char* folder : {"/usr/share/games/njam/data", "/usr/share/games/tecnoballz/musics"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".xm" || extension == ".s3m" || extension == ".mod" || extension == ".it")
                found.push_back(entry.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Every stream of the corpus, sorted; empty when the packages are missing.
inline std::vector<std::string> corpusStreams() {
    struct TFolder {
        const char* folder;
        const char* nameContains;  // only these files of the folder are music
    };
    std::vector<std::string> found;
    for (TFolder music : {TFolder{"/usr/share/games/btanks/data/tunes", ".ogg"},
                          TFolder{"/usr/share/games/frozen-bubble/snd", "zik"},
                          TFolder{"/usr/share/games/chromium-bsu/wav", "music_"}}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(music.folder, error))
            if (entry.is_regular_file() && entry.path().filename().string().find(music.nameContains) != std::string::npos)
                found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

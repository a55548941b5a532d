// Settings.ini: the launcher's last choices (section "System") and the best score of every
// music file ridden (section "Score", one key per file: its full path).
#pragma once

#include <cstdint>
#include <string>

#include "game/RideLevel.h"

class CSettingsFile {
public:
    // programFolder ends in '/'; the file lives there unless the copy was installed or the
    // folder is read-only (platform/PlayerFiles.h).
    explicit CSettingsFile(std::string programFolder);

    // Built afresh for every access. An installed copy of the game keeps its settings and scores
    // in $XDG_CONFIG_HOME/sonorail/ (by default ~/.config/sonorail/), and so does a copy in a
    // folder the player can't write to, instead of losing them.
    std::string readPath() const;
    // Like readPath, but makes the folder when it is missing. The first time the settings move
    // into the configuration folder, the file beside the program comes along, so nothing in it
    // is lost from view.
    std::string writePath() const;

    int32_t readSystemInt(const std::string& key, int32_t defaultValue) const;
    std::string readSystemString(const std::string& key, const std::string& defaultValue) const;
    // False when the value was not stored; errno tells why.
    bool writeSystem(const std::string& key, const std::string& value) const;

    // The stored score of a music file at a level, or -1 when it has never been ridden there.
    int32_t scoreLookup(const std::string& musicPath, TRideLevel level = TRideLevel::Standard) const;
    // Keeps the score if the file has none yet or this one beats it; a lower score leaves the
    // best in place. False only when a score that should have been stored was not.
    bool scoreStore(const std::string& musicPath, int32_t score, TRideLevel level = TRideLevel::Standard) const;
    // Where a level's scores are kept: "Score" for Standard, as always, so an older launcher
    // reads the file as it did; "Score Relaxed" and "Score Intense" beside it.
    static std::string scoreSection(TRideLevel level);

    // The key a music path is stored under. Paths are kept as they are, except for the few
    // characters that would break the line or change its meaning ('%', '=', line breaks, a
    // leading '[' or ';', spaces at either end) and bytes that are not UTF-8, which are written
    // as %XX.
    static std::string scoreKey(const std::string& musicPath);
    // The music path a score key stands for: scoreKey undone.
    static std::string musicPathOfKey(const std::string& key);

private:
    std::string programFile() const;
    std::string configFile() const;

    std::string programFolder;
};

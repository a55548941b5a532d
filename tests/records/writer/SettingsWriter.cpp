// Not a test: a stand-in for a launcher that stores scores and choices in Settings.ini through
// the launcher's own code, for the tests that kill it mid-write or run two at once.
//
//   settings_writer <program folder/> forever
//       Each round stores the score of the next song (song N scores N), then the choice of that
//       song and the round count. Writes a byte to stdout once the first round is stored, and
//       never stops on its own.
//   settings_writer <program folder/> songs <name> <count>
//       Stores a score for <count> songs called <name>1, <name>2, ..., one write each.
//   settings_writer <program folder/> climb <song> <from> <count>
//       Stores the scores <from>, <from> + 1, ... for the one song, <count> writes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/SettingsFile.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    CSettingsFile settings(argv[1]);
    if (std::strcmp(argv[2], "forever") == 0) {
        for (bool first = true;; first = false) {
            const int32_t round = settings.readSystemInt("Rounds", 0) + 1;
            const std::string song = "/music/song" + std::to_string(round) + ".ogg";
            if (!settings.scoreStore(song, round) || !settings.writeSystem("Song", song) ||
                !settings.writeSystem("Rounds", std::to_string(round)))
                return 1;
            if (first && write(STDOUT_FILENO, "+", 1) != 1) return 1;
        }
    }
    if (std::strcmp(argv[2], "songs") == 0 && argc == 5) {
        const int count = std::atoi(argv[4]);
        for (int i = 1; i <= count; ++i)
            if (!settings.scoreStore("/music/" + std::string(argv[3]) + std::to_string(i) + ".ogg", i)) return 1;
        return 0;
    }
    if (std::strcmp(argv[2], "climb") == 0 && argc == 6) {
        const int from = std::atoi(argv[4]), count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i)
            if (!settings.scoreStore(argv[3], from + i)) return 1;
        return 0;
    }
    return 2;
}

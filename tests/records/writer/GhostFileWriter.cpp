// Not a test: a stand-in for a launcher storing a song's ghost through the launcher's own code,
// for the test that kills it in the middle of a write.
//
//   ghost_file_writer <file> forever
//       Stores the ride of round 1, 2, 3, ... (tests/records/GhostFileRides.h) as the ghost of
//       song 1 at <file>, one write each. Writes a byte to stdout once the first is stored, and
//       never stops on its own.
//   ghost_file_writer <file> once <round>
//       Stores the ride of that round once.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "records/GhostFile.h"
#include "tests/records/GhostFileRides.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "forever") == 0) {
        for (int32_t round = 1;; ++round) {
            if (!writeGhostFile(argv[1], 1, writerRide(round))) return 1;
            if (round == 1 && write(STDOUT_FILENO, "+", 1) != 1) return 1;
        }
    }
    if (argc == 4 && std::strcmp(argv[2], "once") == 0) return writeGhostFile(argv[1], 1, writerRide(std::atoi(argv[3]))) ? 0 : 1;
    return 2;
}

// A ride sent to a friend and raced on their own copy of the song: a song of the real-file corpus
// ridden by a player who chases stars, sent as a ride file, then opened by a fresh player whose
// folder knows the song only as another encoding (Opus, then MP3) that they rode once, hands off.
// The ride file's song is found among their rides by its fingerprint, with no question asked,
// and their next ride, hands off, races it: at every tick the friend's ghost is drawn within 0.1
// degree of where the first ride's glider was at that tick.
//
// Every ride hears its song through a decode channel the bench moves on before each tick
// (bench/game/HeardRide.h), so the rides hear the music at the same ticks whatever the machine's
// speed. The ride's engine is the recording engine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/HeardRide.h"
#include "game/Game.h"
#include "game/GhostDrawing.h"
#include "game/RideRival.h"
#include "records/FriendRides.h"
#include "records/RideFile.h"
#include "records/RideRecords.h"
#include "records/ScoreBook.h"
#include "records/SettingsFile.h"
#include "tests/audio/RealFileCorpus.h"
#include "tests/game/StarChaser.h"

namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<CGame> ride(const std::string& song, const std::function<uint32_t(const CGame&)>& steer,
                            const std::function<void(const CGame&)>& seen) {
    THeardRide how;
    how.steer = steer;
    how.seen = seen;
    return rideHearing(song, "bench_shared_ride", how);
}

struct TCopy {
    const char* format;
    std::vector<std::string> codec;
    const char* extension;
};

}  // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<std::string> songs = corpusStreams();
    const std::string song = songs.empty() ? std::string(DEMO_SONG) : songs.front();
    const THeardRideFolder folder("bench_shared_ride");

    // The sender's ride, a player after stars: where its glider was after each tick.
    std::vector<float> first;
    std::unique_ptr<CGame> game = ride(song, chaseStars, [&](const CGame& now) {
        first.resize(now.frameCounter + 1, -1.0f);
        first[now.frameCounter] = now.playerAngle;
    });
    TSentRide sent;
    sent.riderName = "Alex";
    sent.level = TRideLevel::Standard;
    sent.score = game->recording.finalScore();
    sent.endedAt = 1765688400;
    sent.songPrint = game->musicIdentity.fingerprint;
    sent.songSeconds = game->musicIdentity.seconds;
    sent.recording = game->recording;
    std::printf("song: %s\nsent ride: %u ticks, score %d\n", song.c_str(), sent.recording.tickCount(), sent.score);
    if (sent.recording.tickCount() < 100 || sent.songPrint.empty()) {
        std::fprintf(stderr, "bench_shared_ride: the first ride recorded %u ticks and %s fingerprint\n",
                     sent.recording.tickCount(), sent.songPrint.empty() ? "no" : "a");
        return 1;
    }
    const fs::path rideFile = folder.path / rideFileNameFor("Sent", sent.score);
    if (!writeRideFile(rideFile.string(), sent)) {
        std::perror("bench_shared_ride: writing the ride file");
        return 1;
    }
    std::printf("ride file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(rideFile)));

    const std::vector<TCopy> copies = {{"Opus", {"-c:a", "libopus", "-b:a", "96k"}, ".opus"},
                                       {"MP3", {"-c:a", "libmp3lame", "-b:a", "160k"}, ".mp3"}};
    bool allMet = true;
    for (const TCopy& copy : copies) {
        // A fresh player, with the song in another format, ridden once hands off.
        const fs::path player = folder.path / copy.format;
        fs::create_directories(player);
        const std::string theirs = (player / (std::string("Their copy") + copy.extension)).string();
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", song, "-map", "0:a:0"};
        command.insert(command.end(), copy.codec.begin(), copy.codec.end());
        command.push_back(theirs);
        if (!run(command)) {
            std::fprintf(stderr, "bench_shared_ride: ffmpeg could not make the %s copy\n", copy.format);
            return 1;
        }
        const CSettingsFile settings(player.string() + "/");
        const CScoreBook book(settings);
        game = ride(theirs, nullptr, nullptr);
        TRideStored stored;
        if (!book.storeRide(theirs, game->getScore(), game->musicIdentity, nullptr, &stored)) {
            std::perror("bench_shared_ride: storing the friend's own ride");
            return 1;
        }
        keepRide(book, settings, stored, game->getScore(), game->recording, TRideStats{}, 1765690000);

        // The ride file opened as the launcher opens it.
        std::string why;
        const std::optional<TSentRide> opened = readRideFile(rideFile.string(), &why);
        if (!opened) {
            std::fprintf(stderr, "bench_shared_ride: the ride file did not read: %s\n", why.c_str());
            return 1;
        }
        const std::string songId = book.songIdOfMusic(TMusicIdentity{opened->songPrint, opened->songSeconds});
        const bool foundUnasked = !songId.empty();
        if (!foundUnasked || !storeFriendRide(settings, songId, *opened, &why)) {
            std::printf("%s copy: the song was %s\n", copy.format,
                        foundUnasked ? ("found, but the ride was not stored: " + why).c_str() : "not found");
            const std::string what = std::string("shared ride (") + copy.format + "): song found unasked";
            benchSummary(what.c_str(), false, "found", "not found");
            allMet = false;
            continue;
        }

        // Their next ride, hands off, races the friend's ghost.
        rideRivalFinder() = rivalFinderOf(book, settings);
        double worstAngle = 0.0;
        uint32_t frames = 0, rivalFrames = 0, rivalWrong = 0;
        game = ride(theirs, nullptr, [&](const CGame& now) {
            ++frames;
            const uint32_t tick = now.frameCounter;
            const bool known = tick < first.size() && first[tick] >= 0.0f;
            const std::optional<float> drawn = rivalAngleDrawn(now);
            if (known && drawn) {
                ++rivalFrames;
                const double off = std::fabs(std::fmod(static_cast<double>(*drawn) - first[tick] + 540.0, 360.0) - 180.0);
                worstAngle = std::max(worstAngle, off);
            } else if (known != static_cast<bool>(drawn)) {
                ++rivalWrong;
            }
        });
        rideRivalFinder() = TRivalFinder();
        std::printf("%s copy: the song found by its fingerprint, no question asked; their ride %u ticks, the "
                    "friend's ghost drawn in %u of %u frames, at most %.4f degrees off the sent ride's glider, "
                    "%u frames wrongly drawn or missing\n",
                    copy.format, game->recording.tickCount(), rivalFrames, frames, worstAngle, rivalWrong);
        const bool met = rivalFrames > 0 && rivalWrong == 0 && worstAngle <= 0.1;
        allMet = allMet && met;
        const std::string what = std::string("shared ride (") + copy.format + "): friend's ghost against the sent ride";
        benchSummary(what.c_str(), met, "within 0.1 deg, found unasked", "%.4f deg at worst over %u frames, found unasked",
                     worstAngle, rivalFrames);
    }
    return allMet ? 0 : 1;
}

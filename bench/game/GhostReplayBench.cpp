// The ghost replays the ride it was made from: a song of the real-file corpus ridden by a
// player who chases stars, its recording stored as a ghost file and read back, then the same
// song ridden again hands off with that ghost. At every tick of the second ride the ghost is
// drawn within 0.1 degree of where the first ride's glider was at that tick, and the lead the
// overlay draws under the score is the second ride's score less the first's.
//
// Both rides follow a decode channel of the song that the bench moves on before each tick (one
// level reading, and the tick's own spectrum fetch), as the demo song's ride test does, so the
// two rides hear the song at the same ticks whatever the machine's speed. The ride's engine is
// the recording engine: the lead is read from the texts the overlay drew.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/HeardRide.h"
#include "game/Game.h"
#include "game/GhostDrawing.h"
#include "game/RideTexts.h"
#include "game/RideGhost.h"
#include "game/RideHistory.h"
#include "records/GhostFile.h"
#include "tests/audio/RealFileCorpus.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/game/StarChaser.h"

namespace {

struct TTick {
    float angle;
    int32_t score;
};

// One ride of the song; steer says which key to hold for the coming tick (0: none). seen is
// called after each tick's render, with the drawing calls of that frame.
std::unique_ptr<CGame> ride(const std::string& song, const std::function<uint32_t(const CGame&)>& steer,
                            const std::function<void(const CGame&)>& seen, bool drawing) {
    THeardRide how;
    how.steer = steer;
    how.seen = seen;
    how.drawing = drawing;
    return rideHearing(song, "bench_ghost_replay", how);
}

// The lead the overlay drew this frame: the text drawn right under the score.
std::optional<std::string> leadDrawn(const CGame& game) {
    const std::vector<std::string> texts = engineRecord().starting("font drawText ");
    const std::string score = std::to_string(game.score);
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        std::istringstream line(texts[i]);
        std::string font, draw, x, y, text;
        line >> font >> draw >> x >> y >> text;
        if (text != score) continue;
        std::istringstream next(texts[i + 1]);
        next >> font >> draw >> x >> y >> text;
        return text;
    }
    return std::nullopt;
}

}  // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<std::string> songs = corpusStreams();
    const std::string song = songs.empty() ? std::string(DEMO_SONG) : songs.front();
    const THeardRideFolder folder("bench_ghost_replay");

    // The first ride, a player after stars; where its glider was and its score after each tick.
    std::vector<TTick> first;
    std::unique_ptr<CGame> game = ride(
        song, chaseStars,
        [&](const CGame& now) {
            first.resize(now.frameCounter + 1, TTick{-1.0f, 0});
            first[now.frameCounter] = {now.playerAngle, now.score};
        },
        false);
    const TRideRecording recorded = game->recording;
    std::printf("song: %s\nfirst ride: %u ticks, score %d\n", song.c_str(), recorded.tickCount(), game->getScore());
    if (recorded.tickCount() < 100) {
        std::fprintf(stderr, "bench_ghost_replay: the first ride recorded only %u ticks\n", recorded.tickCount());
        return 1;
    }

    // Stored and read back as the launcher does.
    const std::string file = ghostFileIn(ghostFolderBeside((folder.path / "Settings.ini").string()), 1);
    if (!writeGhostFile(file, 1, recorded)) {
        std::perror("bench_ghost_replay: writing the ghost");
        return 1;
    }
    std::optional<TRideRecording> stored = readGhostFile(file, 1);
    if (!stored) return 1;
    auto ghost = std::make_shared<const TRideRecording>(std::move(*stored));

    // The second ride, hands off, racing the ghost.
    rideOptions() = TRideOptions{};
    rideOptions().ghost = true;
    rideGhostFinder() = [ghost](const std::string&, const TMusicIdentity&) { return ghost; };
    double worstAngle = 0.0;
    uint32_t frames = 0, ghostFrames = 0, ghostWrong = 0, leadWrong = 0, leadMissing = 0;
    game = ride(song, nullptr, [&](const CGame& now) {
        ++frames;
        const uint32_t tick = now.frameCounter;
        const bool known = tick < first.size() && first[tick].angle >= 0.0f;
        const std::optional<float> drawn = ghostAngleDrawn(now);
        if (known && drawn) {
            ++ghostFrames;
            const double off =
                std::fabs(std::fmod(static_cast<double>(*drawn) - first[tick].angle + 540.0, 360.0) - 180.0);
            worstAngle = std::max(worstAngle, off);
        } else if (known != static_cast<bool>(drawn)) {
            ++ghostWrong;  // drawn where the first ride had no tick, or missing where it had one
        }
        const int32_t lead = now.score - (known ? first[tick].score : recorded.finalScore());
        const std::optional<std::string> text = leadDrawn(now);
        if (!text) ++leadMissing;
        else if (*text != leadText(lead)) ++leadWrong;
    }, true);
    rideGhostFinder() = TGhostFinder();
    rideOptions() = TRideOptions{};
    std::printf("second ride: %u ticks, score %d; %u frames, the ghost drawn in %u\n", game->recording.tickCount(),
                game->getScore(), frames, ghostFrames);
    std::printf("ghost's drawn angle against the first ride's glider: at most %.4f degrees off; "
                "%u frames with the ghost wrongly drawn or missing\n", worstAngle, ghostWrong);
    std::printf("lead under the score: %u frames wrong, %u without it\n", leadWrong, leadMissing);

    const bool anglesMet = ghostFrames > 0 && ghostWrong == 0 && worstAngle <= 0.1;
    const bool leadMet = leadWrong == 0 && leadMissing == 0 && frames > 0;
    benchSummary("ghost replay: drawn angle against the first ride", anglesMet, "within 0.1 deg",
                 "%.4f deg at worst over %u ticks", worstAngle, ghostFrames);
    benchSummary("ghost replay: lead against the score difference", leadMet, "0 wrong", "%u of %u frames wrong",
                 leadWrong + leadMissing, frames);
    return anglesMet && leadMet ? 0 : 1;
}

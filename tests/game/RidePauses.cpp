// The player is away: whole rides through the game's own start with the real engine and the
// scripted audio library, in which the window loses the keyboard focus, or the whole process is
// stopped for 3 s or more (a debugger, SIGSTOP from a shell) and then goes on. Either way the
// ride waits on the pause screen with its music paused, and Space takes it on to its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "game/Game.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/ScriptedSong.h"

namespace {

constexpr int kActTick = 10;
constexpr int kSongTicks = 40;

void loseFocus() {
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    event.window.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&event);
}

// A helper process stops this one for 3.2 s, as a debugger or a shell's job control would, and
// lets it go on. The tick waits for the helper to be done, so the stop falls inside this very tick.
pid_t stopUs() {
    int done[2];
    if (pipe(done) != 0) return 0;
    const pid_t ride = getpid();
    const pid_t helper = fork();
    if (helper == 0) {
        kill(ride, SIGSTOP);
        const timespec away {3, 200'000'000};
        nanosleep(&away, nullptr);
        kill(ride, SIGCONT);
        const char byte = 1;
        _exit(write(done[1], &byte, 1) == 1 ? 0 : 1);
    }
    char byte = 0;
    if (helper > 0) {
        EXPECT_EQ(read(done[0], &byte, 1), 1);
    }
    close(done[0]);
    close(done[1]);
    return helper;
}

struct TPauseSeen {
    int pauses = 0;
    int resumes = 0;
    int pausedAtTick = -1;
};

class RidePauses : public ::testing::Test {
protected:
    // One ride; `fault` happens in unpaused tick kActTick. A pause is answered with Space.
    TPauseSeen ride(const std::function<void()>& fault) {
        TPauseSeen seen;
        audioScript().reset();
        audioScript().recordQueries = false;
        ScriptedSong song;
        song.chunkBytes = 100;
        song.bytesPerLevel = 100;
        song.bytesPerFft = 0;
        song.decodeLength = 100 * 300;
        song.install();
        int tick = 0;
        // The game fetches the song's spectrum at its place once in every tick it is not paused.
        const auto fetch = audioScript().fetchFftAt;
        audioScript().fetchFftAt = [&](AudioHandle handle, uint64_t place, float* buffer) {
            if (song.isDecode(handle)) {
                ++tick;
                if (tick == kActTick && fault) fault();
                if (tick == kSongTicks) song.playing = false;
            }
            return fetch(handle, place, buffer);
        };
        audioScript().onCall = [&](const std::string& line) {
            if (line.rfind("audioPause", 0) == 0) {
                ++seen.pauses;
                seen.pausedAtTick = tick;
                pushKey(SDL_SCANCODE_SPACE, true);
            } else if (line.rfind("audioPlay", 0) == 0 && seen.pauses > seen.resumes) {
                ++seen.resumes;
                pushKey(SDL_SCANCODE_SPACE, false);
            }
        };
        RideFolder folder;
        folder.installEngine(VOXLANE_LIBRARY);
        folder.installFile(DATA_PACK, "data.zip");
        game = std::make_unique<CGame>(0, false, "song.mp3");
        EXPECT_EQ(game->rideEnd(), TRideEnd::Ridden);
        audioScript().reset();
        return seen;
    }

    std::unique_ptr<CGame> game;
};

TEST_F(RidePauses, APlayerWhoIsAwayFindsTheRidePausedAndSpaceGoesOn) {
    pid_t helper = 0;
    struct Case {
        std::function<void()> fault;
        int pauses;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, 0, "nothing happens: the ride is never paused"},
        {loseFocus, 1, "the window loses the keyboard focus"},
        {[&helper] { helper = stopUs(); }, 1, "the process is stopped for 3.2 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPauseSeen seen = ride(c.fault);
        if (helper > 0) waitpid(helper, nullptr, 0), helper = 0;
        EXPECT_EQ(seen.pauses, c.pauses);
        EXPECT_EQ(seen.resumes, c.pauses) << "Space did not take the ride on";
        if (c.pauses > 0) {
            // At the first tick after it, or the one after that when the loop owed two ticks.
            EXPECT_GE(seen.pausedAtTick, kActTick);
            EXPECT_LE(seen.pausedAtTick, kActTick + 1);
        }
        // The ride went on to the song's end: every one of its ticks was an unpaused one.
        EXPECT_FALSE(game->paused);
        EXPECT_EQ(game->frameCounter, static_cast<uint32_t>(kSongTicks));
    }
}

}  // namespace

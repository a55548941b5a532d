// A signal to end (SIGTERM from a shutdown or `kill`, SIGINT from Ctrl+C, SIGHUP from a logout)
// sent to the real program: on the idle launcher, during a ride and during the analysis. Each
// time the program exits with 0 on its own, well within the deadline, with the choices saved;
// a ride's score is stored, the analysis leaves none. The signal-to-exit times are printed (the
// goal is a second; the assertion only a generous bound, as a loaded machine may be slower).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// An hour of tones: its analysis takes seconds, so a signal soon after the ride's window shows
// arrives while it runs.
bool makeLongSong(const fs::path& file) {
    return runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=22050:duration=3600", "-ac", "1", "-b:a", "32k", file.string()})
                   .status == 0 &&
           fs::exists(file);
}

enum class Moment { IdleLauncher, Ride, Analysis };

struct Case {
    const char* name;
    Moment moment;
    int signal;
};

TEST(EndSignal, TheProgramExitsWithZeroKeepingTheChoicesAndARiddenScore) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path artifacts = artifactFolder("EndSignal");
    TGameCopy songs;  // only a place for the songs, shared by the cases
    const fs::path song = songs.root / "A Ride.mp3";
    const fs::path longSong = songs.root / "An Hour.mp3";
    ASSERT_TRUE(makeSong(song, 60));
    ASSERT_TRUE(makeLongSong(longSong));

    const Case cases[] = {
        {"SIGTERM on the idle launcher", Moment::IdleLauncher, SIGTERM},
        {"SIGHUP on the idle launcher", Moment::IdleLauncher, SIGHUP},
        {"SIGTERM during a ride", Moment::Ride, SIGTERM},
        {"SIGINT during a ride", Moment::Ride, SIGINT},
        {"SIGTERM during the analysis", Moment::Analysis, SIGTERM},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGameCopy game;
        auto env = desk.environment();
        env.merge(game.environment());
        const std::string tag = std::to_string(++index);
        const fs::path ridden = c.moment == Moment::Analysis ? longSong : song;
        std::vector<std::string> command = {game.program().string()};
        if (c.moment != Moment::IdleLauncher) command.push_back(ridden.string());
        TProgram program(command, env, artifacts / ("output-" + tag + ".txt"));
        TPlayer player(desk, program, artifacts);

        if (c.moment == Moment::IdleLauncher) {
            ASSERT_NE(player.waitForLauncher(), 0u) << "the launcher never showed; " << program.howItEnded();
        } else {
            const unsigned long ride = player.waitForRide();
            ASSERT_NE(ride, 0u) << "no ride started; " << program.howItEnded();
            if (c.moment == Moment::Ride) {
                ASSERT_TRUE(player.waitForTunnel(ride)) << "the ride never moved; " << program.howItEnded();
            }
        }
        // The analysis is not kept waiting for a picture: the signal is to come while it runs.
        if (c.moment != Moment::Analysis) player.screenshot(tag + "-before-the-signal");

        const Clock::time_point sent = Clock::now();
        ASSERT_EQ(kill(program.pid(), c.signal), 0);
        // Looked at every few milliseconds, for the figure; the deadline is only a bound.
        while (program.running() && Clock::now() - sent < 10s) std::this_thread::sleep_for(5ms);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("[ figure   ] %s: exited %.3f s after the signal\n", c.name, seconds);
        std::fflush(stdout);
        if (program.running()) player.screenshot(tag + "-still-running");
        ASSERT_EQ(program.wait(0ms), 0) << "not a clean exit within 10 s: " << program.howItEnded() << "\n"
                                        << slurp(artifacts / ("output-" + tag + ".txt"));

        const std::string settings = slurp(game.folder / "Settings.ini");
        fs::copy_file(game.folder / "Settings.ini", artifacts / ("Settings-" + tag + ".ini"),
                      fs::copy_options::overwrite_existing);
        EXPECT_NE(settings.find("\nres="), std::string::npos) << "the choices were not saved:\n" << settings;
        EXPECT_NE(settings.find("\nmusic_volume="), std::string::npos) << settings;
        const std::optional<long> score = storedScore(settings, ridden.string());
        if (c.moment == Moment::Ride) {
            EXPECT_TRUE(score.has_value()) << "no score stored for " << ridden << ":\n" << settings;
            EXPECT_NE(settings.find("last_file=" + ridden.string() + "\n"), std::string::npos) << settings;
        } else {
            EXPECT_FALSE(score.has_value()) << settings;
        }
        if (c.moment == Moment::Analysis) {
            const std::string log = slurp(game.folder / "sonorail.log");
            EXPECT_NE(log.find("ended by a signal while the music was being analysed"), std::string::npos)
                << "the signal did not come during the analysis:\n" << log;
        }
    }
}

}  // namespace

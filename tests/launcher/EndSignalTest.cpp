// A signal to end the program (SIGTERM, SIGINT, SIGHUP) reaches the launcher as endBySignal
// when it is idle, and as the ride's own end during a ride: the score of a ride that ran is
// stored as after any ride, no box waits, the choices are saved as on closing, and the program
// ends once. main.cpp joins the signals to endBySignal; tests/e2e sends them to the program.
#include <gtest/gtest.h>

#include <QComboBox>

#include <signal.h>
#include <unistd.h>

#include "platform/EndRequest.h"
#include "platform/ProfileFile.h"
#include "tests/launcher/LauncherFixture.h"

namespace {

class EndSignal : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        platformForgetEndRequest();
    }
    void TearDown() override { platformForgetEndRequest(); }

    std::string stored(const char* section, const std::string& key) const {
        return platformProfileReadString(settingsFile(), section, key, "(none)", ProfileKeyCase::Match);
    }
};

TEST_F(EndSignal, EndsOnceWithTheChoicesAndTheRiddenScoreSavedAndNoBox) {
    enum class When { Idle, MidRide, MidAnalysis };
    struct Case {
        const char* what;
        When when;
        const char* score;  // stored for the song afterwards
    };
    const Case cases[] = {
        {"idle launcher", When::Idle, "(none)"},
        {"during a ride", When::MidRide, "350"},
        {"during the analysis", When::MidAnalysis, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(settingsFile());
        platformForgetEndRequest();
        messages.clear();
        auto form = open();
        int ends = 0;
        form->setProgramEnd([&ends] { ++ends; });
        const QString song = musicFile("a song.mp3");
        ASSERT_TRUE(form->setFileName(song));
        form->ComboBoxRes->setCurrentIndex(5);  // a choice made and not yet saved

        if (c.when == When::Idle) {
            form->endBySignal();  // what the signal's pipe wakes main.cpp's loop to do
        } else if (c.when == When::MidRide) {
            ridesScore(350);
            engineRecord().beforeTick = [](uint32_t) {
                auto* game = static_cast<CGame*>(engineRecord().game);
                game->musicChannel = 7;
                game->score = 350;
                platformRequestEnd();
            };
            form->ButtonStartClick();
        } else {
            ridesScore(900);
            AudioScript& audio = audioScript();
            audio.recordQueries = false;
            audio.openFileStream = [](const std::string&, uint32_t flags) { return flags == 0 ? 1u : 2u; };
            uint64_t readings = 0;
            audio.isActive = [&readings](AudioHandle h) -> uint32_t { return h == 1 || (h == 2 && readings < 2000); };
            audio.level = [&readings](AudioHandle) {
                if (++readings == 3) platformRequestEnd();
                return 0u;
            };
            audio.position = [&readings](AudioHandle) { return readings * 100; };
            form->ButtonStartClick();
            EXPECT_EQ(engineRecord().count("process called"), 0u);
        }

        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(messages.empty()) << messages.front().caption.toStdString();
        EXPECT_EQ(stored("Score", song.toStdString()), c.score);
        EXPECT_EQ(stored("System", "res"), "5");
        EXPECT_EQ(stored("System", "last_file"), song.toStdString());
        if (c.when != When::Idle) {
            EXPECT_FALSE(form->isVisible()) << "the launcher came back for a program on its way out";
        }

        // A second signal while finishing, a late click, a close: nothing more happens.
        const std::string settingsAfter = slurp(settingsFile());
        form->ComboBoxRes->setCurrentIndex(1);
        form->endBySignal();
        form->ButtonStartClick();
        form->close();
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(slurp(settingsFile()), settingsAfter);
    }
}

TEST_F(EndSignal, EachSignalIsCaughtAsARequestAndAWakeUp) {
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    ASSERT_TRUE(platformCatchEndSignals(wake[1]));
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        platformForgetEndRequest();
        ASSERT_EQ(raise(number), 0);  // without the handler this test program would be gone
        EXPECT_TRUE(platformEndRequested());
        char byte = 0;
        EXPECT_EQ(read(wake[0], &byte, 1), 1);
    }
    ASSERT_TRUE(platformCatchEndSignals(-1));  // no more wake-ups into a closed pipe
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) signal(number, SIG_DFL);
    close(wake[0]);
    close(wake[1]);
}

}  // namespace

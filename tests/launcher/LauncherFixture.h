// A launcher in a throw-away program folder: music/ with a few files, the recording engine on
// request, its own configuration folder, and message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/Game.h"
#include "launcher/MainForm.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/records/TextFiles.h"

struct Message {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

class LauncherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        audioScript().reset();
        setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
        fs::create_directories(music());
        for (const char* name : {"a song.mp3", "b.ogg", "c.flac", "d.xm", "E.MP3", "f.M4A", "g.wv", "notes.txt", "h.jpg"})
            spit(music() / name, "");
    }

    // Opens the launcher as the program does; showing it applies the stored settings.
    std::unique_ptr<TMainForm> open() {
        auto form = std::make_unique<TMainForm>(folder.path.string() + "/");
        form->setMessageBox([this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
            messages.push_back({icon, caption, text});
        });
        form->show();
        QApplication::processEvents();
        return form;
    }

    // The next rides run on the recording engine and end with this score.
    void ridesScore(int32_t score) {
        folder.installEngine(RECORDING_ENGINE);
        endsWithScore(score);
    }
    // The same with the engine already in the folder, for a check run as an ordinary user, who
    // may not be able to read the build folder.
    void endsWithScore(int32_t score) {
        engineRecord().reset();
        engineRecord().beforeTick = [score](uint32_t) {
            auto* game = static_cast<CGame*>(engineRecord().game);
            game->musicChannel = 7;  // the music is playing
            game->score = score;
        };
    }

    fs::path music() const { return folder.path / "music"; }
    QString musicFile(const char* name) const { return QString::fromStdString((music() / name).string()); }
    std::string settingsFile() const { return (folder.path / "Settings.ini").string(); }

    RideFolder folder;
    std::vector<Message> messages;
};

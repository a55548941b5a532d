// The ride options on the Options page and the Keys dialog: what they show, what they refuse,
// how they are stored in Settings.ini and read back, and that the next ride gets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

#include "launcher/ControlsDialog.h"
#include "launcher/ScanCodes.h"
#include "records/StoredOptions.h"
#include "platform/ProfileFile.h"
#include "tests/launcher/LauncherFixture.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using RideOptions = LauncherFixture;

bool operator==(const TRideControls& a, const TRideControls& b) {
    return std::equal(std::begin(a.keys), std::end(a.keys), std::begin(b.keys)) &&
           std::equal(std::begin(a.pad), std::end(a.pad), std::begin(b.pad));
}

std::vector<uint32_t> keysOf(const TRideControls& controls) { return {std::begin(controls.keys), std::end(controls.keys)}; }
std::vector<uint32_t> padOf(const TRideControls& controls) { return {std::begin(controls.pad), std::end(controls.pad)}; }

// Opens the Keys dialog from the form and lets `act` work in it while it runs modal. The dialog
// is closed with Cancel afterwards if `act` left it open.
void inKeysDialog(TMainForm& form, const std::function<void(TControlsDialog&)>& act) {
    QTimer::singleShot(0, &form, [&form, &act] {
        auto* dialog = form.findChild<TControlsDialog*>();
        if (dialog == nullptr) {
            ADD_FAILURE() << "the Keys dialog did not open";
            return;
        }
        act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    form.ButtonKeysClick();
}

// Clicks a key button and presses a key on it, as the player would.
void captureKey(TControlsDialog& dialog, int action, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(dialog.keyButton(action), Qt::LeftButton);
    EXPECT_EQ(dialog.keyButton(action)->text(), "Press a key...");
    QTest::keyClick(dialog.keyButton(action), key, modifiers);
}

void choosePadButton(TControlsDialog& dialog, int action, uint32_t button) {
    QComboBox* box = dialog.padBox(action);
    box->setCurrentIndex(static_cast<int>(button));
    emit box->activated(static_cast<int>(button));
}

std::string stored(const std::string& file, const char* key) {
    return platformProfileReadString(file, "System", key, "(none)");
}

// The help on the Options page names the keys chosen and the palette's star colours, at once
// when the Keys dialog is accepted or the palette toggled, and again after a restart.
TEST_F(RideOptions, TheHelpNamesTheChosenKeysAndStarColours) {
    const QString arrows = "Use Arrow keys to move.", escape = "Press ESC to pause game.";
    const QString rgb = "Collect red, green and blue stars.";
    const QString avoid = "Avoid collisions with other objects.";
    const QString combo = "Collect as many stars of one color at once as possible to make a combo.";
    struct Case {
        const char* what;
        std::vector<std::pair<int, Qt::Key>> keys;  // captured in the Keys dialog, then OK
        bool colourBlind;
        QStringList help;
    };
    const Case cases[] = {
        {"defaults", {}, false, {arrows, rgb, avoid, combo, escape}},
        {"steering on A and D", {{kActionLeft, Qt::Key_A}, {kActionRight, Qt::Key_D}}, false,
         {"Use \"A\" and \"D\" keys to move.", rgb, avoid, combo, escape}},
        {"only the right key moved", {{kActionRight, Qt::Key_L}}, false,
         {"Use \"Left\" and \"L\" keys to move.", rgb, avoid, combo, escape}},
        {"pause on P, the palette on", {{kActionPause, Qt::Key_P}}, true,
         {arrows, "Collect vermilion, sky blue and deep blue stars.", avoid, combo, "Press \"P\" to pause game."}},
        {"resume and end moved: the help names neither", {{kActionResume, Qt::Key_R}, {kActionEnd, Qt::Key_Q}}, false,
         {arrows, rgb, avoid, combo, escape}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto form = open();
            EXPECT_EQ(form->LabelHelp->text().split('\n'), QStringList({arrows, rgb, avoid, combo, escape}));
            inKeysDialog(*form, [&c](TControlsDialog& dialog) {
                for (const auto& [action, key] : c.keys) captureKey(dialog, action, key);
                dialog.ButtonOk->click();
            });
            form->CheckBoxColourBlind->setChecked(c.colourBlind);
            EXPECT_EQ(form->LabelHelp->text().split('\n'), c.help);
            // Longer names wrap to more rows: none is cut off, and all stay inside the page.
            const QLabel* help = form->LabelHelp;
            EXPECT_LE(help->heightForWidth(help->width()), help->height());
            EXPECT_LE(help->y() + help->height(), help->parentWidget()->height());
            form->close();
        }
        {
            auto form = open();
            EXPECT_EQ(form->LabelHelp->text().split('\n'), c.help) << "after a restart";
            // Back to the defaults for the next case, through the dialog as a player would.
            inKeysDialog(*form, [](TControlsDialog& dialog) {
                dialog.ButtonDefaults->click();
                dialog.ButtonOk->click();
            });
            form->CheckBoxColourBlind->setChecked(false);
            EXPECT_EQ(form->LabelHelp->text().split('\n'), QStringList({arrows, rgb, avoid, combo, escape}));
            form->close();
        }
    }
}

// Every row of the help shows whole inside the window with the palette on and the widest key
// names bound: the palette's colours wrap to a second row, and long names wrap the steering and
// pause lines; the last line used to lose its lower half at the window's edge.
TEST_F(RideOptions, EveryRowOfTheHelpShowsWholeWithThePaletteAndTheLongestKeyNames) {
    // The key names the page's font draws widest.
    std::vector<std::pair<int, uint32_t>> widths;
    {
        auto form = open();
        const QFontMetrics metrics(form->LabelHelp->font());
        for (uint32_t code = 1; code < 0x100; ++code)
            if (isRideScanCode(code)) widths.emplace_back(metrics.horizontalAdvance(scanCodeName(code)), code);
        std::sort(widths.rbegin(), widths.rend());
        ASSERT_GE(widths.size(), 4u);
        form->close();
    }
    const uint32_t widest[] = {widths[0].second, widths[1].second, widths[2].second, widths[3].second};
    struct Case {
        const char* what;
        uint32_t left, right, pause;  // 0: the default
    };
    const Case cases[] = {
        {"the palette alone", 0, 0, 0},
        {"the widest names steering, Escape pausing", widest[0], widest[1], 0},
        {"the widest name pausing", widest[1], widest[2], widest[0]},
        {"every key among the widest", widest[0], widest[1], widest[2]},
        {"the next widest pausing", widest[0], widest[1], widest[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string settings = "[System]\ncolour_blind_palette=1\n";
        if (c.left != 0) settings += "key_left=" + std::to_string(c.left) + "\nkey_right=" + std::to_string(c.right) + "\n";
        if (c.pause != 0) settings += "key_pause=" + std::to_string(c.pause) + "\n";
        spit(settingsFile(), settings);
        auto form = open();
        form->PageControl->setCurrentWidget(form->TabSheetOptions);
        QApplication::processEvents();
        const QLabel* help = form->LabelHelp;
        ASSERT_TRUE(help->text().contains("vermilion"));
        if (c.pause != 0) {
            ASSERT_TRUE(help->text().endsWith("Press \"" + scanCodeName(c.pause) + "\" to pause game."));
        }
        // All its rows within the label, the label within the page and the window, and under
        // the heading, over none of the page's other controls.
        EXPECT_LE(help->heightForWidth(help->width()), help->height());
        const QRect inWindow(help->mapTo(form.get(), QPoint(0, 0)), help->size());
        EXPECT_TRUE(form->rect().contains(inWindow))
            << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
        EXPECT_TRUE(help->parentWidget()->rect().contains(help->geometry()));
        for (const QWidget* other : {static_cast<QWidget*>(form->LabelGameHelp), static_cast<QWidget*>(form->ComboBoxRes),
                                     static_cast<QWidget*>(form->CheckBoxFscr)})
            EXPECT_FALSE(help->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        // Still big enough to read.
        EXPECT_GE(help->font().pixelSize(), 10);
        form->close();
    }
}

TEST_F(RideOptions, ChoicesAreStoredRestoredAndReachTheNextRide) {
    std::optional<TRideOptions> rideGot;
    auto rideAndRecord = [this, &rideGot](TMainForm& form) {
        ridesScore(100);
        auto score = engineRecord().beforeTick;
        engineRecord().beforeTick = [score, &rideGot](uint32_t tick) {
            rideGot = static_cast<CGame*>(engineRecord().game)->options;
            score(tick);
        };
        form.ButtonStartClick();
    };
    {
        auto form = open();
        // Off by default: the first ride is the game as it always was.
        for (QCheckBox* box :
             {form->CheckBoxStarShapes, form->CheckBoxColourBlind, form->CheckBoxCalmVisuals, form->CheckBoxGhost})
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
        rideAndRecord(*form);
        ASSERT_TRUE(rideGot.has_value());
        EXPECT_FALSE(rideGot->starShapes || rideGot->colourBlindPalette || rideGot->calmVisuals || rideGot->ghost);
        EXPECT_TRUE(rideGot->controls == TRideControls{});

        form->CheckBoxStarShapes->setChecked(true);
        form->CheckBoxCalmVisuals->setChecked(true);
        form->CheckBoxGhost->setChecked(true);
        inKeysDialog(*form, [](TControlsDialog& dialog) {
            captureKey(dialog, kActionLeft, Qt::Key_A);
            captureKey(dialog, kActionRight, Qt::Key_D);
            choosePadButton(dialog, kActionPause, kEnginePadBack);
            dialog.ButtonOk->click();
        });
        EXPECT_THAT(keysOf(form->controls()), ElementsAreArray({0x1Eu, 0x20u, 1u, 57u, 28u}));
        form->close();
    }
    const std::string file = settingsFile();
    EXPECT_EQ(stored(file, "star_shapes"), "1");
    EXPECT_EQ(stored(file, "colour_blind_palette"), "0");
    EXPECT_EQ(stored(file, "calm_visuals"), "1");
    EXPECT_EQ(stored(file, "ghost"), "1");
    const char* keyKeys[] = {"key_left", "key_right", "key_pause", "key_resume", "key_end"};
    const char* keyValues[] = {"30", "32", "1", "57", "28"};
    const char* padKeys[] = {"pad_left", "pad_right", "pad_pause", "pad_resume", "pad_end"};
    const char* padValues[] = {"13", "14", "4", "0", "1"};
    for (int action = 0; action < kRideActionCount; ++action) {
        EXPECT_EQ(stored(file, keyKeys[action]), keyValues[action]);
        EXPECT_EQ(stored(file, padKeys[action]), padValues[action]);
    }

    auto form = open();
    EXPECT_TRUE(form->CheckBoxStarShapes->isChecked());
    EXPECT_FALSE(form->CheckBoxColourBlind->isChecked());
    EXPECT_TRUE(form->CheckBoxCalmVisuals->isChecked());
    EXPECT_TRUE(form->CheckBoxGhost->isChecked());
    // The dialog shows the stored keys by name, as it did before the restart.
    inKeysDialog(*form, [](TControlsDialog& dialog) {
        EXPECT_EQ(dialog.keyButton(kActionLeft)->text(), "A");
        EXPECT_EQ(dialog.keyButton(kActionPause)->text(), "Escape");
        EXPECT_EQ(dialog.padBox(kActionPause)->currentText(), "Back");
    });
    form->CheckBoxColourBlind->setChecked(true);
    rideGot.reset();
    ASSERT_TRUE(form->setFileName(musicFile("b.ogg")));
    rideAndRecord(*form);
    ASSERT_TRUE(rideGot.has_value());
    EXPECT_TRUE(rideGot->starShapes && rideGot->colourBlindPalette && rideGot->calmVisuals && rideGot->ghost);
    EXPECT_THAT(keysOf(rideGot->controls), ElementsAreArray({0x1Eu, 0x20u, 1u, 57u, 28u}));
    EXPECT_THAT(padOf(rideGot->controls),
                ElementsAreArray({kEnginePadDpadLeft, kEnginePadDpadRight, kEnginePadBack, kEnginePadA, kEnginePadB}));
}

TEST_F(RideOptions, BrokenStoredValuesFallBackToTheDefaults) {
    const std::vector<uint32_t> defaultKeys = keysOf(TRideControls{}), defaultPad = padOf(TRideControls{});
    struct Case {
        const char* system;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> pad;
        bool starShapes;
    };
    const Case cases[] = {
        // Each broken value is its own default; the rest of the set stands.
        {"key_left=abc\nkey_pause=25\npad_left=abc\npad_pause=4\nstar_shapes=yes", {203, 205, 25, 57, 28}, {13, 14, 4, 0, 1}, false},
        {"key_left=-5\nkey_right=32\npad_left=-5\npad_right=3", {203, 32, 1, 57, 28}, {13, 3, 6, 0, 1}, false},
        {"key_left=999\npad_left=15\npad_end=2", {203, 205, 1, 57, 28}, {13, 14, 6, 0, 2}, false},
        // 84 is a code no key of the engine sends; 0 is no key.
        {"key_left=84\nkey_end=0\nkey_resume=30", {203, 205, 1, 30, 28}, defaultPad, false},
        {"key_left=\"30\"\nstar_shapes=1", {30, 205, 1, 57, 28}, defaultPad, true},
        // Two actions on one key or button: that whole set is the default one.
        {"key_left=30\nkey_right=30\npad_pause=2", defaultKeys, {13, 14, 2, 0, 1}, false},
        {"key_pause=57\npad_left=3", defaultKeys, {3, 14, 6, 0, 1}, false},
        {"key_left=30\npad_resume=6", {30, 205, 1, 57, 28}, defaultPad, false},
        // A broken value whose default another action has taken.
        {"key_left=x\nkey_right=203\npad_right=x\npad_left=14", defaultKeys, defaultPad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        spit(settingsFile(), std::string("[System]\n") + c.system + "\n");
        auto form = open();
        EXPECT_THAT(keysOf(form->controls()), ElementsAreArray(c.keys));
        EXPECT_THAT(padOf(form->controls()), ElementsAreArray(c.pad));
        EXPECT_EQ(form->CheckBoxStarShapes->isChecked(), c.starShapes);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(RideOptions, AKeyOrButtonAnotherActionHasIsRefusedByName) {
    auto form = open();
    inKeysDialog(*form, [this](TControlsDialog& dialog) {
        captureKey(dialog, kActionLeft, Qt::Key_Space);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(messages[0].caption, "Keys");
        EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("Space is already the key for \"Go on\""));
        EXPECT_EQ(dialog.keyButton(kActionLeft)->text(), "Left");

        choosePadButton(dialog, kActionLeft, kEnginePadStart);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_THAT(messages[1].text.toStdString(), HasSubstr("Start is already the button for \"Pause\""));
        EXPECT_EQ(dialog.padBox(kActionLeft)->currentText(), "D-pad left");

        // A key the engine can't read is no key for a ride.
        captureKey(dialog, kActionLeft, Qt::Key_F13);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_THAT(messages[2].text.toStdString(), HasSubstr("The game can't read this key"));
        EXPECT_EQ(dialog.keyButton(kActionLeft)->text(), "Left");

        EXPECT_TRUE(dialog.controls() == TRideControls{});
        dialog.ButtonOk->click();
    });
    EXPECT_TRUE(form->controls() == TRideControls{});
}

TEST_F(RideOptions, CapturedKeysAreKeptAsTheirScanCodes) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {Qt::Key_A, {}, 0x1E, "A"},          {Qt::Key_Up, {}, 0xC8, "Up"},
        {Qt::Key_F1, {}, 0x3B, "F1"},        {Qt::Key_8, Qt::KeypadModifier, 0x48, "Keypad 8"},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x9C, "Keypad Enter"},
        {Qt::Key_Tab, {}, 0x0F, "Tab"},      {Qt::Key_Shift, Qt::ShiftModifier, 0x2A, "Left Shift"},
        {Qt::Key_Question, {}, 0x35, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TControlsDialog dialog(TRideControls{}, [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
            messages.push_back({icon, caption, text});
        });
        dialog.show();
        captureKey(dialog, kActionEnd, c.key, c.modifiers);
        EXPECT_EQ(dialog.controls().keys[kActionEnd], c.code);
        EXPECT_EQ(dialog.keyButton(kActionEnd)->text(), c.name);
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_TRUE(messages.empty());

    // Escape and Enter are taken like any key while one is awaited, and close nothing.
    auto form = open();
    inKeysDialog(*form, [](TControlsDialog& dialog) {
        captureKey(dialog, kActionPause, Qt::Key_P);
        captureKey(dialog, kActionEnd, Qt::Key_Escape);
        captureKey(dialog, kActionResume, Qt::Key_Return);  // Enter is the end's no longer
        EXPECT_TRUE(dialog.isVisible());
        dialog.ButtonOk->click();
    });
    EXPECT_THAT(keysOf(form->controls()), ElementsAreArray({203u, 205u, 0x19u, 28u, 1u}));
}

TEST(ScanCodes, TheKeyboardsOwnNumbersAreTakenAsTheEngineKnowsThem) {
    // X keycodes on xcb and wayland: the Linux input code + 8.
    struct Case {
        uint32_t keycode;
        uint32_t code;
    };
    const Case cases[] = {
        {9, 0x01},   {36, 0x1C},  {65, 0x39},  {38, 0x1E},  {50, 0x2A}, {95, 0x57}, {96, 0x58},
        {113, 0xCB}, {114, 0xCD}, {111, 0xC8}, {116, 0xD0}, {104, 0x9C}, {105, 0x9D}, {108, 0xB8},
        {110, 0xC7}, {119, 0xD3}, {127, 0xC5}, {133, 0xDB},
        // No key the engine reads: the Japanese keys between the set-1 block and F11, and past the table.
        {92, 0},     {93, 0},     {200, 0},    {0, 0},      {8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keycode);
        EXPECT_EQ(scanCodeOfXKeycode(c.keycode), c.code);
    }
    // Every default key has a name, and a name is only given to a key the engine reads.
    for (uint32_t key : TRideControls{}.keys) EXPECT_FALSE(scanCodeName(key).isEmpty());
    EXPECT_EQ(scanCodeName(0x54), QString());
    EXPECT_FALSE(isRideScanCode(0x54));
}

TEST(ScanCodes, TheLauncherOffersExactlyTheKeysTheEngineReads) {
    // The engine's table lives in the engine library, which the launcher loads only for a ride:
    // compare with its source, so that a key added there (or a slip here) is noticed.
    const QString source = QString::fromStdString(slurp(ENGINE_KEY_TABLE));
    const QRegularExpression pair(R"(\{SDL_SCANCODE_\w+, (0x[0-9A-Fa-f]+)\})");
    std::vector<uint32_t> engine, launcher;
    for (const QRegularExpressionMatch& match : pair.globalMatch(source))
        engine.push_back(match.captured(1).toUInt(nullptr, 16));
    std::sort(engine.begin(), engine.end());
    for (uint32_t code = 0; code < 0x100; ++code)
        if (isRideScanCode(code)) launcher.push_back(code);
    EXPECT_GT(engine.size(), 90u);
    EXPECT_EQ(launcher, engine);
}

TEST_F(RideOptions, DefaultsRestoresTheOriginalBindingsAndCancelDropsChanges) {
    spit(settingsFile(), "[System]\nkey_left=30\nkey_right=32\nkey_pause=25\npad_pause=4\npad_resume=2\n");
    auto form = open();
    const TRideControls before = form->controls();
    ASSERT_EQ(before.keys[kActionLeft], 30u);

    inKeysDialog(*form, [](TControlsDialog& dialog) {
        dialog.ButtonDefaults->click();
        EXPECT_EQ(dialog.keyButton(kActionLeft)->text(), "Left");
        EXPECT_EQ(dialog.padBox(kActionResume)->currentText(), "A");
        dialog.ButtonCancel->click();
    });
    EXPECT_TRUE(form->controls() == before);

    inKeysDialog(*form, [](TControlsDialog& dialog) {
        dialog.ButtonDefaults->click();
        dialog.ButtonOk->click();
    });
    EXPECT_THAT(keysOf(form->controls()), ElementsAreArray({203u, 205u, 1u, 57u, 28u}));
    EXPECT_THAT(padOf(form->controls()), ElementsAreArray({13u, 14u, 6u, 0u, 1u}));
    form->close();
    EXPECT_EQ(stored(settingsFile(), "key_left"), "203");
    EXPECT_EQ(stored(settingsFile(), "pad_resume"), "0");
}

TEST_F(RideOptions, TheOptionsFitTheRidePageAndTheOptionsPageKeepsItsOwnControls) {
    auto form = open();
    form->PageControl->setCurrentWidget(form->TabSheetRide);
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl->tabText(form->PageControl->indexOf(form->TabSheetRide)), "Ride");
    EXPECT_EQ(form->CheckBoxStarShapes->text(), "Star shapes");
    EXPECT_EQ(form->CheckBoxColourBlind->text(), "Colour-blind palette");
    EXPECT_EQ(form->CheckBoxCalmVisuals->text(), "Calm visuals");
    EXPECT_EQ(form->CheckBoxGhost->text(), "Ghost of my best ride");
    EXPECT_EQ(form->ButtonKeys->text(), "Keys...");

    // Every tab, the fourth too, shows whole within the window.
    for (int tab = 0; tab < form->PageControl->count(); ++tab) {
        const QRect place = form->PageControl->tabBar()->tabRect(tab);
        EXPECT_LE(form->PageControl->tabBar()->mapTo(form.get(), place.topRight()).x(), form->width() - 1)
            << form->PageControl->tabText(tab).toStdString();
    }

    const std::vector<QWidget*> added = {form->LabelSound,         form->LabelMusicVolume,  form->TrackBarMusic,
                                         form->LabelEffectsVolume, form->TrackBarEffects,   form->LabelControls,
                                         form->ButtonKeys,         form->LabelDrawing,      form->CheckBoxStarShapes,
                                         form->CheckBoxColourBlind, form->CheckBoxCalmVisuals, form->LabelGhost,
                                         form->CheckBoxGhost};
    const QRect window = form->rect().adjusted(0, 0, -2, -2);  // inside the page's frame
    for (QWidget* widget : added) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_TRUE(form->TabSheetRide->isAncestorOf(widget));
        const QRect place(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        // Nothing is cut off: the text needs no more room than it has.
        if (qobject_cast<QSlider*>(widget) == nullptr) {
            EXPECT_LE(widget->sizeHint().width(), widget->width());
            EXPECT_LE(widget->sizeHint().height(), widget->height());
        }
        if (qobject_cast<QLabel*>(widget) == nullptr) {
            EXPECT_FALSE(widget->toolTip().isEmpty());
        }
        for (QWidget* other : added) {
            if (other == widget) continue;
            const QRect otherPlace(other->mapTo(form.get(), QPoint(0, 0)), other->size());
            EXPECT_FALSE(place.intersects(otherPlace)) << other->objectName().toStdString();
        }
    }
    for (auto* box : {form->CheckBoxStarShapes, form->CheckBoxColourBlind, form->CheckBoxCalmVisuals, form->CheckBoxGhost})
        EXPECT_EQ(box->font().pixelSize(), form->CheckBoxFscr->font().pixelSize());

    // The Options page holds the screen settings and the help, as it always did, and nothing else.
    QStringList onOptions;
    for (const QWidget* child : form->TabSheetOptions->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        onOptions << child->objectName();
    onOptions.sort();
    EXPECT_EQ(onOptions, QStringList({"CheckBoxFscr", "ComboBoxRes", "LabelGameHelp", "LabelHelp", "LabelScreenSettings"}));

    // Tab goes from the volumes to the keys and the switches.
    QWidget* expected[] = {form->TrackBarMusic,       form->TrackBarEffects,     form->ButtonKeys,   form->CheckBoxStarShapes,
                           form->CheckBoxColourBlind, form->CheckBoxCalmVisuals, form->CheckBoxGhost};
    for (size_t i = 0; i + 1 < std::size(expected); ++i) {
        QWidget* next = expected[i]->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, expected[i + 1]) << i;
    }
}

}  // namespace

// The file list shows each ridden file's best score beside its name, and the row of a file
// just ridden shows its new best; the row's name stays what is ridden.
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QSet>

#include "launcher/FileScoreDelegate.h"
#include "tests/launcher/LauncherFixture.h"

namespace {

// Each row as "name" or "name | best".
QStringList rowsShown(const TMainForm& form) {
    QStringList rows;
    for (int row = 0; row < form.FileListBox->count(); ++row) {
        const QListWidgetItem* item = form.FileListBox->item(row);
        const QVariant best = item->data(kBestScoreRole);
        rows << (best.isValid() ? item->text() + " | " + QString::number(best.toInt()) : item->text());
    }
    return rows;
}

// How many colours the right end of a row is drawn in: one where nothing is drawn there.
int coloursAtRowEnd(const TMainForm& form, const QString& name) {
    const QListWidgetItem* item = form.FileListBox->findItems(name, Qt::MatchExactly).value(0);
    if (item == nullptr) return -1;
    QApplication::processEvents();  // the list lays its rows out later
    const QImage list = form.FileListBox->viewport()->grab().toImage();
    const QRect row = form.FileListBox->visualItemRect(item);
    const QRect end(std::min(row.right(), list.width() - 1) - 24, row.top(), 20, row.height());
    QSet<QRgb> colours;
    for (int y = end.top(); y <= end.bottom(); ++y)
        for (int x = end.left(); x <= end.right(); ++x) colours.insert(list.pixel(x, y));
    return static_cast<int>(colours.size());
}

using FileListScores = LauncherFixture;

TEST_F(FileListScores, RiddenFilesShowTheirBestBesideTheNameAndOthersJustTheName) {
    const std::string score = "[Score]\n" + (music() / "a song.mp3").string() + "=350\n" +
                              (music() / "c.flac").string() + "=-100\n" + (music() / "E.MP3").string() + "=0\n" +
                              (folder.path / "elsewhere.mp3").string() + "=999\n";
    spit(settingsFile(), score);
    auto form = open();
    form->setFolder(music().string());

    EXPECT_EQ(rowsShown(*form), (QStringList{"a song.mp3 | 350", "b.ogg", "c.flac | -100", "d.xm", "E.MP3 | 0",
                                             "f.M4A", "g.wv"}));
    // Drawn, not only kept: the score's digits at the row's right, nothing there without one.
    EXPECT_GT(coloursAtRowEnd(*form, "a song.mp3"), 1);
    EXPECT_EQ(coloursAtRowEnd(*form, "b.ogg"), 1);

    // The row's name is what is ridden and what the label looks up.
    ASSERT_TRUE(form->selectFile((music() / "a song.mp3").string()));
    EXPECT_EQ(form->selectedFile(), (music() / "a song.mp3").string());
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
}

TEST_F(FileListScores, TheRowOfTheFileRiddenShowsItsNewBest) {
    auto form = open();
    ASSERT_TRUE(form->selectFile((music() / "b.ogg").string()));
    struct Ride {
        int32_t score;
        const char* row;
    };
    const Ride rides[] = {
        {420, "b.ogg | 420"},
        {100, "b.ogg | 420"},  // the best, not this ride's score
        {800, "b.ogg | 800"},
    };
    for (const Ride& ride : rides) {
        SCOPED_TRACE(ride.score);
        ridesScore(ride.score);
        form->ButtonStartClick();
        const QStringList rows = rowsShown(*form);
        EXPECT_EQ(rows.value(1), ride.row);
        EXPECT_EQ(rows.value(0), "a song.mp3");  // the other rows stay as they were
        EXPECT_EQ(form->selectedFile(), (music() / "b.ogg").string());
    }

    // Read again with the folder, as the next start reads it.
    form.reset();
    form = open();
    form->setFolder(music().string());
    EXPECT_EQ(rowsShown(*form).value(1), "b.ogg | 800");
}

}  // namespace

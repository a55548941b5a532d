// Ours: a song's hall of fame, opened by "Scores..." on the Game page: its ten best rides as a
// table and every ride of its history as a chart of the scores over time, a tab per ride level.
// With the player's stores at hand it also sends one of those rides as a file to a friend, and
// lists the friends' rides of the song, one of which the next ride races.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/RideLevel.h"
#include "launcher/PlayerDialogs.h"
#include "records/FriendRides.h"
#include "records/RideHistory.h"
#include "records/SettingsFile.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;

// How many rides the table shows.
constexpr size_t kTopRidesShown = 10;

// "Song over", "Quit", "Ended by the system".
QString rideFinishText(TRideFinish finish);

// The scores of a song's rides in the order they were ridden, a point each, joined by a line, the
// best one ringed and named. Drawn with QPainter: a line and a few labels did not justify Qt
// Charts, a module of its own (another package to install, and one more library to load at
// every start).
class TScoreChart : public QWidget {
    Q_OBJECT
public:
    explicit TScoreChart(QWidget* parent = nullptr);
    void setRides(std::vector<TRideEntry> rides);

    // Where each ride is drawn, in the widget's pixels, in the history's order.
    std::vector<QPointF> points() const;
    // The ride marked as the best (the first to reach the highest score), or -1 with no rides.
    int bestIndex() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plotArea() const;
    QRectF pointArea() const;
    std::vector<TRideEntry> rides;
    int lowest = 0;
    int highest = 0;
};

// A song's history at each level, indexed by the level's value.
using TLevelRides = std::array<std::vector<TRideEntry>, kRideLevelCount>;

// Where the song's rides are kept, for sending them and racing the friends'. Without settings
// the window only shows the rides it is given.
struct TScoresSource {
    const CSettingsFile* settings = nullptr;
    std::string songId;   // the song record; empty for a song never ridden nor recorded
    QString title;        // the song's title, which names the file a ride is sent as
    TPlayerDialogs dialogs;
};

// The Settings.ini key ("System") of the name the player sends rides under.
inline constexpr const char* kRiderNameKey = "rider_name";
// The name offered the first time: the login name, else $USER, else "Player".
std::string defaultRiderName();

class TScoresWindow : public QDialog {
    Q_OBJECT
public:
    // songName: what the window names the song by (the chosen file's name). Opens at `shown`.
    TScoresWindow(const QString& songName, TLevelRides rides, TRideLevel shown, QWidget* parent = nullptr);
    // The same with the player's stores: "Send this ride..." and the friends' rides.
    TScoresWindow(const QString& songName, TLevelRides rides, TRideLevel shown, TScoresSource source,
                  QWidget* parent = nullptr);
    // Standard's rides alone.
    TScoresWindow(const QString& songName, std::vector<TRideEntry> rides, QWidget* parent = nullptr);

    // The level whose rides are shown; a tab chosen shows its own.
    TRideLevel shownLevel() const;
    void showLevel(TRideLevel level);

    QLabel* LabelSong;
    QTabBar* TabLevels;       // "Relaxed", "Standard", "Intense"; none for a song never ridden
    // Under the tabs, one page or the other, both of one size, so nothing above them moves: the
    // level's rides, or LabelEmpty, "No rides at this level yet." ("No rides of this song
    // yet." alone, without tabs, for a song never ridden).
    QStackedWidget* PagesLevel;
    QLabel* LabelEmpty;
    QLabel* LabelTop;
    QTableWidget* TableTop;   // rank, score, date and time, stars, walls, longest combo, end
    // Under it: sends the ride chosen in the table (its recording must be kept; TopRides.h).
    // Shown only with a source.
    QPushButton* ButtonSend;
    QLabel* LabelChart;
    TScoreChart* Chart;
    // Under the level's page, at every level once the song has a friend's ride at any: the
    // friends' rides at the level shown (rider, score, date and time, "Racing" for the rival)
    // and the button that makes the one chosen the rival, or stops racing the rival.
    QWidget* BoxFriends;
    QLabel* LabelFriends;
    QTableWidget* TableFriends;
    QPushButton* ButtonRace;
    QPushButton* ButtonClose;

    // The handlers of the two buttons.
    void sendChosenRide();
    void raceChosenRide();

private:
    void showFriends(TRideLevel level);
    void chosenRideChanged();
    void chosenFriendChanged();
    // The name rides are sent under: the one stored, or asked for and then stored.
    std::optional<std::string> riderName();

    TLevelRides levelRides;
    TScoresSource source;
    std::array<std::vector<TFriendRide>, kRideLevelCount> friendsAt;
    int friendRows = 0;       // the most friends' rides any level shows
    int friendRowHeight = 0;
    QWidget* PageEmpty;
    QWidget* PageRides;
    int tableRows = 0;  // the most rides any level's table shows: the table is that tall at every level
    int rowHeight = 0;  // of a row of the table
};

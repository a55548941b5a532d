/*
 * Shows a song's rides in a dialog. For the level on the chosen tab there is a table of the best
 * rides and a chart of every score in ride order, and below them the friends' rides with a button
 * to race one. TScoreChart draws from the list setRides hands it, while TScoresWindow holds every
 * level's rides and, when a source with settings is given, the friends' rides read from it. The
 * constructor builds the widgets, shows each level once to size the tables, and then shows the
 * requested level; showLevel refills table and chart and calls showFriends, and both end by
 * judging their buttons from the current selection. Sending a ride checks its recording, the
 * song's identity and the rider's name, and only then writes the file the player picks.
 */
#include "launcher/ScoresWindow.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/TitleRoom.h"
#include "records/RideFile.h"
#include "records/ScoreBook.h"
#include "records/SongIdentity.h"
#include "records/TopRides.h"

namespace {

const QColor kLine(0x23, 0x4a, 0x72);  // the skin's blue
// The colour of the best ride's ring and, darkened, of its label.
const QColor kBest(0xd9, 0x6c, 0x00);
// The colour of the score grid lines.
const QColor kGrid(0xc8, 0xd2, 0xda);
// kBestRadius also sets the margins of plotArea and pointArea, so the ring around a point at an
// edge stays inside the widget.
constexpr double kPointRadius = 3.0;
constexpr double kBestRadius = 7.0;

// Scores and counts carry the locale's digit grouping, so 12345 may show as 12,345.
QString number(int64_t value) { return QLocale().toString(static_cast<qlonglong>(value)); }

// Stored times are seconds since the epoch, shown in local time in the locale's short form; day()
// keeps only the date, for the chart's labels.
QString when(int64_t time) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime(), QLocale::ShortFormat);
}

QString day(int64_t time) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime().date(), QLocale::ShortFormat);
}

// Makes a bold label whose object name lets the window's parts be found by name.
QLabel* heading(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Levels index the per-level arrays by their enum value.
size_t levelIndex(TRideLevel level) { return static_cast<size_t>(level); }

}  // namespace

// Tries the password database's account name for the real user ID, then the USER variable, and
// returns the first one validRiderName accepts. When neither is set or valid, it offers "Player".
std::string defaultRiderName() {
    std::vector<std::string> candidates;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_name != nullptr)
        candidates.emplace_back(user->pw_name);
    if (const char* user = std::getenv("USER"); user != nullptr) candidates.emplace_back(user);
    for (const std::string& name : candidates)
        if (validRiderName(name)) return name;
    return "Player";
}

// SongOver shares the default return, so a value outside the listed cases also reads "Song over".
QString rideFinishText(TRideFinish finish) {
    switch (finish) {
        case TRideFinish::PlayerQuit: return "Quit";
        case TRideFinish::EndSignal: return "Ended by the system";
        case TRideFinish::SongOver: break;
    }
    return "Song over";
}

TScoreChart::TScoreChart(QWidget* parent) : QWidget(parent) {
    setObjectName("Chart");
    setAccessibleName("Scores over time");
}

// Keeps the rides in the order given and caches the lowest and highest score for the axis; with no
// rides both stay 0. update() only schedules a repaint.
void TScoreChart::setRides(std::vector<TRideEntry> history) {
    rides = std::move(history);
    lowest = highest = 0;
    if (!rides.empty()) {
        const auto [low, high] = std::minmax_element(rides.begin(), rides.end(),
                                                     [](const TRideEntry& a, const TRideEntry& b) { return a.score < b.score; });
        lowest = low->score;
        highest = high->score;
    }
    update();
}

// The first index topRides gives for a count of one is taken as the best. It is -1 when there are
// no rides, which paintEvent reads as no ring to draw.
int TScoreChart::bestIndex() const {
    const std::vector<size_t> best = topRides(rides, 1);
    return best.empty() ? -1 : static_cast<int>(best.front());
}

QSize TScoreChart::sizeHint() const { return {520, 200}; }

QSize TScoreChart::minimumSizeHint() const { return {260, 140}; }

// Works out the area the axes enclose from the font. With a 16-pixel line and score labels 40
// pixels wide, the left margin is 16+6+40+6 = 68, the top is 16+7+4 = 27 and the bottom is 2*16+10
// = 42, with 12 kept free on the right. Width and height never drop below 1.
QRectF TScoreChart::plotArea() const {
    const QFontMetrics metrics(font());
    const int labelWidth = std::max(metrics.horizontalAdvance(number(lowest)), metrics.horizontalAdvance(number(highest)));
    // Left: the axis's title turned upright and the scores; below: the ride numbers and dates,
    // then the axis's title; above: room for the best's name.
    const double left = metrics.height() + 6 + labelWidth + 6;
    const double top = metrics.height() + kBestRadius + 4;
    const double bottom = 2 * metrics.height() + 10;
    return QRectF(left, top, std::max(1.0, width() - left - 12), std::max(1.0, height() - top - bottom));
}

// Where the points go: the plot less a margin, so no point sits on an axis.
QRectF TScoreChart::pointArea() const { return plotArea().adjusted(kBestRadius + 2, kBestRadius + 2, -kBestRadius - 2, -kBestRadius - 2); }

// Places one point per ride, in ride order. x spreads the rides evenly, so three rides over a
// 300-wide area starting at 50 land at 50, 200 and 350. y scales the score between lowest and
// highest, so with 100 and 500 a score of 300 sits halfway up. Both middle cases also avoid a
// division by zero.
std::vector<QPointF> TScoreChart::points() const {
    std::vector<QPointF> drawn;
    const QRectF area = pointArea();
    // One ride, or rides of one score, sit in the middle; otherwise the lowest on the floor and
    // the highest on the ceiling.
    const double span = static_cast<double>(highest) - lowest;
    for (size_t i = 0; i < rides.size(); ++i) {
        const double x = rides.size() == 1 ? area.center().x()
                                           : area.left() + area.width() * static_cast<double>(i) / (rides.size() - 1);
        const double y = span == 0.0 ? area.center().y() : area.bottom() - area.height() * (rides[i].score - lowest) / span;
        drawn.emplace_back(x, y);
    }
    return drawn;
}

// Paints in layers: the white plot, the grid with score labels, the axes and their titles, the
// first and last ride labels, the joining line and points, and then the best's ring and label on
// top.
void TScoreChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    const QFontMetrics metrics(font());
    painter.fillRect(area, Qt::white);

    // The score axis: the lowest and highest scores (and zero between them), with grid lines.
    const std::vector<QPointF> drawn = points();
    const QRectF inner = pointArea();
    const double span = static_cast<double>(highest) - lowest;
    // Uses the same scale as points(), so each grid line meets the points of its score.
    auto heightOf = [&](int score) {
        return span == 0.0 ? inner.center().y() : inner.bottom() - inner.height() * (score - lowest) / span;
    };
    // The lowest is always marked and the highest only when it differs, so rides of a single score
    // get a single line.
    std::vector<int> marks = {lowest};
    if (highest != lowest) marks.push_back(highest);
    // Zero too where it falls between them with room for its number.
    if (lowest < 0 && highest > 0 && heightOf(lowest) - heightOf(0) > metrics.height() &&
        heightOf(0) - heightOf(highest) > metrics.height())
        marks.push_back(0);
    for (int mark : marks) {
        const double y = heightOf(mark);
        // Zero's line is solid and the others are dashed, so the zero line stands apart.
        painter.setPen(QPen(kGrid, 1, mark == 0 ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(palette().color(QPalette::WindowText));
        // Each number is right-aligned in the strip left of the plot and centred on its line.
        const QRectF text(0, y - metrics.height() / 2.0, area.left() - 6, metrics.height());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, number(mark));
    }
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.bottomLeft(), area.bottomRight());

    // Axis titles.
    painter.save();
    // The origin moves to the left edge at the plot's middle height; after the turn, the title is
    // centred on that point along the axis.
    painter.translate(metrics.ascent(), area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, -metrics.ascent(), area.height(), metrics.height()), Qt::AlignCenter,
                     "Score");
    painter.restore();
    // The ride labels sit just under the axis and the axis title one line below them, inside the
    // bottom margin that plotArea keeps.
    const double numbersTop = area.bottom() + 4;
    painter.drawText(QRectF(area.left(), numbersTop + metrics.height() + 2, area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, "Rides, oldest to newest");

    // The first and the last ride: their number and day.
    if (!rides.empty()) {
        // Labels a ride with its one-based number and its day. The first label starts at its point
        // and the last ends at it, and neither starts left of the widget's edge.
        auto rideMark = [&](size_t index, Qt::Alignment align) {
            const QString text = QString("%1 (%2)").arg(index + 1).arg(day(rides[index].time));
            const double x = drawn[index].x();
            const double textWidth = metrics.horizontalAdvance(text) + 2;
            const double left = align == Qt::AlignLeft ? x - 2 : x - textWidth + 2;
            painter.drawText(QRectF(std::max(0.0, left), numbersTop, textWidth, metrics.height()), align | Qt::AlignTop,
                             text);
        };
        rideMark(0, Qt::AlignLeft);
        // With one ride only the first label is drawn, since both would name the same ride.
        if (rides.size() > 1) rideMark(rides.size() - 1, Qt::AlignRight);
    }

    // The rides, joined in their order.
    if (drawn.size() > 1) {
        // A line needs at least two points, so a single ride shows only as a dot.
        QPainterPath line(drawn.front());
        for (size_t i = 1; i < drawn.size(); ++i) line.lineTo(drawn[i]);
        painter.setPen(QPen(kLine, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLine);
    for (const QPointF& point : drawn) painter.drawEllipse(point, kPointRadius, kPointRadius);

    // The best: a ring and its name, so it is told by more than its colour.
    const int best = bestIndex();
    if (best >= 0) {
        const QPointF point = drawn[static_cast<size_t>(best)];
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kBest, 2.5));
        painter.drawEllipse(point, kBestRadius, kBestRadius);
        const QString text = "Best: " + number(rides[static_cast<size_t>(best)].score);
        const double textWidth = metrics.horizontalAdvance(text) + 4;
        // The label is centred over the ring but clamped within the widget's width, and its top is
        // kept from going above the widget.
        const double left = std::clamp(point.x() - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
        const double top = std::max(0.0, point.y() - kBestRadius - 2 - metrics.height());
        painter.setPen(kBest.darker(130));
        painter.drawText(QRectF(left, top, textWidth, metrics.height()), Qt::AlignCenter, text);
    }
}

// A single history becomes the Standard level's rides and the other levels stay empty, built
// without a scores source.
TScoresWindow::TScoresWindow(const QString& songName, std::vector<TRideEntry> rides, QWidget* parent)
    : TScoresWindow(songName, [&rides] {
          TLevelRides levels;
          levels[static_cast<size_t>(TRideLevel::Standard)] = std::move(rides);
          return levels;
      }(), TRideLevel::Standard, parent) {}

// Takes rides for every level and uses a default-built source.
TScoresWindow::TScoresWindow(const QString& songName, TLevelRides rides, TRideLevel shown, QWidget* parent)
    : TScoresWindow(songName, std::move(rides), shown, TScoresSource(), parent) {}

TScoresWindow::TScoresWindow(const QString& songName, TLevelRides rides, TRideLevel shown, TScoresSource from,
                             QWidget* parent)
    : QDialog(parent), levelRides(std::move(rides)), source(std::move(from)) {
    // Friends' rides are read only when there are settings and a song id. friendRows ends as the
    // most rows any level shows, capped at kFriendRidesKept, and sizes the friends' table.
    const bool stored = source.settings != nullptr;
    if (stored && !source.songId.empty())
        for (TRideLevel level : kRideLevels) {
            friendsAt[levelIndex(level)] = friendRides(*source.settings, source.songId, level);
            const size_t count = std::min(friendsAt[levelIndex(level)].size(), kFriendRidesKept);
            friendRows = std::max(friendRows, static_cast<int>(count));
        }
    setObjectName("ScoresWindow");
    setWindowTitle("Scores: " + songName);
    // The whole title where the program draws the title bar, as far as the screen allows.
    const QScreen* display = parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // The minimum width is the title's room, capped at nine tenths of the screen's free width, so
    // 1728 on a 1920-wide screen; with no screen at all the cap is 1000.
    const int widest = display != nullptr ? display->availableGeometry().width() * 9 / 10 : 1000;
    setMinimumWidth(std::min(titleRoomWidth(*this), widest));
    auto* layout = new QVBoxLayout(this);

    LabelSong = heading(songName, this, "LabelSong");
    // Plain text, so a song name holding markup shows as typed.
    LabelSong->setTextFormat(Qt::PlainText);
    layout->addWidget(LabelSong);

    // A tab per level: scores of different levels never share a table or a chart.
    TabLevels = new QTabBar(this);
    TabLevels->setObjectName("TabLevels");
    TabLevels->setAccessibleName("Level");
    TabLevels->setExpanding(false);
    TabLevels->setDrawBase(false);
    // Tabs follow kRideLevels' order, which showLevel and shownLevel use to turn levels into tab
    // indexes and back.
    for (TRideLevel level : kRideLevels) TabLevels->addTab(QString::fromLatin1(rideLevelName(level)));
    TabLevels->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(TabLevels);

    // The level's rides, or the line saying there are none, in one place under the tabs: a
    // stack is as big as its biggest page, so the window keeps its size and the tab just
    // clicked stays under the pointer.
    PagesLevel = new QStackedWidget(this);
    PagesLevel->setObjectName("PagesLevel");
    layout->addWidget(PagesLevel, 1);

    PageEmpty = new QWidget(PagesLevel);
    auto* emptyLayout = new QVBoxLayout(PageEmpty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    // This text is replaced with a song-wide line when no level has rides.
    LabelEmpty = new QLabel("No rides at this level yet.", PageEmpty);
    LabelEmpty->setObjectName("LabelEmpty");
    LabelEmpty->setWordWrap(true);
    emptyLayout->addWidget(LabelEmpty);
    emptyLayout->addStretch(1);
    PagesLevel->addWidget(PageEmpty);

    PageRides = new QWidget(PagesLevel);
    auto* ridesLayout = new QVBoxLayout(PageRides);
    ridesLayout->setContentsMargins(0, 0, 0, 0);
    LabelTop = heading("Best rides", PageRides, "LabelTop");
    ridesLayout->addWidget(LabelTop);
    const QStringList columns = {"#", "Score", "Date and time", "Stars", "Walls", "Longest combo", "End"};
    TableTop = new QTableWidget(0, static_cast<int>(columns.size()), PageRides);
    TableTop->setObjectName("TableTop");
    TableTop->setHorizontalHeaderLabels(columns);
    TableTop->verticalHeader()->hide();
    TableTop->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableTop->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableTop->setSelectionMode(QAbstractItemView::SingleSelection);
    TableTop->setTabKeyNavigation(false);  // Tab leaves the table for the button
    TableTop->setAccessibleName("Best rides");
    TableTop->horizontalHeader()->setStretchLastSection(true);
    TableTop->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ridesLayout->addWidget(TableTop);
    ButtonSend = new QPushButton("Send this ride...", PageRides);
    ButtonSend->setObjectName("ButtonSend");
    ButtonSend->setToolTip("Saves the ride chosen in the table as a file to send to a friend, who can race it");
    // Only chosenRideChanged enables it, once the chosen ride's recording is found.
    ButtonSend->setEnabled(false);
    // Hidden without settings, since there is then nowhere to read a recording from.
    ButtonSend->setVisible(stored);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(ButtonSend);
    sendRow->addStretch(1);
    ridesLayout->addLayout(sendRow);

    LabelChart = heading("Scores over time", PageRides, "LabelChart");
    ridesLayout->addWidget(LabelChart);
    Chart = new TScoreChart(PageRides);
    ridesLayout->addWidget(Chart, 1);
    PagesLevel->addWidget(PageRides);

    // The friends' rides: under the page, not on it, so that they show at a level the player
    // has not ridden yet too (the song of a friend's ride may never have been ridden at all).
    BoxFriends = new QWidget(this);
    BoxFriends->setObjectName("BoxFriends");
    auto* friendsLayout = new QVBoxLayout(BoxFriends);
    friendsLayout->setContentsMargins(0, 0, 0, 0);
    LabelFriends = heading("Friends' rides", BoxFriends, "LabelFriends");
    friendsLayout->addWidget(LabelFriends);
    const QStringList friendColumns = {"Rider", "Score", "Date and time", "Race"};
    TableFriends = new QTableWidget(0, static_cast<int>(friendColumns.size()), BoxFriends);
    TableFriends->setObjectName("TableFriends");
    TableFriends->setHorizontalHeaderLabels(friendColumns);
    TableFriends->verticalHeader()->hide();
    TableFriends->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableFriends->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableFriends->setSelectionMode(QAbstractItemView::SingleSelection);
    TableFriends->setTabKeyNavigation(false);
    TableFriends->setAccessibleName("Friends' rides");
    TableFriends->horizontalHeader()->setStretchLastSection(true);
    TableFriends->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    friendsLayout->addWidget(TableFriends);
    ButtonRace = new QPushButton("Race this ride", BoxFriends);
    ButtonRace->setObjectName("ButtonRace");
    // chosenFriendChanged enables it once a friend's ride is chosen.
    ButtonRace->setEnabled(false);
    auto* raceRow = new QHBoxLayout;
    raceRow->addWidget(ButtonRace);
    raceRow->addStretch(1);
    friendsLayout->addLayout(raceRow);
    layout->addWidget(BoxFriends);
    // Hidden when no level has a friend's ride to show.
    BoxFriends->setVisible(friendRows > 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    ButtonClose = buttons->button(QDialogButtonBox::Close);
    ButtonClose->setObjectName("ButtonClose");
    // The Close button rejects the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // True when no level has rides and no friend's ride was read.
    const bool noneAtAll =
        friendRows == 0 && std::all_of(levelRides.begin(), levelRides.end(),
                                       [](const std::vector<TRideEntry>& history) { return history.empty(); });
    if (noneAtAll) {
        // Nothing at any level: the plain line alone, no tabs to click through empty pages.
        LabelEmpty->setText("No rides of this song yet.");
        TabLevels->hide();
        // Taking the rides page out of the stack lets the stack shrink to the empty line, since a
        // stack is as big as its biggest page.
        PagesLevel->removeWidget(PageRides);
        PageRides->hide();
    } else {
        // Every level's table as wide as the widest one's columns and as tall as the longest,
        // so that choosing a level changes neither.
        int tableWidth = 0;
        // Shows each level that has rides once, only to measure it: after resizeColumnsToContents,
        // the column widths add up to what that level needs. tableRows grows as the loop goes, to
        // the most rows any level shows, capped at kTopRidesShown.
        for (TRideLevel level : kRideLevels) {
            const std::vector<TRideEntry>& rides = levelRides[static_cast<size_t>(level)];
            tableRows = std::max(tableRows, static_cast<int>(std::min(rides.size(), kTopRidesShown)));
            if (rides.empty()) continue;
            showLevel(level);
            int width = 2 * TableTop->frameWidth();
            for (int column = 0; column < TableTop->columnCount(); ++column) width += TableTop->columnWidth(column);
            tableWidth = std::max(tableWidth, width);
        }
        TableTop->setMinimumWidth(tableWidth);
        // The same for the friends' table, at every level.
        int friendsWidth = 0;
        // Measures the friends' widths the same way, one pass per level that has friends' rides.
        for (TRideLevel level : kRideLevels) {
            if (friendsAt[levelIndex(level)].empty()) continue;
            showFriends(level);
            int width = 2 * TableFriends->frameWidth();
            for (int column = 0; column < TableFriends->columnCount(); ++column)
                width += TableFriends->columnWidth(column);
            friendsWidth = std::max(friendsWidth, width);
        }
        TableFriends->setMinimumWidth(friendsWidth);
    }
    // Showing the requested level last leaves its rides on screen and sizes the tables from the
    // final row counts and row heights.
    showLevel(shown);
    // Focus starts in the table when it has rows, and on Close otherwise.
    if (TableTop->rowCount() == 0)
        ButtonClose->setFocus();
    else
        TableTop->setFocus();
    // Connected after the measuring passes, so those passes ran none of these slots. An index out
    // of range, such as -1, is clamped to a real level.
    connect(TabLevels, &QTabBar::currentChanged, this,
            [this](int index) { showLevel(kRideLevels[std::clamp(index, 0, kRideLevelCount - 1)]); });
    connect(TableTop, &QTableWidget::itemSelectionChanged, this, [this] { chosenRideChanged(); });
    connect(TableFriends, &QTableWidget::itemSelectionChanged, this, [this] { chosenFriendChanged(); });
    connect(ButtonSend, &QPushButton::clicked, this, [this] { sendChosenRide(); });
    connect(ButtonRace, &QPushButton::clicked, this, [this] { raceChosenRide(); });
}

// An out-of-range tab index, such as -1, reads as the nearest valid level.
TRideLevel TScoresWindow::shownLevel() const { return kRideLevels[std::clamp(TabLevels->currentIndex(), 0, kRideLevelCount - 1)]; }

void TScoresWindow::showLevel(TRideLevel level) {
    const std::vector<TRideEntry>& rides = levelRides[static_cast<size_t>(level)];
    {
        // Signals are blocked so that moving the tab here does not emit currentChanged and call
        // showLevel again.
        const QSignalBlocker quiet(TabLevels);
        // The tab index is the level's position in kRideLevels.
        TabLevels->setCurrentIndex(static_cast<int>(std::find(std::begin(kRideLevels), std::end(kRideLevels), level) -
                                                    std::begin(kRideLevels)));
    }
    // topRides gives indices into rides, at most kTopRidesShown of them; the table keeps that
    // order and numbers its rows from 1.
    const std::vector<size_t> top = topRides(rides, kTopRidesShown);
    TableTop->clearContents();
    TableTop->setRowCount(static_cast<int>(top.size()));
    for (size_t row = 0; row < top.size(); ++row) {
        const TRideEntry& ride = rides[top[row]];
        const QString cells[] = {QString::number(row + 1),
                                 number(ride.score),
                                 when(ride.time),
                                 number(ride.stats.starsCaught),
                                 number(ride.stats.wallsHit),
                                 number(ride.stats.longestCombo),
                                 rideFinishText(ride.stats.finish)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Column 2 (date and time) and column 6 (how the ride ended) are text and align left;
            // the rest are numbers and align right.
            const bool numeric = column != 2 && column != 6;
            item->setTextAlignment(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
            TableTop->setItem(static_cast<int>(row), column, item);
        }
    }
    TableTop->resizeColumnsToContents();
    TableTop->resizeRowsToContents();
    // Tall enough for the longest level's rows, no more: the chart takes the rest. A row is
    // as high as a level with rides made it, also while a level without any shows.
    if (TableTop->rowCount() > 0) rowHeight = TableTop->rowHeight(0);
    // With a 24-pixel header, a 1-pixel frame and room for 5 rows of 22, the table is 24 + 2 + 110
    // = 136 pixels high, even when this level has fewer rows.
    TableTop->setFixedHeight(TableTop->horizontalHeader()->sizeHint().height() + 2 * TableTop->frameWidth() +
                             std::max(tableRows, TableTop->rowCount()) * rowHeight);
    // The chart gets every ride of the level, not only the top ones.
    Chart->setRides(rides);
    // The empty page shows when this level has no rides, even when other levels do.
    PagesLevel->setCurrentWidget(rides.empty() ? PageEmpty : PageRides);
    // The table's contents were replaced, so the send button is judged again, and the friends'
    // rows follow.
    chosenRideChanged();
    showFriends(level);
}

void TScoresWindow::showFriends(TRideLevel level) {
    // Only the first kFriendRidesKept friends' rides appear, in the order friendRides returns
    // them.
    const std::vector<TFriendRide>& friends = friendsAt[levelIndex(level)];
    const int shown = static_cast<int>(std::min(friends.size(), kFriendRidesKept));
    TableFriends->clearContents();
    TableFriends->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const TFriendRide& ride = friends[static_cast<size_t>(row)];
        // The rival is told by a word, not by a colour alone.
        const QString cells[] = {QString::fromStdString(ride.ride.riderName), number(ride.ride.score),
                                 when(ride.ride.endedAt), ride.rival ? "Racing" : ""};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignVCenter | (column == 1 ? Qt::AlignRight : Qt::AlignLeft));
            // Besides saying Racing, the rival's row is bold in every cell.
            if (ride.rival) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            TableFriends->setItem(row, column, item);
        }
    }
    // With no friends' rides at this level, the heading says so and names the level above the
    // empty table.
    LabelFriends->setText(shown == 0
                              ? QString("Friends' rides: none at %1").arg(QString::fromLatin1(rideLevelName(level)))
                              : QString("Friends' rides"));
    TableFriends->resizeColumnsToContents();
    TableFriends->resizeRowsToContents();
    // As tall at every level, as the table above is.
    if (TableFriends->rowCount() > 0) friendRowHeight = TableFriends->rowHeight(0);
    // friendRows and friendRowHeight play the parts that tableRows and rowHeight play for the best
    // rides.
    TableFriends->setFixedHeight(TableFriends->horizontalHeader()->sizeHint().height() +
                                 2 * TableFriends->frameWidth() +
                                 std::max(friendRows, TableFriends->rowCount()) * friendRowHeight);
    chosenFriendChanged();
}

// Sending needs settings, a chosen row that maps through topRides to a ride, and a recording still
// kept for that ride; anything else turns the button off.
void TScoresWindow::chosenRideChanged() {
    bool sendable = false;
    const QList<QTableWidgetSelectionRange> chosen = TableTop->selectedRanges();
    if (source.settings != nullptr && !chosen.isEmpty()) {
        const TRideLevel level = shownLevel();
        const std::vector<TRideEntry>& rides = levelRides[levelIndex(level)];
        const std::vector<size_t> top = topRides(rides, kTopRidesShown);
        // The table's row is a position in the topRides list, recomputed here the same way
        // showLevel built it.
        const auto row = static_cast<size_t>(chosen.front().topRow());
        sendable = row < top.size() &&
                   topRideRecording(*source.settings, source.songId, level, rides[top[row]]).has_value();
    }
    ButtonSend->setEnabled(sendable);
}

// The button becomes a stop button when the chosen ride is already the rival. It is enabled only
// for a chosen row within this level's friends' rides.
void TScoresWindow::chosenFriendChanged() {
    const QList<QTableWidgetSelectionRange> chosen = TableFriends->selectedRanges();
    const std::vector<TFriendRide>& friends = friendsAt[levelIndex(shownLevel())];
    const bool some = source.settings != nullptr && !chosen.isEmpty() &&
                      static_cast<size_t>(chosen.front().topRow()) < friends.size();
    const bool rival = some && friends[static_cast<size_t>(chosen.front().topRow())].rival;
    ButtonRace->setText(rival ? "Stop racing this ride" : "Race this ride");
    ButtonRace->setEnabled(some);
}

void TScoresWindow::raceChosenRide() {
    const QList<QTableWidgetSelectionRange> chosen = TableFriends->selectedRanges();
    const TRideLevel level = shownLevel();
    // A reference, so reading the rides again below replaces the stored list for this level.
    std::vector<TFriendRide>& friends = friendsAt[levelIndex(level)];
    if (source.settings == nullptr || chosen.isEmpty()) return;
    const int row = chosen.front().topRow();
    // A row out of range does nothing.
    if (row < 0 || static_cast<size_t>(row) >= friends.size()) return;
    const TFriendRide& ride = friends[static_cast<size_t>(row)];
    // The rival chosen again stops being raced; any other becomes the rival.
    if (!chooseRival(*source.settings, source.songId, level, ride.rival ? std::string() : ride.file)) {
        // A failure names the friends' folder beside the settings file, with errno's text. No
        // message is shown when the source gave no message function.
        const QString folder = QFile::decodeName(friendRidesFolderBeside(source.settings->writePath()).c_str());
        if (source.dialogs.message)
            source.dialogs.message(QMessageBox::Warning, "Sonorail",
                                   "The rival could not be changed in " + folder + ": " +
                                       QString::fromLocal8Bit(std::strerror(errno)) + ".");
    }
    // Read again whether or not the change took, so the table shows the rival as stored.
    friends = friendRides(*source.settings, source.songId, level);
    showFriends(level);
    // Chooses the same row again, or the last one when the list got shorter; this also resets the
    // button's text.
    TableFriends->selectRow(std::min(row, TableFriends->rowCount() - 1));
}

// A valid stored name is used without asking. Otherwise the player is asked, with the account's
// name offered.
std::optional<std::string> TScoresWindow::riderName() {
    const std::string stored = source.settings->readSystemString(kRiderNameKey, "");
    if (validRiderName(stored)) return stored;
    if (!source.dialogs.text) return std::nullopt;
    const std::optional<QString> answer =
        source.dialogs.text("Your rider's name", "The name your friends see beside your rides:",
                            QString::fromStdString(defaultRiderName()));
    if (!answer) return std::nullopt;
    // Blanks at either end are dropped before the check.
    const std::string name = answer->trimmed().toStdString();
    if (!validRiderName(name)) {
        source.dialogs.message(QMessageBox::Warning, "Sonorail",
                               QString("A rider's name is 1 to %1 bytes of text with no control characters, and not "
                                       "blanks alone.\n\nNothing was saved.")
                                   .arg(kRiderNameMaxBytes));
        return std::nullopt;
    }
    // Asked once: the next rides sent go under the same name.
    if (!source.settings->writeSystem(kRiderNameKey, name))
        std::fprintf(stderr, "Sonorail: the rider's name could not be saved in %s: %s\n",
                     source.settings->writePath().c_str(), std::strerror(errno));
    // A name that could not be saved is still used for this send; only a line on stderr tells of
    // the failure.
    return name;
}

// Each check that fails stops the send before any file is written: settings and both dialog
// functions, a chosen ride with a kept recording, the song's identity with a fingerprint, and a
// rider's name.
void TScoresWindow::sendChosenRide() {
    const QList<QTableWidgetSelectionRange> chosen = TableTop->selectedRanges();
    if (source.settings == nullptr || chosen.isEmpty() || !source.dialogs.message || !source.dialogs.file) return;
    const TRideLevel level = shownLevel();
    const std::vector<TRideEntry>& rides = levelRides[levelIndex(level)];
    const std::vector<size_t> top = topRides(rides, kTopRidesShown);
    const auto row = static_cast<size_t>(chosen.front().topRow());
    if (row >= top.size()) return;
    const TRideEntry& ride = rides[top[row]];
    const QString cannot = "This ride can't be sent: ";
    std::optional<TRideRecording> recording = topRideRecording(*source.settings, source.songId, level, ride);
    // When the recording has gone, the button is judged again so that it turns off.
    if (!recording) {
        source.dialogs.message(QMessageBox::Warning, "Sonorail", cannot + "its recording is no longer kept.");
        chosenRideChanged();
        return;
    }
    TMusicIdentity identity;
    // The song's identity is read through a score book for this level, and an empty fingerprint
    // counts as missing.
    if (!CScoreBook(*source.settings, level).songIdentity(source.songId, &identity) || identity.fingerprint.empty()) {
        source.dialogs.message(QMessageBox::Warning, "Sonorail",
                               cannot + "what tells its song from others is not recorded.");
        return;
    }
    const std::optional<std::string> name = riderName();
    if (!name) return;
    TSentRide sent;
    sent.riderName = *name;
    sent.level = level;
    sent.score = ride.score;
    sent.endedAt = ride.time;
    // In our own text, whatever form an older record keeps it in.
    const TSongPrint print = songPrintOf(identity.fingerprint);
    // When songPrintOf gives an empty print, the stored fingerprint text is sent as it is.
    sent.songPrint = print.empty() ? identity.fingerprint : songTextOf(print);
    sent.songSeconds = identity.seconds;
    sent.recording = std::move(*recording);
    // What the friend's Sonorail would refuse is not offered as a file at all.
    std::string why;
    // The encoded file is decoded again before it is offered; why holds the reason when it fails.
    if (!decodeRideFile(encodeRideFile(sent), &why)) {
        source.dialogs.message(QMessageBox::Warning, "Sonorail", cannot + QString::fromStdString(why) + ".");
        return;
    }

    // The offered name is built from the source's title and the score, and placed in the home
    // folder.
    const std::string fileName = rideFileNameFor(source.title.toStdString(), ride.score);
    const QString offered = QDir::home().filePath(QFile::decodeName(fileName.c_str()));
    QString path = source.dialogs.file(TFileDialogKind::Save, "Send this ride", offered,
                                       QString("Sonorail rides (*%1)").arg(kRideFileExtension));
    // An empty path means the player cancelled.
    if (path.isEmpty()) return;
    // Saved under the name that opens it in Sonorail, whatever the player typed.
    if (!path.endsWith(kRideFileExtension)) path += kRideFileExtension;

    // The path reaches the file system as encoded bytes, and errno's text explains any failure.
    if (!writeRideFile(QFile::encodeName(path).toStdString(), sent)) {
        source.dialogs.message(QMessageBox::Warning, "Sonorail",
                               "Your ride could not be saved as " + path + ":\n" +
                                   QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Success is reported with the path and the level the friend will race at.
    source.dialogs.message(QMessageBox::Information, "Sonorail",
                           "Your ride is saved as:\n\n" + path +
                               "\n\nSend this file to a friend: opened in Sonorail, it races them on their own copy "
                               "of the song, at " + QString::fromLatin1(rideLevelName(level)) + ".");
}

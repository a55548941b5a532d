#include "launcher/ScoresWindow.h"

#include <QDateTime>
#include <QDialogButtonBox>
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
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "launcher/TitleRoom.h"

namespace {

const QColor kLine(0x23, 0x4a, 0x72);  // the skin's blue
const QColor kBest(0xd9, 0x6c, 0x00);
const QColor kGrid(0xc8, 0xd2, 0xda);
constexpr double kPointRadius = 3.0;
constexpr double kBestRadius = 7.0;

QString number(int64_t value) { return QLocale().toString(static_cast<qlonglong>(value)); }

QString when(int64_t time) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime(), QLocale::ShortFormat);
}

QString day(int64_t time) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime().date(), QLocale::ShortFormat);
}

QLabel* heading(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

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

int TScoreChart::bestIndex() const {
    const std::vector<size_t> best = topRides(rides, 1);
    return best.empty() ? -1 : static_cast<int>(best.front());
}

QSize TScoreChart::sizeHint() const { return {520, 200}; }

QSize TScoreChart::minimumSizeHint() const { return {260, 140}; }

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
    auto heightOf = [&](int score) {
        return span == 0.0 ? inner.center().y() : inner.bottom() - inner.height() * (score - lowest) / span;
    };
    std::vector<int> marks = {lowest};
    if (highest != lowest) marks.push_back(highest);
    // Zero too where it falls between them with room for its number.
    if (lowest < 0 && highest > 0 && heightOf(lowest) - heightOf(0) > metrics.height() &&
        heightOf(0) - heightOf(highest) > metrics.height())
        marks.push_back(0);
    for (int mark : marks) {
        const double y = heightOf(mark);
        painter.setPen(QPen(kGrid, 1, mark == 0 ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(palette().color(QPalette::WindowText));
        const QRectF text(0, y - metrics.height() / 2.0, area.left() - 6, metrics.height());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, number(mark));
    }
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.bottomLeft(), area.bottomRight());

    // Axis titles.
    painter.save();
    painter.translate(metrics.ascent(), area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, -metrics.ascent(), area.height(), metrics.height()), Qt::AlignCenter,
                     "Score");
    painter.restore();
    const double numbersTop = area.bottom() + 4;
    painter.drawText(QRectF(area.left(), numbersTop + metrics.height() + 2, area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop, "Rides, oldest to newest");

    // The first and the last ride: their number and day.
    if (!rides.empty()) {
        auto rideMark = [&](size_t index, Qt::Alignment align) {
            const QString text = QString("%1 (%2)").arg(index + 1).arg(day(rides[index].time));
            const double x = drawn[index].x();
            const double textWidth = metrics.horizontalAdvance(text) + 2;
            const double left = align == Qt::AlignLeft ? x - 2 : x - textWidth + 2;
            painter.drawText(QRectF(std::max(0.0, left), numbersTop, textWidth, metrics.height()), align | Qt::AlignTop,
                             text);
        };
        rideMark(0, Qt::AlignLeft);
        if (rides.size() > 1) rideMark(rides.size() - 1, Qt::AlignRight);
    }

    // The rides, joined in their order.
    if (drawn.size() > 1) {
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
        const double left = std::clamp(point.x() - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
        const double top = std::max(0.0, point.y() - kBestRadius - 2 - metrics.height());
        painter.setPen(kBest.darker(130));
        painter.drawText(QRectF(left, top, textWidth, metrics.height()), Qt::AlignCenter, text);
    }
}

TScoresWindow::TScoresWindow(const QString& songName, std::vector<TRideEntry> rides, QWidget* parent)
    : TScoresWindow(songName, [&rides] {
          TLevelRides levels;
          levels[static_cast<size_t>(TRideLevel::Standard)] = std::move(rides);
          return levels;
      }(), TRideLevel::Standard, parent) {}

TScoresWindow::TScoresWindow(const QString& songName, TLevelRides rides, TRideLevel shown, QWidget* parent)
    : QDialog(parent), levelRides(std::move(rides)) {
    setObjectName("ScoresWindow");
    setWindowTitle("Scores: " + songName);
    // The whole title where the program draws the title bar, as far as the screen allows.
    const QScreen* display = parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int widest = display != nullptr ? display->availableGeometry().width() * 9 / 10 : 1000;
    setMinimumWidth(std::min(titleRoomWidth(*this), widest));
    auto* layout = new QVBoxLayout(this);

    LabelSong = heading(songName, this, "LabelSong");
    LabelSong->setTextFormat(Qt::PlainText);
    layout->addWidget(LabelSong);

    // A tab per level: scores of different levels never share a table or a chart.
    TabLevels = new QTabBar(this);
    TabLevels->setObjectName("TabLevels");
    TabLevels->setAccessibleName("Level");
    TabLevels->setExpanding(false);
    TabLevels->setDrawBase(false);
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

    LabelChart = heading("Scores over time", PageRides, "LabelChart");
    ridesLayout->addWidget(LabelChart);
    Chart = new TScoreChart(PageRides);
    ridesLayout->addWidget(Chart, 1);
    PagesLevel->addWidget(PageRides);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    ButtonClose = buttons->button(QDialogButtonBox::Close);
    ButtonClose->setObjectName("ButtonClose");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const bool noneAtAll = std::all_of(levelRides.begin(), levelRides.end(),
                                       [](const std::vector<TRideEntry>& history) { return history.empty(); });
    if (noneAtAll) {
        // Nothing at any level: the plain line alone, no tabs to click through empty pages.
        LabelEmpty->setText("No rides of this song yet.");
        TabLevels->hide();
        PagesLevel->removeWidget(PageRides);
        PageRides->hide();
    } else {
        // Every level's table as wide as the widest one's columns and as tall as the longest,
        // so that choosing a level changes neither.
        int tableWidth = 0;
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
    }
    showLevel(shown);
    if (TableTop->rowCount() == 0)
        ButtonClose->setFocus();
    else
        TableTop->setFocus();
    connect(TabLevels, &QTabBar::currentChanged, this,
            [this](int index) { showLevel(kRideLevels[std::clamp(index, 0, kRideLevelCount - 1)]); });
}

TRideLevel TScoresWindow::shownLevel() const { return kRideLevels[std::clamp(TabLevels->currentIndex(), 0, kRideLevelCount - 1)]; }

void TScoresWindow::showLevel(TRideLevel level) {
    const std::vector<TRideEntry>& rides = levelRides[static_cast<size_t>(level)];
    {
        const QSignalBlocker quiet(TabLevels);
        TabLevels->setCurrentIndex(static_cast<int>(std::find(std::begin(kRideLevels), std::end(kRideLevels), level) -
                                                    std::begin(kRideLevels)));
    }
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
    TableTop->setFixedHeight(TableTop->horizontalHeader()->sizeHint().height() + 2 * TableTop->frameWidth() +
                             std::max(tableRows, TableTop->rowCount()) * rowHeight);
    Chart->setRides(rides);
    PagesLevel->setCurrentWidget(rides.empty() ? PageEmpty : PageRides);
}

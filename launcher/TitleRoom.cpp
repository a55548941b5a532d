#include "launcher/TitleRoom.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWindow>

#include <algorithm>

namespace {

// The bar's close, maximise and minimise buttons with their spacing (Qt's own bar takes about
// 80 px, a desktop's own theme rarely more than 100).
constexpr int kButtonsRoom = 100;

}  // namespace

int titleRoomWidth(const QWidget& window) {
    const QString title = window.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : window.windowTitle();
    QFont font = QGuiApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 2 * kButtonsRoom;
}

void nameUntitledWindow(QWidget& window) {
    QWindow* native = window.windowHandle();
    if (native == nullptr || !window.windowTitle().isEmpty() || !native->title().isEmpty()) return;
    native->setTitle(QGuiApplication::applicationDisplayName());
}

void makeRoomForTitle(QMessageBox& box) {
    // The box sizes itself from its layout each time it shows (it takes no minimum width), so
    // the room is an invisible row of the layout.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    grid->addItem(new QSpacerItem(titleRoomWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, std::max(1, grid->columnCount()));
}

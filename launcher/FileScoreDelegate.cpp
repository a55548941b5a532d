#include "launcher/FileScoreDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace {

// The score reads as an aside to the name: the row's text colour taken most of the way towards
// its background, so a glance down the list still finds it.
QColor quieter(const QColor& text, const QColor& background) {
    constexpr double kText = 0.6;
    return QColor::fromRgbF(static_cast<float>(text.redF() * kText + background.redF() * (1 - kText)),
                            static_cast<float>(text.greenF() * kText + background.greenF() * (1 - kText)),
                            static_cast<float>(text.blueF() * kText + background.blueF() * (1 - kText)));
}

}  // namespace

void TFileScoreDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant best = index.data(kBestScoreRole);
    if (!best.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QWidget* widget = row.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;

    // The score keeps to the visible part of the row, also when the list is scrolled sideways
    // or a row is wider than the list.
    int right = row.rect.right();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) right = std::min(right, view->viewport()->width() - 1);
    const QString score = QString::number(best.toInt());
    const int scoreWidth = row.fontMetrics.horizontalAdvance(score);
    const QRect scoreRect(right - margin - scoreWidth + 1, row.rect.top(), scoreWidth, row.rect.height());

    // The name gives way to the score: cut short with an ellipsis rather than run under it.
    const int gap = row.fontMetrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    const int nameWidth = scoreRect.left() - gap - row.rect.left() - 2 * margin;
    row.text = row.fontMetrics.elidedText(row.text, Qt::ElideRight, std::max(nameWidth, 0));
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);

    const bool selected = (row.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (row.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    const QColor text = row.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor background = row.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    painter->save();
    painter->setFont(row.font);
    painter->setPen(quieter(text, background));
    painter->drawText(scoreRect, Qt::AlignRight | Qt::AlignVCenter, score);
    painter->restore();
}

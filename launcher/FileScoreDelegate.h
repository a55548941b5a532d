// How a row of the file list is drawn: the file's name, and its best score at the row's right
// in a quieter colour, where the file has been ridden.
#pragma once

#include <QStyledItemDelegate>

// Each row of the file list keeps these beside the name it shows.
constexpr int kFileNameRole = Qt::UserRole;       // the name's bytes (QByteArray): what is ridden
constexpr int kBestScoreRole = Qt::UserRole + 1;  // the best score (int), absent when never ridden

class TFileScoreDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

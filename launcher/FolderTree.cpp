#include "launcher/FolderTree.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent) {
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int TFolderTree::sizeHintForColumn(int column) const {
    return std::max(QTreeView::sizeHintForColumn(column), viewport()->width());
}

void TFolderTree::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The view's width (a vertical scroll bar coming or going) is part of the column's.
    header()->resizeSections(QHeaderView::ResizeToContents);
}

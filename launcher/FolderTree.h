// The folder tree's view: one column as wide as its widest row, and never narrower than the
// view, so that a deep folder's name can be scrolled to sideways while a short row's highlight
// still spans the view.
#pragma once

#include <QTreeView>

class TFolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderTree(QWidget* parent = nullptr);

protected:
    int sizeHintForColumn(int column) const override;
    void resizeEvent(QResizeEvent* event) override;
};

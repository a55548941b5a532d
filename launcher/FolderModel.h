// The folder tree's model: the file system's folders under "/", each row knowing its path by the
// bytes of its names, so that a folder whose name is not UTF-8 is shown (with a replacement
// character where a byte can't be shown) and can be opened like any other. A folder is read
// when its row is first opened and again whenever refresh() asks; hidden folders are left out,
// except the ones asked for by path.
#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QAbstractFileIconProvider>

#include <memory>
#include <string>
#include <vector>

class TFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFolderModel(QObject* parent = nullptr);

    // The row of an absolute folder path without "." or ".." steps, reading the folders on the
    // way as needed; invalid when the folder is not there.
    QModelIndex folderIndex(const std::string& path);
    // The folder's absolute path as bytes.
    std::string folderPath(const QModelIndex& index) const;
    // Reads the folder again if it has been read: rows of folders that have gone go, new folders
    // get rows, and the others stay as they are (opened or not).
    void refresh(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct TNode {
        std::string path;  // bytes
        std::string name;  // bytes
        QString text;      // as shown
        TNode* parent = nullptr;
        int row = 0;
        bool read = false;
        std::vector<std::unique_ptr<TNode>> children;
    };

    TNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const TNode* node) const;
    // The child folder of that name, read or added as needed; null when there is none.
    TNode* child(TNode* node, const std::string& name);
    void read(TNode* node);
    void insert(TNode* node, std::unique_ptr<TNode> child);
    std::unique_ptr<TNode> makeNode(TNode* parent, const std::string& name) const;
    bool showsBefore(const TNode& a, const TNode& b) const;

    TNode top;  // above "/", never shown
    QCollator order;
    QAbstractFileIconProvider icons;  // the desktop theme's folder icon, as Qt's own folder model shows
};

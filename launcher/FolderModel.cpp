/*
 * Serves the folder tree as a Qt item model of folders only, read lazily, with a single "/" row
 * under an invisible top node. Each TNode owns its children, points to its parent and caches its
 * own row. An index carries its node pointer, and nodeOf and indexOf convert between the two. A
 * node's folders are read on the view's first fetch, on refresh, or when folderIndex walks a path
 * through child. read drops folders that are gone and inserts new ones in sorted place, announcing
 * each change with the matching row calls.
 */
#include "launcher/FolderModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "launcher/FolderListing.h"

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TFolderModel::TFolderModel(QObject* parent) : QAbstractItemModel(parent) {
    // Folders in the order a file manager shows them: "track 2" before "track 10", "abc" beside "ABD".
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    auto root = std::make_unique<TNode>();
    root->path = root->name = "/";
    root->text = QStringLiteral("/");
    // The top node stands for the invalid index and is marked read, so it is never listed from
    // disk and its one child "/" stays fixed.
    root->parent = &top;
    top.children.push_back(std::move(root));
    top.read = true;
}

TFolderModel::TNode* TFolderModel::nodeOf(const QModelIndex& index) const {
    // The internal pointer is the TNode that indexOf created the index with.
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : const_cast<TNode*>(&top);
}

QModelIndex TFolderModel::indexOf(const TNode* node) const {
    return node == &top ? QModelIndex() : createIndex(node->row, 0, const_cast<TNode*>(node));
}

QModelIndex TFolderModel::index(int row, int column, const QModelIndex& parent) const {
    const TNode* node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
    return indexOf(node->children[static_cast<size_t>(row)].get());
}

QModelIndex TFolderModel::parent(const QModelIndex& child) const {
    return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int TFolderModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, since the model has a single column.
    return parent.column() > 0 ? 0 : static_cast<int>(nodeOf(parent)->children.size());
}

int TFolderModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TFolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return nodeOf(index)->text;
    if (role == Qt::DecorationRole) return icons.icon(QAbstractFileIconProvider::Folder);
    return {};
}

// Until a folder is read, it may have folders in it; reading every folder shown to find out
// would cost a read for each row.
bool TFolderModel::hasChildren(const QModelIndex& parent) const {
    const TNode* node = nodeOf(parent);
    return !node->read || !node->children.empty();
}

bool TFolderModel::canFetchMore(const QModelIndex& parent) const { return !nodeOf(parent)->read; }

void TFolderModel::fetchMore(const QModelIndex& parent) {
    TNode* node = nodeOf(parent);
    if (!node->read) read(node);
}

void TFolderModel::refresh(const QModelIndex& index) {
    TNode* node = nodeOf(index);
    // The top node is never re-read, and an unread folder is left for its first fetch.
    if (node != &top && node->read) read(node);
}

std::string TFolderModel::folderPath(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->path : std::string();
}

QModelIndex TFolderModel::folderIndex(const std::string& path) {
    // Only absolute paths are followed. In "/home//music/" the empty pieces from the doubled and
    // trailing slash are skipped, leaving "home" then "music".
    if (path.empty() || path[0] != '/') return {};
    TNode* node = top.children.front().get();
    for (size_t start = 1; node != nullptr && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // child gives null for a piece that is no folder, which ends the walk with an invalid
        // index.
        if (end > start) node = child(node, path.substr(start, end - start));
        start = end + 1;
    }
    return node != nullptr ? indexOf(node) : QModelIndex();
}

TFolderModel::TNode* TFolderModel::child(TNode* node, const std::string& name) {
    auto find = [&]() -> TNode* {
        for (const auto& child : node->children)
            if (child->name == name) return child.get();
        return nullptr;
    };
    // An unread node is read once and not again; a node read before is re-read only when the name
    // is missing. Either way a lookup costs at most one listing.
    const bool fresh = !node->read;
    if (fresh) read(node);
    if (TNode* found = find()) return found;
    // A folder made since the last read, or a hidden one asked for by path.
    if (!fresh) read(node);
    if (TNode* found = find()) return found;
    // A name still missing after a read was skipped by the listing, like a hidden folder. It is
    // added only if the path is a folder now.
    if (!isFolder(childPath(node->path, name))) return nullptr;
    insert(node, makeNode(node, name));
    return find();
}

std::unique_ptr<TFolderModel::TNode> TFolderModel::makeNode(TNode* parent, const std::string& name) const {
    auto node = std::make_unique<TNode>();
    node->path = childPath(parent->path, name);
    node->name = name;
    node->text = displayText(name);
    node->parent = parent;
    return node;
}

bool TFolderModel::showsBefore(const TNode& a, const TNode& b) const {
    const int compared = order.compare(a.text, b.text);
    // Case-insensitive numeric order ties "abc" with "ABC", and byte order then puts "ABC" first.
    return compared != 0 ? compared < 0 : a.name < b.name;  // names that show alike, by their bytes
}

void TFolderModel::insert(TNode* node, std::unique_ptr<TNode> child) {
    auto& children = node->children;
    // lower_bound needs the children to be sorted already, and inserting at its answer keeps them
    // sorted.
    const auto at = std::lower_bound(children.begin(), children.end(), child,
                                     [this](const auto& a, const auto& b) { return showsBefore(*a, *b); });
    const int row = static_cast<int>(at - children.begin());
    beginInsertRows(indexOf(node), row, row);
    children.insert(at, std::move(child));
    // Every row from the insertion point on moves down by one, so their cached rows are
    // renumbered.
    for (size_t i = static_cast<size_t>(row); i < children.size(); ++i) children[i]->row = static_cast<int>(i);
    endInsertRows();
}

void TFolderModel::read(TNode* node) {
    std::set<std::string> folders;
    for (TFolderEntry& entry : listFolder(node->path))
        if (entry.isFolder) folders.insert(std::move(entry.name));
    // The node is marked read before any rows change, so while the notices run canFetchMore
    // already reports false for it.
    node->read = true;
    auto& children = node->children;

    // Rows of folders that have gone; a hidden folder asked for by path stays while it is there.
    for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
        const TNode& child = *children[static_cast<size_t>(row)];
        if (folders.erase(child.name) > 0 || (child.name[0] == '.' && isFolder(child.path))) continue;
        beginRemoveRows(indexOf(node), row, row);
        children.erase(children.begin() + row);
        for (size_t i = static_cast<size_t>(row); i < children.size(); ++i) children[i]->row = static_cast<int>(i);
        endRemoveRows();
    }

    std::vector<std::unique_ptr<TNode>> added;
    for (const std::string& name : folders) added.push_back(makeNode(node, name));
    // An empty node takes all new folders in one sorted batch with a single notice; otherwise each
    // one is inserted at its sorted place.
    if (children.empty()) {
        if (added.empty()) return;
        std::sort(added.begin(), added.end(), [this](const auto& a, const auto& b) { return showsBefore(*a, *b); });
        beginInsertRows(indexOf(node), 0, static_cast<int>(added.size()) - 1);
        children = std::move(added);
        for (size_t i = 0; i < children.size(); ++i) children[i]->row = static_cast<int>(i);
        endInsertRows();
        return;
    }
    for (auto& child : added) insert(node, std::move(child));
}

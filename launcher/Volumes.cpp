/*
 * Lists the mounted file systems a player can browse. It drops kernel and runtime mounts, roots
 * that are unready or not folders, and repeated mount points, then always adds "/" and sorts it
 * first. volumeRootOf maps any path to its volume's root.
 */
#include "launcher/Volumes.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

bool underFolder(const QString& path, const QString& folder) {
    // The added '/' keeps "/process" from counting as under "/proc".
    return path == folder || path.startsWith(folder + '/');
}

bool isSystemMount(const QString& root) {
    for (const char* folder : {"/proc", "/sys", "/dev", "/snap"})
        if (underFolder(root, folder)) return true;
    return underFolder(root, "/run") && !underFolder(root, "/run/media");
}

}  // namespace

QList<TVolume> mountedVolumes() {
    QList<TVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        QString root = storage.rootPath();
        if (!storage.isValid() || !storage.isReady() || isSystemMount(root) || !QFileInfo(root).isDir()) continue;
        // A root listed twice keeps its first entry and that entry's label.
        if (std::any_of(volumes.begin(), volumes.end(), [&](const TVolume& v) { return v.rootPath == root; }))
            continue;
        volumes.append({root, storage.name()});
    }
    if (std::none_of(volumes.begin(), volumes.end(), [](const TVolume& v) { return v.rootPath == "/"; }))
        volumes.append({"/", QString()});
    std::sort(volumes.begin(), volumes.end(), [](const TVolume& a, const TVolume& b) {
        if ((a.rootPath == "/") != (b.rootPath == "/")) return a.rootPath == "/";
        return a.rootPath < b.rootPath;
    });
    return volumes;
}

QString volumeRootOf(const QString& path) {
    QStorageInfo storage(path);
    return storage.isValid() && !storage.rootPath().isEmpty() ? storage.rootPath() : QStringLiteral("/");
}

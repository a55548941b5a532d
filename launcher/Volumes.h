// The mounted volumes the drive selector offers: on Linux the stand-in for drive letters.
#pragma once

#include <QList>
#include <QString>

struct TVolume {
    QString rootPath;  // where it is mounted: "/", "/media/me/STICK", ...
    QString label;     // its name, when it has one
};

// Volumes a player may keep music on, the root volume first. System mounts (/proc, /sys, /dev,
// /run except removable media under /run/media, /snap) and mounts of single files are left out.
QList<TVolume> mountedVolumes();

// Root path of the volume that holds path; "/" when it can't be told.
QString volumeRootOf(const QString& path);

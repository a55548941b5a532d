// Reading a folder by the bytes of its names. Names on Linux are bytes; Qt's own folder classes
// read them as UTF-8, so a name that is not (a Latin-1 "café.ogg" from an old disk) comes out
// with replacement characters, names no file and can't be opened. The launcher lists folders
// itself and keeps each name's bytes beside the text it shows.
#pragma once

#include <QString>

#include <string>
#include <vector>

struct TFolderEntry {
    std::string name;  // the name's bytes
    bool isFolder;     // a folder, or a link to one
};

// The folders and regular files in folder (links followed, broken ones left out), without the
// hidden ones (a leading '.'), in no particular order. Empty when the folder can't be read.
std::vector<TFolderEntry> listFolder(const std::string& folder);

// The text shown for a name or path: its UTF-8, with U+FFFD where a byte is not.
inline QString displayText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// folder/name, without doubling the slash after "/".
inline std::string childPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

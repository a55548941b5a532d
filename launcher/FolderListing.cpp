/*
 * Lists a folder through opendir and readdir, so names stay raw bytes. Only folders and regular
 * files are kept, and a link or an entry of unknown type is checked with fstatat.
 */
#include "launcher/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

std::vector<TFolderEntry> listFolder(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    DIR* stream = opendir(folder.c_str());
    if (stream == nullptr) return entries;
    while (const dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;  // hidden, and "." and ".."
        bool isFolder = entry->d_type == DT_DIR, isFile = entry->d_type == DT_REG;
        // Some file systems give DT_UNKNOWN. fstatat with flags 0 follows a link, and when it
        // fails, as for a broken link, the entry is left out.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(stream), entry->d_name, &info, 0) == 0) {
                isFolder = S_ISDIR(info.st_mode);
                isFile = S_ISREG(info.st_mode);
            }
        }
        if (isFolder || isFile) entries.push_back({std::move(name), isFolder});
    }
    closedir(stream);
    return entries;
}

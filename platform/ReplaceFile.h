// A file written whole or not at all, the way Settings.ini, Songs.ini and the ghosts are: the
// new bytes go to a temporary file in the same folder, are flushed to disk and renamed over the
// old file, and the folder is flushed so that the rename lasts. A crash, a kill or a full disk
// leaves the old file or the new one, never a mix.
#pragma once

#include <string>

// An advisory lock (flock) on the folder of `file`, held while it lives. Two writers of files in
// one folder take turns under it, so a read, the change and the rename of one are never mixed
// with another's. The folder, not the file, carries the lock: the rename puts a new file in the
// old one's place, and a lock on the old one would stop nobody who opened the new one, while a
// lock file would be one more file beside the player's own. Not held (held() false) when the
// folder can't be opened for reading; the writes then still work, with temporary files of their
// own.
class PlatformFolderLock {
public:
    explicit PlatformFolderLock(const std::string& file);
    ~PlatformFolderLock();
    PlatformFolderLock(const PlatformFolderLock&) = delete;
    PlatformFolderLock& operator=(const PlatformFolderLock&) = delete;
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

// Makes `bytes` the whole contents of `file`, keeping the old file's permissions. Under the
// folder's lock the temporary file is `<file>.tmp`, and one that a killed writer left behind is
// replaced by the next write instead of piling up. False (errno tells why) when the file was not
// replaced; it is then as it was, and no temporary file is left.
bool platformReplaceFile(const std::string& file, const std::string& bytes);
// The same under a lock on the file's folder that the caller already holds (for a file read,
// changed and written back under one lock).
bool platformReplaceFile(const std::string& file, const std::string& bytes, const PlatformFolderLock& lock);

#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string folderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
}

bool replaceFile(const std::string& file, const std::string& data, bool locked) {
    struct stat old {};
    bool hadFile = stat(file.c_str(), &old) == 0;
    // Shared by every call in the process, so each unlocked attempt tries a fresh name.
    static unsigned serial = 0;
    std::string temporary;
    int fd = -1;
    if (locked) {
        temporary = file + ".tmp";
        unlink(temporary.c_str());  // a killed writer's, possibly with a mode that would stop us
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
    }
    // Without the lock (a folder that can't be opened for reading) others may be writing too.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = file + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is retried; any other open failure ends the write with open's errno.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = writeAll(fd, data);
    // The temporary file was created 0666 less the umask; this gives the new file the old one's
    // permission bits instead.
    if (ok && hadFile) ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = fsync(fd) == 0;
    // Saved before close, which can change errno, so the first failure is the one reported.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // On any failure the temporary file is unlinked, and errno is set back after unlink may have
    // changed it.
    if (!ok) {
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable; the file is complete either way.
    int dir = open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

PlatformFolderLock::PlatformFolderLock(const std::string& file) {
    const int error = errno;
    fd = open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        int result;
        do result = flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            close(fd);
            fd = -1;
        }
    }
    // Restored so that a failed open or flock leaves errno untouched for callers; the lock is then
    // simply not held.
    errno = error;
}

PlatformFolderLock::~PlatformFolderLock() {
    if (fd < 0) return;
    const int error = errno;
    close(fd);  // lets go of the lock
    errno = error;
}

bool platformReplaceFile(const std::string& file, const std::string& bytes) {
    PlatformFolderLock lock(file);
    return replaceFile(file, bytes, lock.held());
}

bool platformReplaceFile(const std::string& file, const std::string& bytes, const PlatformFolderLock& lock) {
    return replaceFile(file, bytes, lock.held());
}

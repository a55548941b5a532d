/*
 * Implements the three kinds of CByteSource: a file read with positional reads and a 64 KiB
 * read-ahead block, a caller's memory block, and a slice that forwards to another source it owns.
 * All of them share the base class's position and length. Seek moves the position, and each read
 * clamps to the length, so no read goes past the source's own end. The open functions check the
 * request and return null instead of a source that would fail later.
 */
#include "audio/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t CByteSource::seek(int64_t offset, int whence) {
    int64_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? length : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    // Rejects a sum that would overflow int64 or fall before the start. For example, SEEK_CUR with
    // offset -11 at position 10 returns -1 and leaves the position unchanged.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    // Seeking past the end is allowed, as on a file; reads there return 0.
    position = base + offset;
    return position;
}

namespace {

class CFileSource final : public CByteSource {
public:
    CFileSource(int descriptor, int64_t start, int64_t size) : fd(descriptor), start(start) { length = size; }
    ~CFileSource() override { ::close(fd); }

    // Decoders ask for a few hundred bytes at a time; a read-ahead block keeps that from being
    // a system call each.
    int64_t read(void* buffer, int64_t count) override {
        if (count <= 0 || position >= length) return 0;
        // After this clamp the loop never asks past the slice's end, so a 0 from pread can only
        // mean the file got shorter.
        if (count > length - position) count = length - position;
        auto* out = static_cast<char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            if (position >= blockStart && position < blockStart + blockLength) {
                int64_t take = std::min(count - done, blockStart + blockLength - position);
                std::memcpy(out + done, block + (position - blockStart), static_cast<size_t>(take));
                done += take;
                position += take;
                continue;
            }
            // A request of a whole block or more goes straight into the caller's buffer. A smaller
            // one refills the block at the current position, and the next pass copies from it. So
            // 300 bytes wanted at position 70000 load up to 64 KiB from there, and the next small
            // reads are served from memory.
            int64_t got = count - done >= kBlock ? readAt(out + done, count - done, position)
                                                 : fillBlock(position);
            // An error after some bytes were copied reports those bytes, and the following call
            // meets the error again.
            if (got < 0) return done > 0 ? done : -1;
            if (got == 0) break;  // the file shrank under us
            if (count - done >= kBlock) done += got, position += got;
        }
        return done;
    }

private:
    static constexpr int64_t kBlock = 64 * 1024;

    int64_t readAt(char* out, int64_t count, int64_t at) {
        for (;;) {
            // pread adds the slice's start and leaves the descriptor's own offset alone, so seek
            // only has to change position.
            ssize_t got = ::pread(fd, out, static_cast<size_t>(count), start + at);
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    int64_t fillBlock(int64_t at) {
        blockLength = 0;
        // blockLength is cleared first so that a failed fill leaves no stale block to copy from.
        int64_t got = readAt(block, std::min(kBlock, length - at), at);
        if (got > 0) blockStart = at, blockLength = got;
        return got;
    }

    int fd;
    int64_t start;
    char block[kBlock];
    int64_t blockStart = 0;
    int64_t blockLength = 0;
};

class CMemorySource final : public CByteSource {
public:
    CMemorySource(const unsigned char* data, int64_t size) : data(data) { length = size; }

    int64_t read(void* buffer, int64_t count) override {
        if (count <= 0 || position >= length) return 0;
        if (count > length - position) count = length - position;
        std::memcpy(buffer, data + position, static_cast<size_t>(count));
        position += count;
        return count;
    }

private:
    const unsigned char* data;
};

class CSliceSource final : public CByteSource {
public:
    CSliceSource(std::unique_ptr<CByteSource> whole, int64_t start, int64_t size) : whole(std::move(whole)), start(start) {
        length = size;
    }

    int64_t read(void* buffer, int64_t count) override {
        if (count <= 0 || position >= length) return 0;
        if (count > length - position) count = length - position;
        // The inner position is set from the slice's own on every read, so slice reads never
        // depend on where the inner source was left.
        if (whole->seek(start + position, SEEK_SET) != start + position) return -1;
        int64_t got = whole->read(buffer, count);
        if (got > 0) position += got;
        return got;
    }

private:
    std::unique_ptr<CByteSource> whole;
    int64_t start;
};

}  // namespace

std::unique_ptr<CByteSource> openFileSource(const char* path, uint64_t offset, uint64_t length) {
    if (path == nullptr || *path == '\0') return nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // A directory opens fine on Linux; only a regular file has bytes to decode.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    // Written as a subtraction so offset plus length cannot overflow. In a 1000-byte file, offset
    // 200 allows at most 800 bytes, and length 0 then means exactly those 800.
    if (offset > fileSize || length > fileSize - offset) {
        ::close(fd);
        return nullptr;
    }
    uint64_t size = length == 0 ? fileSize - offset : length;
    return std::make_unique<CFileSource>(fd, static_cast<int64_t>(offset), static_cast<int64_t>(size));
}

std::unique_ptr<CByteSource> openMemorySource(const void* data, uint64_t offset, uint64_t length) {
    // Unlike a file, length 0 is refused here: a memory block has no known end to read up to.
    if (data == nullptr || length == 0 || length > static_cast<uint64_t>(INT64_MAX) - offset) return nullptr;
    return std::make_unique<CMemorySource>(static_cast<const unsigned char*>(data) + offset,
                                           static_cast<int64_t>(length));
}

std::unique_ptr<CByteSource> openSliceSource(std::unique_ptr<CByteSource> source, int64_t offset, int64_t length) {
    // The bounds are checked by subtraction against the inner size, so offset plus length never
    // overflows.
    if (!source || offset < 0 || length < 0 || offset > source->size() || length > source->size() - offset) return nullptr;
    return std::make_unique<CSliceSource>(std::move(source), offset, length);
}

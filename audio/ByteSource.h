// Where a channel's encoded bytes come from: a file (or a slice of one) or a caller's memory
// block. Every decoder reads through this, so offset/length and memory sources work the same
// way for all formats and a path never has to survive a second open.
#pragma once

#include <cstdint>
#include <memory>

class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Bytes read into buffer (0 at the end), or -1 on a read error.
    virtual int64_t read(void* buffer, int64_t count) = 0;
    // New position, or -1 when the target lies outside the source.
    int64_t seek(int64_t offset, int whence);
    int64_t tell() const { return position; }
    int64_t size() const { return length; }

protected:
    int64_t position = 0;
    int64_t length = 0;
};

// A regular file from byte offset on, length bytes of it (0 = up to the end). Null when the
// path cannot be opened, is not a regular file, or the slice lies outside it.
std::unique_ptr<CByteSource> openFileSource(const char* path, uint64_t offset, uint64_t length);
// A memory block the caller keeps alive for as long as the channel lives.
std::unique_ptr<CByteSource> openMemorySource(const void* data, uint64_t offset, uint64_t length);
// Bytes offset to offset + length of another source, which it takes over. Null when the slice
// lies outside it.
std::unique_ptr<CByteSource> openSliceSource(std::unique_ptr<CByteSource> source, int64_t offset, int64_t length);

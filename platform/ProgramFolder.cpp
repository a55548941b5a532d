/*
 * Reads the /proc/self/exe link and keeps the path up to and including its last slash.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <string>
#include <vector>

std::string platformProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // A length equal to the buffer may mean the target was cut short, since readlink reports
        // no truncation.
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string file(buffer.data(), static_cast<size_t>(length));
            size_t slash = file.rfind('/');
            return slash == std::string::npos ? std::string{} : file.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);  // deeper than 4 KiB: try again with room to spare
    }
}

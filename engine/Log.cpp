#include "engine/Log.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/PlayerFiles.h"
#include "platform/ProgramFolder.h"

namespace {

// A log that keeps growing over months of rides helps nobody: past this size it starts afresh
// when it is opened.
constexpr off_t kLogRestartBytes = 1 << 20;

// Plain objects on purpose: they must still work while the library's statics are being
// destroyed at unload, when the last messages may arrive.
std::mutex logMutex;
FILE* logFile = nullptr;
bool logFileFailed = false;

const char* severityName(uint32_t severity, char* spare, size_t spareSize) {
    switch (severity) {
        case kLogDebug: return "debug";
        case kLogInfo: return "info";
        case kLogWarning: return "warning";
        case kLogError: return "error";
        default: std::snprintf(spare, spareSize, "severity-%u", severity); return spare;
    }
}

void openLogFile() {
    if (logFile != nullptr || logFileFailed) return;
    std::string path = logFilePath();
    if (path.empty()) {
        logFileFailed = true;
        std::fprintf(stderr, "engine: the program's folder is unknown, logging to stderr only\n");
        return;
    }
    struct stat info {};
    bool restart = stat(path.c_str(), &info) == 0 && info.st_size > kLogRestartBytes;
    logFile = std::fopen(path.c_str(), restart ? "w" : "a");
    if (logFile == nullptr) {
        logFileFailed = true;
        std::fprintf(stderr, "engine: can't write the log file %s, logging to stderr only\n", path.c_str());
    }
}

}  // namespace

std::string logFilePath() {
    std::string program = platformProgramFolder();
    if (program.empty()) return {};
    // Beside Settings.ini: the program's folder, or the user's configuration folder for an
    // installed copy, made here when the log is its first file.
    std::string folder = platformPlayerFolder(program);
    if (folder.empty()) return {};
    if (folder != program) {
        std::error_code ignored;  // a folder that can't be made leaves standard error alone
        std::filesystem::create_directories(folder, ignored);
    }
    return folder + kLogFileName;
}

void logWrite(uint32_t severity, const char* sourceFile, uint32_t line, const std::string& text) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    // One message, one line: a newline inside the text would make it look like two entries.
    std::string flat = text;
    for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';

    char spare[24];
    char head[160];
    std::snprintf(head, sizeof head, "%s.%03ld %s %s:%u ", stamp, now.tv_nsec / 1000000L,
                  severityName(severity, spare, sizeof spare),
                  sourceFile != nullptr && *sourceFile != '\0' ? sourceFile : "?", line);

    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "%s%s\n", head, flat.c_str());
    openLogFile();
    if (logFile != nullptr) {
        std::fprintf(logFile, "%s%s\n", head, flat.c_str());
        std::fflush(logFile);  // a crash later in the ride must not eat the lines before it
    }
}

void logFormat(uint32_t severity, const char* sourceFile, uint32_t line, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logWrite(severity, sourceFile, line, text);
}

void logClose() {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logFile != nullptr) std::fclose(logFile);
    logFile = nullptr;
    logFileFailed = false;
}

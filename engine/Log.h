// The engine's log: one line per message, to sonorail.log beside the program (an installed
// copy: in the user's configuration folder, beside Settings.ini) and to stderr.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kLogDebug = 0;
constexpr uint32_t kLogInfo = 1;
constexpr uint32_t kLogWarning = 2;
constexpr uint32_t kLogError = 3;

// Writes one line: local time, severity, source file:line, text. Safe from any thread.
void logWrite(uint32_t severity, const char* sourceFile, uint32_t line, const std::string& text);
// printf-style front for the engine's own messages.
void logFormat(uint32_t severity, const char* sourceFile, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Where the log file is (or would be); empty when the program folder is unknown.
std::string logFilePath();
// Closes the file; the next message opens it again. Called when the library goes away.
void logClose();

#define ENGINE_LOG(severity, ...) logFormat((severity), __FILE_NAME__, __LINE__, __VA_ARGS__)

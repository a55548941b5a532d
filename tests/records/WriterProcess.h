// The writer processes the kill tests start (tests/records/writer): a real process storing
// through the launcher's own code, so that a kill lands in the middle of a real write.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Starts program with the arguments; its stdout comes back through *output. -1 when it could
// not be started.
inline pid_t startWriterProcess(const char* program, const std::vector<std::string>& arguments, int* output) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    *output = pipeEnds[0];
    return pid;
}

// The exit status of a started writer, or 128 + the signal that ended it.
inline int exitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until a started writer has said it is writing (a byte on its output), lets it write
// delayMicros more, and kills it there; true when it had started writing.
inline bool killWhileWriting(pid_t pid, int output, int delayMicros) {
    pollfd ready{output, POLLIN, 0};
    char byte = 0;
    const bool started = poll(&ready, 1, 30000) == 1 && read(output, &byte, 1) == 1;
    usleep(static_cast<useconds_t>(delayMicros));
    ::kill(pid, SIGKILL);
    close(output);
    return started;
}

// Runs a check in a child process as an ordinary user, so that permission bits mean something
// even when the tests run as root (as they do in CI). The check must not use gtest assertions:
// it runs in the child and reports through its result.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// True when the check returned true in the child.
inline bool runUnprivileged(const std::function<bool()>& check) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

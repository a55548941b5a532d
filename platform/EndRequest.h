// A request to end the program, made by a signal: SIGTERM (a shutdown, `kill`), SIGINT (Ctrl+C on
// a terminal) or SIGHUP (a logout). Qt-free, so the ride can ask for it between its ticks and
// end as the player's quit would, while the launcher stores what was earned and exits.
#pragma once

// Catches the three signals from now on: each one marks the end as requested and writes a byte
// to wakeFd (-1: none), so a loop that waits on the other end wakes up. Installed before the
// engine starts SDL, which then leaves them alone (it only takes signals nobody handles). A
// second signal while the program is finishing does the same and nothing more. False (errno
// set) when a handler could not be installed; the ones before it stay.
bool platformCatchEndSignals(int wakeFd);

// Whether a signal asked the program to end. Safe to ask from any thread at any time.
bool platformEndRequested();

// What a caught signal does, callable outside one too (the tests).
void platformRequestEnd();
// Forgets a request, so a test can ride again in the same process.
void platformForgetEndRequest();

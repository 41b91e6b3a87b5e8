#pragma once
// Passes the signals sent to the top-level bootstrapper on to its running child (childProcessId).
// Without a child the signal is swallowed; a signal the child itself sent is not sent back.
#include <csignal>

// Installs forwardSignalToChild for the signal (SA_SIGINFO | SA_RESTART, empty mask). 0, or the
// errno of the failed sigaction.
[[nodiscard]] int installSignalForwarder(int signal);
// The handler; async-signal-safe (atomic loads and stores and kill, errno kept).
void forwardSignalToChild(int signal, siginfo_t* info, void* context);

// SIGTERM, SIGINT and SIGHUP: a child that dies of one of them forwarded to it ended as the user
// asked, not by a crash. (SIGUSR1 is a second start's call, never a request to end; SIGWINCH
// only tells of a resized terminal.)
[[nodiscard]] bool asksToEnd(int signal);

// The request to end (asksToEnd) last forwarded to a child, then cleared; 0 when none was since
// the last call. Other forwarded signals leave it as it is.
[[nodiscard]] int takeForwardedSignal();

// While set, a SIGUSR1 that reaches this process is ignored (the launcher-directory copy sets it
// while it updates, so a second start does not disturb the update). Async-signal-safe to read.
void setIgnoreForwardedUsr1(bool ignore);
[[nodiscard]] bool isIgnoringForwardedUsr1();

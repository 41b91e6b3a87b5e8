/*
 * Starts the server in the constructor and stops it in the destructor. The constructor finds the
 * program, writes a cookie file, spawns the server with a pipe and waits for the display number on
 * that pipe; only then does it set the environment. A failed step leaves its reason in problem_
 * and returns early, so running() stays false. Clients must connect after construction, when both
 * variables are set.
 */
#include "XvfbDisplay.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        // Empty PATH entries are skipped, so the current directory is not searched through them.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Writes a two-byte length, high byte first, then the bytes. The 18 characters of the protocol
// name are preceded by 0x00 0x12.
void putField(std::string& out, const std::string& field) {
    out.push_back(static_cast<char>(field.size() >> 8));
    out.push_back(static_cast<char>(field.size() & 0xff));
    out += field;
}

// One Xauthority entry of the wildcard family with no address and no display number: it
// matches whatever display the server picks.
bool writeCookieFile(const std::string& file, std::string& problem) {
    std::array<char, 16> cookie{};
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(cookie.data(), cookie.size())) {
        problem = "cannot read /dev/urandom";
        return false;
    }
    std::string entry = {'\xff', '\xff'};  // FamilyWild
    putField(entry, "");
    putField(entry, "");
    putField(entry, "MIT-MAGIC-COOKIE-1");
    putField(entry, std::string(cookie.data(), cookie.size()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << entry;
    if (!out.flush()) {
        problem = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        missing_ = true;
        problem_ = "Xvfb is not installed (package xvfb)";
        return;
    }
    const std::string auth = dir_ / "Xauthority";
    if (!writeCookieFile(auth, problem_)) return;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // dup2 clears close-on-exec only when the two descriptors differ. If the write end is already
    // 3, the child gets it as 4, so that it survives the exec.
    const int target = fds[1] == 3 ? 4 : 3;
    const std::string target_text = std::to_string(target);
    const std::string log = dir_ / "Xvfb.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {xvfb,  "-displayfd", target_text, "-auth",      auth,  "-nolisten",
                                     "tcp", "-screen",    "0",         "480x320x24", "-br", "-noreset"};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        problem_ = "cannot start " + xvfb + ": " + std::strerror(spawned);
        return;
    }
    pid_ = pid;

    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on to the newline, waiting up to 30 seconds
    // each time. The parent has closed its write end, so a server that exits early ends the loop
    // with a zero read. "12\n" gives the name ":12".
    while (number.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        // pid_ is already set here, so the destructor still stops this server.
        problem_ = "Xvfb did not report a display: " + testsupport::TempDir::read(log);
        return;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("XAUTHORITY", auth.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, and the server has ended before the temporary directory member is
    // destroyed. A signal only restarts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

#pragma once
// Reading the record file that the test core components append to (TUNDREL_CORE_RECORD).
// One line per event: the event name, then each argument after a tab, with backslash, tab, line
// feed and carriage return escaped as \\, \t, \n, \r; a null C string is recorded as "(null)".
#include <chrono>
#include <string>
#include <vector>

namespace coretest {

// One recorded event: fields[0] is the event ("RunLauncher", "Load", ...), then its arguments.
using Event = std::vector<std::string>;

// Every event of the file, oldest first, arguments unescaped; empty when the file is missing.
std::vector<Event> readRecord(const std::string& file);

// The events named `name`, oldest first.
std::vector<Event> eventsNamed(const std::vector<Event>& events, const std::string& name);

// The event names only, oldest first.
std::vector<std::string> eventNames(const std::vector<Event>& events);

// Waits until the file holds an event named `name` (checked at once and whenever the file's
// folder reports a change, through inotify); false when `timeout` passed first.
bool waitForEvent(const std::string& file, const std::string& name, std::chrono::milliseconds timeout);

}  // namespace coretest

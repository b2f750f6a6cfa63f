// The message box that a failed start of the real executable shows (SDL's, titled "Thornquill
// cannot start"), as a player meets it on the display: found in the X window tree and closed with
// Return. Its title is UTF-8, which xdotool's name search does not read; xwininfo lists it.
#ifndef THQ_TEST_SUPPORT_STARTFAILUREMESSAGE_H
#define THQ_TEST_SUPPORT_STARTFAILUREMESSAGE_H

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

const char* const START_FAILURE_TITLE = "Thornquill cannot start";

// No box will come: the game's log says SDL could not open it (no X core fonts, say), or its plain
// line on standard error is there, which the game writes only once the box is gone or never came
// (a start on a full disk, whose log cannot say why).
inline bool boxCannotOpen(const std::string& said) {
    if (said.find(std::string("The message box \"") + START_FAILURE_TITLE + "\" cannot open: ") != std::string::npos)
        return true;
    const std::string line = std::string(START_FAILURE_TITLE) + ": ";
    return said.compare(0, line.size(), line) == 0 || said.find("\n" + line) != std::string::npos;
}

// Closes the box once it shows; false when none showed within `seconds`, or at once when `log`
// (what the game said: its log and, where the caller has it, its standard error, read again on
// each look) shows that no box will come: the caller's failure message shows why, SDL's reason in
// the log where the log could be written. Only the window's id, checked to be hexadecimal,
// reaches the shell.
inline bool closeStartFailureMessage(int seconds, const std::function<std::string()>& log = nullptr) {
    // Each command gets a minute: a display that stopped answering would otherwise hold the test.
    auto shell = [](const std::string& command) {
        std::string out;
        if (FILE* p = popen(("timeout -k 5 60 " + command).c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        return out;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string title = std::string(" \"") + START_FAILURE_TITLE + "\":";
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream tree(shell("xwininfo -root -tree 2>/dev/null"));
        std::string line;
        while (std::getline(tree, line)) {
            const std::string::size_type at = line.find(title);
            const std::string::size_type id = line.find("0x");
            if (at == std::string::npos || id == std::string::npos || id > at) continue;
            const std::string window = line.substr(id, line.find(' ', id) - id);
            if (window.find_first_not_of("0123456789abcdefx") != std::string::npos) return false;
            shell("xdotool key --window " + window + " Return");
            return true;
        }
        if (log && boxCannotOpen(log())) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace testsupport

#endif

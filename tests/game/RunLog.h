// What the log of a normal run may hold: no Error or Fatal line, and no Warn line but the few
// below, each honest news about the sample content with its reason. Anything else is a false
// alarm that a maintainer would have to look up, or a fault.
#ifndef THQ_TESTS_GAME_RUNLOG_H
#define THQ_TESTS_GAME_RUNLOG_H

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace gametest {

struct AllowedWarning {
    const char* text;   // the Warn line's message, or its start
    const char* reason; // why the line is honest and stays
};

const AllowedWarning ALLOWED_WARNINGS[] = {
    {"scene rendering took ",
     "the tests draw with the software rasteriser on a machine shared with other tests: a frame of the field over "
     "50 ms is the machine's news, not the game's"},
};

// Whether the line names its source file with a backslash ("panels\Menu.cpp"): a logger given a
// path of another platform's form, which no one can open as written here. The source file is the
// field after the logger's name, a path without blanks.
inline bool namesSourceWithBackslash(const std::string& line) {
    const std::string::size_type logger = line.find(": ");
    if (logger == std::string::npos) return false;
    const std::string::size_type source = line.find(": ", logger + 2);
    if (source == std::string::npos) return false;
    const std::string::size_type end = line.find(": ", source + 2);
    if (end == std::string::npos) return false;
    const std::string field = line.substr(source + 2, end - source - 2);
    return field.find('\\') != std::string::npos && field.find(' ') == std::string::npos;
}

// The Error, Fatal and unexplained Warn lines of a log, in order, and the lines whose source file
// is written with a backslash; empty for an honest log. A log line starts with its time
// ("MM/DD/YY HH:MM:SS.mmm: "), then the logger, the source file where there is one, and the level
// before the message; lines that go on a message (Ice's, stack traces) start otherwise: they are
// kept with the alarm they go on, so that a failure shows the exception and not only its heading.
inline std::vector<std::string> falseAlarms(const std::string& log) {
    std::vector<std::string> alarms;
    std::istringstream lines(log);
    std::string line;
    bool continuing = false;
    while (std::getline(lines, line)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
            if (continuing && !line.empty()) alarms.back() += "\n" + line;
            continue;
        }
        continuing = false;
        if (namesSourceWithBackslash(line)) {
            alarms.push_back(line);
            continuing = true;
            continue;
        }
        std::string::size_type at = std::string::npos;
        std::string level;
        for (const char* tag : {": Error: ", ": Fatal: ", ": Warn: "}) {
            const std::string::size_type found = line.find(tag);
            if (found < at) {
                at = found;
                level = tag;
            }
        }
        if (at == std::string::npos) continue;
        if (level == ": Warn: ") {
            const std::string message = line.substr(at + level.size());
            bool allowed = false;
            for (const AllowedWarning& warning : ALLOWED_WARNINGS)
                allowed = allowed || message.compare(0, std::string(warning.text).size(), warning.text) == 0;
            if (allowed) continue;
        }
        alarms.push_back(line);
        continuing = true;
    }
    return alarms;
}

} // namespace gametest

#endif

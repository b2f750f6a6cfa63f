// A scripted player of the real executable: it starts `thornquill` in a run tree of its own (a
// folder whose "resources" is the build's), or through scripts/play, which execs it under the same
// process id in the build's run tree, with a per-user folder of its own holding windowed 1024x768
// settings, vsync 0, a free port for local play ("localPort=0") and the control listing's file;
// sound goes to
// OpenAL's null driver. It plays with real X input (xdotool: pointer moves, clicks and keys into
// the client's window), each input followed by two of the window's frames, so that what is read
// next shows the input's effect however slowly the machine runs the frames; it finds controls by
// their name paths and texts in the listing, and takes
// screenshots with the window's own F12 writer once the screen has settled: the listing says so
// ("#settled\t1": no slide, fade or page turn running), or it has not changed for a while. The
// listing the window writes with each screenshot ("<listing>.screenshot") tells what the picture
// shows, so that a screen that shows only briefly is known to be caught or missed.
//
// Screens are compared with tests/game/screens/<name>.png, each from the player's own copy, and
// kept for people in <build>/game-screens/<name>.png; with THQ_RENEW_SCREENS=1 (tests/game/renew)
// the reference is replaced instead.
#ifndef THQ_TESTS_GAME_GAMEPLAYER_H
#define THQ_TESTS_GAME_GAMEPLAYER_H

#include "ScreenCompare.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace gametest {

struct Control {
    std::string path, text;
    int x = 0, y = 0, w = 0, h = 0;
    std::string flags;
};

struct Entity {
    std::string id, name;
    int x = 0, y = 0;
    // A character's hero (its definition, "character.knight.01"); empty for other entities.
    std::string hero;
};

class GamePlayer {
public:
    typedef std::chrono::steady_clock clock;

    // Over the folder `home` (the per-user folder lives under it); a second player over the same
    // folder finds the first one's progress.
    // `settings` adds lines to the per-user settings.
    explicit GamePlayer(const std::string& home, const std::string& settings = std::string())
        : home(home), runDirectory(ownTree.path()) {
        const std::string resources = std::string(THQ_EXECUTABLE_DIR) + "/resources";
        if (symlink(resources.c_str(), ownTree.file("resources").c_str()) != 0)
            ADD_FAILURE() << "cannot link " << resources << " into " << ownTree.path() << ": " << std::strerror(errno);
        mkdir(home.c_str(), 0700);
        mkdir((home + "/Brindlemoor").c_str(), 0700);
        mkdir(folder().c_str(), 0700);
        writeSettings(settings);
    }
    void writeSettings(const std::string& extra) {
        std::ofstream settings(folder() + "/tqv.properties", std::ios::app);
        settings << extra;
        if (wroteDefaults) return;
        wroteDefaults = true;
        settings << "screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\nvsync=0\n"
                 << "Test.ControlListing=" << listingPath() << "\n"
                 // Local play on a port the system picks free, so that a game played on this
                 // machine, or another run's, never holds it.
                 << "localPort=0\n"
                 // The server's own time for a login, read from the log.
                 << "log4j.logger.com.corvane.server.session.SessionI=INFO\n";
    }
    // Where the program runs (its "resources" folder, where F12 writes) in place of the player's
    // own tree: a tree the test made, still the player's alone.
    void setRunDirectory(const std::string& directory) { runDirectory = directory; }
    // NAME=value added to the program's environment.
    void addEnvironment(const std::string& entry) { extraEnvironment.push_back(entry); }
    // The X display of the program and of the input sent to it (":N"); the harness's own by
    // default.
    void setDisplay(const std::string& name) {
        display = name;
        addEnvironment("DISPLAY=" + name);
    }
    ~GamePlayer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string folder() const { return home + "/Brindlemoor/Thornquill"; }
    std::string listingPath() const { return home + "/controls.txt"; }
    std::string log() const { return readFile(folder() + "/tqv.log"); }

    // The executable itself, or `script` (scripts/play) with BUILD_DIR set to the build.
    void start(const std::string& script = std::string()) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("LOCALAPPDATA=", 0) == 0 || entry.rfind("APPDATA=", 0) == 0 ||
                (!display.empty() && entry.rfind("DISPLAY=", 0) == 0) ||
                entry.rfind("ALSOFT_DRIVERS=", 0) == 0 || entry.rfind("BUILD_DIR=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("LOCALAPPDATA=" + home);
        env.push_back("ALSOFT_DRIVERS=null");
        env.push_back(std::string("BUILD_DIR=") + THQ_BUILD_DIR);
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);

        const std::string program = script.empty() ? std::string(THQ_EXECUTABLE) : script;
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, runDirectory.c_str());
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        startedPid = pid;
        ASSERT_EQ(0, spawned);
    }

    // The window, once the process shows one (scripts/play may first check the build). When none
    // shows within `seconds`, or the process ends first, the answer says what the display and the
    // process knew then (windowReport), so that a search that fails once in many runs explains
    // itself.
    ::testing::AssertionResult findWindow(int seconds) {
        const auto began = clock::now();
        const auto deadline = began + std::chrono::seconds(seconds);
        for (;;) {
            // The shown one: the toolkit may make windows of its own that never show.
            // A search takes milliseconds: one that hangs is given up and made again.
            const std::string out =
                run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null", 10);
            if (!out.empty()) {
                window = out.substr(0, out.find('\n'));
                run("xdotool windowfocus --sync " + window + " 2>/dev/null");
                return ::testing::AssertionSuccess();
            }
            if (exited() || clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const auto searched = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - began);
        return ::testing::AssertionFailure() << "no window of the game shown after " << searched.count()
                                             << " ms of search (" << seconds << " s allowed)\n"
                                             << windowReport();
    }

    // What the display and the process knew: whether the process still ran, every window that
    // carries its process id (shown or not: name, class, geometry, map state; the display's whole
    // tree when none does, with what the display answered), and where its threads stood, with the
    // main thread's stack.
    std::string windowReport() {
        std::ostringstream report;
        if (exited())
            report << "the process " << startedPid << " had ended: " << endedHow() << "\n";
        else
            report << "the process " << startedPid << " still ran\n";
        std::vector<std::string> ids;
        std::string said;
        // A window that goes while xdotool walks the tree ends its search with BadWindow.
        for (int attempt = 0; attempt < 3 && ids.empty(); ++attempt) {
            said.clear();
            std::istringstream lines(run("xdotool search --pid " + std::to_string(startedPid) + " 2>&1", 10));
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    ids.push_back(line);
                else
                    said += "  " + line + "\n";
            }
        }
        report << "windows of the process: " << ids.size() << "\n";
        for (const std::string& id : ids) report << "  " << describeWindow(id) << "\n";
        if (ids.empty()) {
            report << said << "the display's windows (xwininfo -root -tree):\n";
            std::istringstream tree(run("xwininfo -root -tree 2>&1", 10));
            int shown = 0;
            for (std::string line; std::getline(tree, line) && shown < 60;)
                if (!line.empty()) {
                    report << "  " << line << "\n";
                    ++shown;
                }
        }
        if (pid > 0) report << threadReport(pid);
        return report.str();
    }

    // What the player had before it when a step failed: whether the process still ran, the last
    // input sent, the listing as the window last wrote it (each control with its text and
    // rectangle, in drawing order, so that what lies over what shows) and the end of the game's
    // log. A step that fails once in many runs explains itself by it.
    std::string screenReport(int logLines = 40) {
        std::ostringstream report;
        if (exited()) report << "the process " << startedPid << " had ended: " << endedHow() << "\n";
        if (!lastInput.empty())
            report << "the last input, "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - lastInputAt).count()
                   << " ms before this report: " << lastInput << "\n";
        const std::string now = readFile(listingPath());
        // What the input met can be gone by the time the step gives up.
        if (!lastInput.empty() && afterLastInput != now) {
            report << "the screen listed two frames after the last input (in drawing order, the last on top):\n";
            describeListing(afterLastInput, report);
            report << "and at the end:\n";
        } else {
            report << "the screen listed (in drawing order, the last on top):\n";
        }
        describeListing(now, report);
        std::deque<std::string> tail;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) {
            tail.push_back(line);
            if (tail.size() > static_cast<size_t>(logLines)) tail.pop_front();
        }
        report << "the game's log, its last " << tail.size() << " lines:\n";
        for (const std::string& line : tail) report << "  " << line << "\n";
        return report.str();
    }

    std::vector<Control> controls() const {
        std::vector<Control> all;
        std::istringstream in(readFile(listingPath()));
        std::string line;
        while (std::getline(in, line)) {
            Control c;
            if (parseLine(line, c)) all.push_back(c);
        }
        return all;
    }

    // A control's line of the listing (the state and entity lines start with '#').
    static bool parseLine(const std::string& line, Control& c) {
        if (line.empty() || line[0] == '#') return false;
        std::vector<std::string> f;
        std::string::size_type at = 0;
        for (;;) {
            const std::string::size_type tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() != 7) return false;
        c.path = f[0];
        c.text = f[1];
        c.x = std::atoi(f[2].c_str());
        c.y = std::atoi(f[3].c_str());
        c.w = std::atoi(f[4].c_str());
        c.h = std::atoi(f[5].c_str());
        c.flags = f[6];
        return true;
    }

    // A visible control whose path ends with `path` (and whose text is `text`, when given),
    // once the listing has not changed for `settle` ms; a failure after `seconds` that says what
    // the screen listed (screenReport).
    ::testing::AssertionResult waitFor(const std::string& path, const std::string& text, int seconds,
                                       Control* found = nullptr, int settle = 700) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        std::string last;
        auto stableSince = clock::now();
        while (clock::now() < deadline) {
            const std::string now = readFile(listingPath());
            if (now != last) {
                last = now;
                stableSince = clock::now();
            } else if (clock::now() - stableSince >= std::chrono::milliseconds(settle)) {
                for (const Control& c : controls()) {
                    if (!endsWith(c.path, path) || (!text.empty() && c.text != text)) continue;
                    if (found) *found = c;
                    return ::testing::AssertionSuccess();
                }
            }
            if (exited()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "no " << described(path, text) << " on a listing that stood still for "
                                             << settle << " ms within " << seconds << " s\n"
                                             << screenReport();
    }

    // Whether the listing says the screen is at rest.
    bool settled() const { return readFile(listingPath()).compare(0, 10, "#settled\t1") == 0; }
    // A control of that text, or of that name path, in a listing.
    static bool shows(const std::string& listing, const std::string& textOrPath) {
        return listing.find("\t" + textOrPath + "\t") != std::string::npos ||
               listing.find("\n" + textOrPath + "\t") != std::string::npos;
    }

    // A visible control as waitFor finds it, on a screen the listing calls settled; polled often,
    // for screens that show only briefly. A failure after `seconds`, with what the screen listed.
    ::testing::AssertionResult waitForSettled(const std::string& path, const std::string& text, int seconds,
                                              Control* found = nullptr) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        while (clock::now() < deadline) {
            if (settled()) {
                for (const Control& c : controls()) {
                    if (!endsWith(c.path, path) || (!text.empty() && c.text != text)) continue;
                    if (found) *found = c;
                    return ::testing::AssertionSuccess();
                }
            }
            if (exited()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ::testing::AssertionFailure() << "no " << described(path, text) << " on a settled screen within "
                                             << seconds << " s\n"
                                             << screenReport();
    }

    // A visible control as waitForSettled finds it, on a screen that is still settled two of the
    // window's frames later, both begun after it was seen settled: the first frame of a change may
    // list the new screen before its fade has started. A failure after `seconds`, with what the
    // screen listed.
    ::testing::AssertionResult waitForSettledScreen(const std::string& path, const std::string& text, int seconds,
                                                    Control* found = nullptr) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - clock::now()).count();
            if (left <= 0) break;
            const ::testing::AssertionResult seen = waitForSettled(path, text, static_cast<int>(left), found);
            if (!seen) return seen;
            if (!requestEntities(60) || !requestEntities(60))
                return ::testing::AssertionFailure() << "the window answered no request for a minute after "
                                                     << described(path, text) << " showed settled\n"
                                                     << screenReport();
            if (!settled()) continue;
            for (const Control& c : controls()) {
                if (!endsWith(c.path, path) || (!text.empty() && c.text != text)) continue;
                if (found) *found = c;
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "no " << described(path, text)
                                             << " on a screen still settled two frames later within " << seconds
                                             << " s\n"
                                             << screenReport();
    }

    // F12 pictures (kept as <build>/game-screens/<name>.png) until two in a row agree within
    // `area`, what the listing flags and `moving` masked, far more closely than a picture must
    // agree with its reference: what moved there (an effect's sparks) has come to rest. False after
    // `seconds`.
    bool waitForStillPicture(const std::string& name, const ScreenRect& area, const std::vector<ScreenRect>& moving,
                             int seconds) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        ScreenImage previous;
        while (clock::now() < deadline) {
            ScreenImage image;
            std::vector<Control> shown;
            if (!capture(name, image, shown)) return false;
            if (previous.width == image.width && previous.height == image.height) {
                // The area alone is compared: the rest of the picture is masked.
                std::vector<ScreenRect> masks = moving;
                masks.push_back(ScreenRect{0, 0, image.width, area.y});
                masks.push_back(ScreenRect{0, area.y + area.h, image.width, image.height});
                masks.push_back(ScreenRect{0, 0, area.x, image.height});
                masks.push_back(ScreenRect{area.x + area.w, 0, image.width, image.height});
                for (const Control& c : shown)
                    if (c.flags != "-") masks.push_back(ScreenRect{c.x, c.y, c.w, c.h});
                // Sparks dying down still change a tenth of a per cent of the pixels about the hero
                // or more; the hero at rest, a hundredth of that.
                const ScreenDifference d = compareScreens(image, previous, masks);
                if (d.meanChannel <= 0.05 && d.fractionOff <= 0.0005) return true;
            }
            previous = std::move(image);
        }
        return false;
    }

    // Milliseconds until a visible control shows (no settling asked); -1 after `seconds`.
    long millisecondsUntil(const std::string& path, const std::string& text, int seconds,
                           clock::time_point since) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        while (clock::now() < deadline) {
            for (const Control& c : controls())
                if (endsWith(c.path, path) && (text.empty() || c.text == text))
                    return static_cast<long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - since).count());
            if (exited()) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    // Waits until no visible control's path ends with `path`; a failure after `seconds` that says
    // what the screen listed, and the last input, which was to make it go.
    ::testing::AssertionResult waitForGone(const std::string& path, int seconds) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        while (clock::now() < deadline) {
            bool shown = false;
            for (const Control& c : controls()) shown = shown || endsWith(c.path, path);
            if (!shown) return ::testing::AssertionSuccess();
            if (exited()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << described(path, "") << " still listed after " << seconds << " s\n"
                                             << screenReport();
    }

    // Raised first: another player's window may lie over this one, and the pointer clicks
    // whatever is on top.
    void click(const Control& c) {
        const std::string x = std::to_string(c.x + c.w / 2), y = std::to_string(c.y + c.h / 2);
        // The pointer moves onto the control (from a pixel beside it, should it stand there
        // already), so that the window sees it arrive before the click.
        input("xdotool windowraise " + window + " mousemove --window " + window + " " +
                  std::to_string(c.x + c.w / 2 + 1) + " " + y + " sleep 0.05 mousemove --window " + window + " " + x +
                  " " + y + " sleep 0.05 click 1",
              "a click at " + x + "," + y + " on " + c.path + " \"" + c.text + "\" (" + std::to_string(c.x) + "," +
                  std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + ")");
    }
    // Finds and clicks; a failure, with what the screen listed, when the control did not show.
    ::testing::AssertionResult click(const std::string& path, const std::string& text, int seconds = 30) {
        Control c;
        const ::testing::AssertionResult found = waitFor(path, text, seconds, &c);
        if (!found) return found;
        click(c);
        return ::testing::AssertionSuccess();
    }
    // The pointer brought onto a window pixel (from the pixel beside it, so that the window sees
    // it arrive) and left there, as a player points at something.
    void hover(int x, int y) {
        input("xdotool windowraise " + window + " mousemove --window " + window + " " + std::to_string(x + 1) + " " +
              std::to_string(y) + " sleep 0.05 mousemove --window " + window + " " + std::to_string(x) + " " +
              std::to_string(y));
    }
    void hover(const Control& c) { hover(c.x + c.w / 2, c.y + c.h / 2); }
    void key(const std::string& name) { input("xdotool key --window " + window + " " + name); }
    // The window given another size from outside, as a window manager or a player gives it.
    void resizeWindow(int w, int h) {
        input("xdotool windowsize " + window + " " + std::to_string(w) + " " + std::to_string(h));
    }
    // Types letters, digits and spaces into the window (nothing else reaches the shell).
    void type(const std::string& text) {
        for (char c : text)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') {
                ADD_FAILURE() << "cannot type " << text;
                return;
            }
        input("xdotool type --window " + window + " --delay 30 '" + text + "'");
    }
    // Asks the window for fresh entity positions ("<listing>.request") and waits until it has
    // answered by removing the request, which it does once the answer's listing is written; false
    // after `seconds`.
    bool requestEntities(int seconds) {
        const std::string request = listingPath() + ".request";
        { std::ofstream(request.c_str()); }
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        while (clock::now() < deadline) {
            if (access(request.c_str(), F_OK) != 0) return true;
            if (exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The level scene's entities in the listing as last written ("#entity" lines).
    std::vector<Entity> entities() const {
        std::vector<Entity> all;
        std::istringstream in(readFile(listingPath()));
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, 8, "#entity\t") != 0) continue;
            std::istringstream fields(line.substr(8));
            Entity e;
            std::getline(fields, e.id, '\t');
            std::getline(fields, e.name, '\t');
            fields >> e.x >> e.y;
            if (!fields) continue;
            std::string hero;
            if (std::getline(fields >> std::ws, hero)) e.hero = hero;
            all.push_back(e);
        }
        return all;
    }
    // A key held down for `milliseconds`, and for two of the window's frames at least (a letter or
    // a key name, as `key` takes it).
    void hold(const std::string& name, int milliseconds) {
        const clock::time_point until = clock::now() + std::chrono::milliseconds(milliseconds);
        input("xdotool keydown --window " + window + " " + name);
        std::this_thread::sleep_until(until);
        input("xdotool keyup --window " + window + " " + name);
    }
    // The primary button pressed at a window pixel and held for a tenth of a second, and for two
    // of the window's frames at least, as a player holds it, so that the frames in between see it
    // down (a game action reads the button's state, where a menu button takes the click).
    void press(int x, int y) {
        input("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " sleep 0.05 mousedown 1");
        const clock::time_point until = clock::now() + std::chrono::milliseconds(100);
        std::this_thread::sleep_until(until);
        input("xdotool mouseup 1");
    }

    // A quick click at a window pixel, as a person's quick click comes on a slow machine: xdotool's
    // click sends the button's press and release at once, so that the window reads both within
    // one of its frames.
    void quickClick(int x, int y) {
        input("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " sleep 0.05 click 1");
    }

    // F12 into the window; the picture it writes (picture(name), kept for people as
    // <build>/game-screens/<name>.png) is compared with its reference, masking what the listing
    // flags. With `mustShow`, a picture whose own listing is not settled or lacks a control of
    // that text or path missed a screen: it is neither compared nor kept, and the answer is false.
    // `moving` adds masks (window pixels) for parts that the listing cannot flag, such as the
    // level's timers.
    bool screenshot(const std::string& name, const std::string& mustShow = std::string(),
                    const std::vector<ScreenRect>& moving = std::vector<ScreenRect>()) {
        std::string taken, listing;
        if (!take(name, taken, listing)) return true;
        if (!mustShow.empty() && (listing.compare(0, 10, "#settled\t1") != 0 || !shows(listing, mustShow))) {
            std::remove(taken.c_str());
            return false;
        }
        const std::string kept = keep(name, taken);
        std::vector<Control> shown;
        {
            std::istringstream in(listing);
            std::string line;
            while (std::getline(in, line)) {
                Control c;
                if (parseLine(line, c)) shown.push_back(c);
            }
        }

        const std::string reference = std::string(THQ_SCREEN_REFERENCES) + "/" + name + ".png";
        std::vector<ScreenRect> masks = moving;
        for (const Control& c : shown)
            if (c.flags != "-") masks.push_back(ScreenRect{c.x, c.y, c.w, c.h});
        const char* renew = std::getenv("THQ_RENEW_SCREENS");
        if (renew && std::string(renew) == "1") {
            // What the new picture changes, said before it replaces the old one.
            ScreenImage got, old;
            if (!readScreen(reference, old)) {
                std::cout << "screen " << name << ": new" << std::endl;
            } else if (readScreen(taken, got)) {
                const ScreenDifference d = compareScreens(got, old, masks);
                std::cout << "screen " << name << ": mean channel difference " << d.meanChannel << ", "
                          << d.fractionOff * 100 << " % of pixels off by more than 24"
                          << (d.sameSize ? "" : " (size changed)") << std::endl;
            }
            std::ifstream in(taken, std::ios::binary);
            std::ofstream out(reference, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
            return true;
        }
        ScreenImage got, want;
        if (!readScreen(taken, got)) {
            ADD_FAILURE() << "unreadable " << kept;
            return true;
        }
        if (!readScreen(reference, want)) {
            ADD_FAILURE() << "no reference " << reference << " (tests/game/renew makes it)";
            return true;
        }
        const ScreenDifference d = compareScreens(got, want, masks);
        EXPECT_TRUE(d.matches()) << name << ": mean channel difference " << d.meanChannel << ", "
                                 << d.fractionOff * 100 << " % of pixels off by more than 24 (" << kept << " against "
                                 << reference << ")";
        return true;
    }

    // F12 into the window without a reference to compare with: the picture (also picture(name),
    // and kept for people as <build>/game-screens/<name>.png) and the listing of what it shows;
    // false when none came.
    bool capture(const std::string& name, ScreenImage& image, std::vector<Control>& shown) {
        std::string taken, listing;
        if (!take(name, taken, listing) || !readScreen(taken, image)) return false;
        keep(name, taken);
        shown.clear();
        std::istringstream in(listing);
        std::string line;
        while (std::getline(in, line)) {
            Control c;
            if (parseLine(line, c)) shown.push_back(c);
        }
        return true;
    }

    // The picture taken as `name`, in this player's own folder while the player lasts: the same
    // test run twice at once from one build keeps its pictures under the same names in
    // <build>/game-screens, where whichever came last is seen.
    std::string picture(const std::string& name) const { return ownTree.file(name + ".png"); }

    // The program's process id while it runs (scripts/play execs it under the same id); -1 once
    // it has exited.
    pid_t processId() const { return pid; }

    bool exited() {
        if (pid <= 0) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            waitStatus = status;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return false;
    }
    // The exit code once the process ended within `seconds`; -1 otherwise.
    int waitForExit(int seconds) {
        const auto deadline = clock::now() + std::chrono::seconds(seconds);
        while (clock::now() < deadline) {
            if (exited()) return exitCode;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    // Whole path components only; an empty tail matches every path.
    static bool endsWith(const std::string& s, const std::string& tail) {
        if (tail.empty()) return true;
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0 &&
               (s.size() == tail.size() || s[s.size() - tail.size() - 1] == '/');
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    // A listing's lines as the reports show them: a control's text quoted, its rectangle as
    // x,y wxh.
    static void describeListing(const std::string& listing, std::ostream& report) {
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            Control c;
            if (parseLine(line, c))
                report << "  " << c.path << " \"" << c.text << "\" at " << c.x << "," << c.y << " " << c.w << "x" << c.h
                       << (c.flags == "-" ? std::string() : " " + c.flags) << "\n";
            else if (!line.empty())
                report << "  " << line << "\n";
        }
    }

    // A control as the failures name it.
    static std::string described(const std::string& path, const std::string& text) {
        std::string said = path.empty() ? std::string("control") : path;
        if (!text.empty()) said += " \"" + text + "\"";
        return said;
    }

    // F12, and the picture moved to picture(name) (`taken`) with the listing the window wrote for
    // it; false (a failure added) when no picture came.
    bool take(const std::string& name, std::string& taken, std::string& listing) {
        const std::vector<std::string> before = screenshotsInRunTree();
        std::remove((listingPath() + ".screenshot").c_str());
        key("F12");
        // The window writes the picture under another name and renames it once whole, so the
        // picture's name is the sign that it is there to read. A loaded machine may take a while
        // to run the frame that takes it.
        std::string made;
        const auto deadline = clock::now() + std::chrono::seconds(60);
        while (made.empty() && clock::now() < deadline && !exited()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& file : screenshotsInRunTree())
                if (std::find(before.begin(), before.end(), file) == before.end()) made = file;
        }
        if (made.empty()) {
            ADD_FAILURE() << "no screenshot for " << name;
            return false;
        }
        taken = picture(name);
        if (std::rename((runDirectory + "/" + made).c_str(), taken.c_str()) != 0) {
            ADD_FAILURE() << "cannot move " << made << " to " << taken << ": " << std::strerror(errno);
            return false;
        }
        // What the picture shows, as the window listed it at that moment.
        listing = readFile(listingPath() + ".screenshot");
        return true;
    }

    // X input to the window (`command` for xdotool), then two of the window's frames, each one
    // answering a request (see requestEntities): the second one began after the input was sent,
    // so it has read it, and the listing shows what it changed. On a loaded machine a frame may
    // take longer than any fixed pause, and a listing read before it would still show the screen
    // from before the input.
    void input(const std::string& command, const std::string& description = std::string()) {
        lastInput = description.empty() ? command : description;
        lastInputAt = clock::now();
        run(command);
        for (int frame = 0; frame < 2; ++frame)
            if (!requestEntities(60)) {
                if (!exited()) ADD_FAILURE() << "the window ran no frame for a minute after: " << command;
                return;
            }
        afterLastInput = readFile(listingPath());
    }

    std::string endedHow() const {
        if (WIFEXITED(waitStatus)) return "exit code " + std::to_string(WEXITSTATUS(waitStatus));
        if (WIFSIGNALED(waitStatus)) return "signal " + std::to_string(WTERMSIG(waitStatus));
        return "status " + std::to_string(waitStatus);
    }

    // One line for a window (`id` in digits, as xdotool prints it): its name, WM_CLASS, size and
    // place, and map state, as xwininfo and xprop read them.
    std::string describeWindow(const std::string& id) const {
        std::string name, x, y, w, h, state;
        std::istringstream info(run("xwininfo -id " + id + " 2>&1", 10));
        for (std::string line; std::getline(info, line);) {
            const std::string::size_type colon = line.find(": ");
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon);
            key.erase(0, key.find_first_not_of(' '));
            const std::string value = line.substr(colon + 2);
            if (key == "xwininfo" && value.rfind("Window id: ", 0) == 0) name = value.substr(11);
            else if (key == "xwininfo") name = value; // its error, such as a window gone meanwhile
            else if (key == "Absolute upper-left X") x = value;
            else if (key == "Absolute upper-left Y") y = value;
            else if (key == "Width") w = value;
            else if (key == "Height") h = value;
            else if (key == "Map State") state = value;
        }
        std::string windowClass = run("xprop -id " + id + " WM_CLASS 2>&1", 10);
        while (!windowClass.empty() && windowClass.back() == '\n') windowClass.pop_back();
        return name + ", " + windowClass + ", " + w + "x" + h + " at " + x + "," + y + ", " + state;
    }

    // Each thread of the process `id` (name, state, the kernel function it waits in), then the
    // main thread's stack as gdb reads it.
    std::string threadReport(pid_t id) const {
        std::ostringstream report;
        const std::string task = "/proc/" + std::to_string(id) + "/task";
        std::vector<std::string> threads;
        if (DIR* d = opendir(task.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') threads.push_back(e->d_name);
            closedir(d);
        }
        std::sort(threads.begin(), threads.end(), [](const std::string& a, const std::string& b) {
            return std::atol(a.c_str()) < std::atol(b.c_str());
        });
        report << "threads: " << threads.size() << "\n";
        for (const std::string& thread : threads) {
            const std::string at = task + "/" + thread;
            std::string name = readFile(at + "/comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            // The state follows the name, which is in parentheses and may hold spaces.
            const std::string stat = readFile(at + "/stat");
            const std::string::size_type close = stat.rfind(')');
            const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
            report << "  " << thread << " " << name << " " << state << " " << readFile(at + "/wchan") << "\n";
        }
        report << "the main thread's stack (gdb):\n";
        std::istringstream trace(
            run("gdb -batch -nx -q -p " + std::to_string(id) + " -ex 'thread apply 1 bt 40' 2>&1", 120));
        std::string all;
        bool any = false;
        for (std::string line; std::getline(trace, line);) {
            all += "  " + line + "\n";
            if (line.rfind("#", 0) == 0 || line.rfind("Thread 1 ", 0) == 0) {
                report << "  " << line << "\n";
                any = true;
            }
        }
        // No stack: gdb's own words say why (no permission to attach, no gdb).
        if (!any) report << all;
        return report.str();
    }

    // Only fixed words and numbers reach the shell, never text read from the game. Each command
    // gets `seconds`: an xdotool that waits for a window state that never comes ("--sync") would
    // otherwise hold the test for good.
    std::string run(const std::string& command, int seconds = 60) const {
        std::string out;
        const std::string bounded = "timeout -k 5 " + std::to_string(seconds) + " " + command;
        const std::string full = display.empty() ? bounded : "DISPLAY=" + display + " " + bounded;
        if (FILE* p = popen(full.c_str(), "r")) {
            char buffer[256];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }
    // A copy of the picture for people to look at, <build>/game-screens/<name>.png, written under
    // a name of this process's own and renamed, so that it is whole whoever wrote it last.
    std::string keep(const std::string& name, const std::string& taken) const {
        const std::string screens = std::string(THQ_BUILD_DIR) + "/game-screens";
        mkdir(screens.c_str(), 0755);
        const std::string kept = screens + "/" + name + ".png";
        const std::string part = kept + "." + std::to_string(getpid()) + ".part";
        bool copied = false;
        {
            std::ifstream in(taken, std::ios::binary);
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            copied = in && out && (out << in.rdbuf()) && out.flush();
        }
        if (!copied || std::rename(part.c_str(), kept.c_str()) != 0) {
            ADD_FAILURE() << "cannot keep " << taken << " as " << kept;
            std::remove(part.c_str());
        }
        return kept;
    }
    // Pictures the window wrote where this player's game runs. That folder is the player's own:
    // F12 writes into the game's working folder, and the build's run tree is shared by every copy
    // of the game started from it (another test's, run at the same time, or a developer's beside
    // CI's), whose pictures would be taken for this one's.
    std::vector<std::string> screenshotsInRunTree() const {
        std::vector<std::string> files;
        if (DIR* d = opendir(runDirectory.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind("screenshot (", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                    files.push_back(name);
            }
            closedir(d);
        }
        return files;
    }

    std::string home;
    // The player's own run tree, removed (its link, not the build's resources) with the player,
    // once the program is gone.
    testsupport::TempDir ownTree;
    std::string runDirectory;
    std::string display;
    std::vector<std::string> extraEnvironment;
    bool wroteDefaults = false;
    std::string window;
    // The last input sent and when, for the reports.
    std::string lastInput;
    clock::time_point lastInputAt;
    // The listing the window wrote in answer to the second frame after it.
    std::string afterLastInput;
    pid_t pid = -1;
    int exitCode = -1;
    // The spawned process's id, kept for the reports once it has ended, and how it ended.
    pid_t startedPid = -1;
    int waitStatus = 0;
};

// A virtual display of its own for a second player: the pointer clicks whatever window is on
// top, and two windows of 1024 x 768 cannot lie apart on one screen. Xvfb picks a free display
// number and writes it to the pipe once it listens; `name` stays empty when that did not come
// within the harness's patience. It never resets (-noreset): a reset, which by default follows
// the last client's going (an xdotool's, say), drops every connection still in its setup, such as
// the game's own while it starts.
class OwnDisplay {
public:
    OwnDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
        while (pid > 0 && said.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready{fds[0], POLLIN, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            char buffer[32];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break; // Xvfb ended without a display
            said.append(buffer, static_cast<size_t>(got));
        }
        ::close(fds[0]);
        const std::string::size_type end = said.find('\n');
        if (end != std::string::npos && end > 0) name = ":" + said.substr(0, end);
    }
    ~OwnDisplay() { testsupport::endChild(pid, SIGTERM, std::chrono::seconds(10)); }
    std::string name;

private:
    pid_t pid = -1;
};

// Whether the harness has a display to open the game's window on.
inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// What the scripted player needs of the machine and does not find: a display, and xdotool, which
// gives the game the player's input. Empty when nothing is missing.
inline std::string machineLack() {
    if (!haveDisplay()) return "no display";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return "xdotool is not installed";
    return std::string();
}

// Intro and opening story: a key once the preload is done ends the intro, and each key turns a
// page of the story, until the login screen's buttons show.
inline bool passIntroAndStory(GamePlayer& player) {
    for (int i = 0; i < 60; ++i) {
        if (player.waitFor("Login/ButtonBox/SpecialButton", "SINGLE PLAYER", 1)) return true;
        player.key("space");
    }
    return false;
}

// The loading panel's LAUNCH once the level has loaded: the button has then risen into place,
// enabled, and pulses from then on. While the level loads it waits disabled below the window's
// edge, yet listed, where a click would miss it. False after `seconds`.
inline bool waitForLaunch(GamePlayer& player, int seconds, Control* found = nullptr) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        for (const Control& c : player.controls())
            if (GamePlayer::endsWith(c.path, "LoadingPanel/SpecialButton") && c.text == "LAUNCH" &&
                c.flags.find("pulsing") != std::string::npos) {
                if (found) *found = c;
                return true;
            }
        if (player.exited()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether the program's log has that text within `seconds` (from the position `from` on).
inline bool waitForLog(const GamePlayer& player, const std::string& text, int seconds,
                       std::string::size_type from = 0) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (player.log().find(text, from) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace gametest

#endif

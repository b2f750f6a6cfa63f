// What the game finds missing or damaged among its own files as it starts: the GUI skin image,
// the hero definitions that the preload could not read, and the content archive of the
// in-process server. Each problem is logged at Error, naming the file, where it is found; the
// player is told of all of them in one message box when the login screen first shows, so that a
// game that cannot play says so before the first press rather than screens later. Main thread
// only.
#ifndef GAMECLIENT_CLIENT_STARTUPCHECK_H
#define GAMECLIENT_CLIENT_STARTUPCHECK_H

#include <map>
#include <string>
#include <vector>

namespace GameClient {

class StartupCheck {
public:
    // The skin image (`name`, as the skin asked for it) failed to load: `file` is where it was
    // found, empty when it was not found at all.
    void skinImageFailed(const std::string& name, const std::string& file);
    // The hero definitions the preload could not read, by id, with their files (empty for one
    // made from another definition).
    void unreadableHeroes(const std::map<std::string, std::string>& heroes);
    // Opens the in-process server's content archive at `path` (empty: not found under `name`);
    // true when it opens. The answer is kept: archiveProblem tells it again.
    bool checkContentArchive(const std::string& name, const std::string& path);

    // The player's sentence for the archive, or empty when it opened (or was not checked).
    const std::string& archiveProblem() const { return archive; }
    // One sentence per problem, in the order found.
    const std::vector<std::string>& getProblems() const { return problems; }
    // The message box's text, the sentences one a line, the first time it is asked for; empty
    // without problems and on every later call.
    std::string takeMessage();
    // Whether takeMessage was called.
    bool isReported() const { return told; }

private:
    void add(const std::string& sentence);

    std::vector<std::string> problems;
    std::string archive;
    bool told = false;
};

} // namespace GameClient

#endif

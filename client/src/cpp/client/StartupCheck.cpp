/*
 * Turns files found missing or damaged at start into log lines and into sentences for the player.
 * Each check logs its problem and passes a sentence to add, which drops repeats; takeMessage later
 * joins what has been gathered. The archive's sentence is also held apart, so a new check replaces
 * it while the list only grows.
 */
#include "client/StartupCheck.h"

#include "resource/ResourceLocation.h"
#include "util/Utils.h"
#include "util/ZipArchive.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger startupCheckLogger("com.corvane.client.StartupCheck", __FILE__);

// Where a file not found under `location` was looked for first: its folder below the resources.
std::string expectedPath(const ResourceLocation& location, const std::string& name) {
    return getResourcesPath() + "/" + location.folder + "/" + name;
}

} // namespace

void StartupCheck::skinImageFailed(const std::string& name, const std::string& file) {
    if (file.empty()) {
        // Nothing was found, so there is no real path to name; the message gives the place where
        // the file belongs.
        const std::string path = expectedPath(ResourceLocation::Texture, name);
        ENG_LOG_ERROR(startupCheckLogger, "%s: the GUI skin image is missing; the menus are drawn without it", path);
        add(eng::formatString("The menus' skin image %s is missing.", path));
    } else {
        ENG_LOG_ERROR(startupCheckLogger, "%s: the GUI skin image cannot be read; the menus are drawn without it",
                      file);
        add(eng::formatString("The menus' skin image %s cannot be read.", file));
    }
}

void StartupCheck::unreadableHeroes(const std::map<std::string, std::string>& heroes) {
    for (const std::pair<const std::string, std::string>& hero : heroes) {
        // A definition made from another one (an upgrade) fails with it: the other one names the
        // file to mend.
        if (hero.second.empty()) continue;
        ENG_LOG_ERROR(startupCheckLogger, "%s: the hero definition %s cannot be read", hero.second, hero.first);
        add(eng::formatString("The hero definition %s cannot be read.", hero.second));
    }
}

bool StartupCheck::checkContentArchive(const std::string& name, const std::string& path) {
    // Cleared first, so that a check that succeeds also wipes the answer of an earlier failed one.
    archive.clear();
    if (path.empty()) {
        const std::string expected = expectedPath(ResourceLocation::ContentZip, name);
        ENG_LOG_ERROR(startupCheckLogger, "%s: the content archive is missing; single player cannot start", expected);
        archive = eng::formatString("The game's content archive %s is missing: single player cannot start.", expected);
    } else {
        try {
            // The opened archive is not kept: what counts is whether opening throws. Only an
            // IOException is taken as a damaged archive; others pass to the caller.
            LevelServer::ZipArchive::openFile(path);
            return true;
        } catch (const eng::IOException& e) {
            ENG_LOG_ERROR(startupCheckLogger, "%s; single player cannot start", e.message());
            archive =
                eng::formatString("The game's content archive %s cannot be opened: single player cannot start.", path);
        }
    }
    // Both failures end here with archive filled; success has returned above, so no empty sentence
    // is added.
    add(archive);
    return false;
}

std::string StartupCheck::takeMessage() {
    if (told) return std::string();
    // Set even when there are no problems, so a first call without any uses up the only telling.
    told = true;
    std::string text;
    // The line break goes before each sentence but the first: A and B become "A\nB", with none at
    // the end.
    for (const std::string& sentence : problems) text += (text.empty() ? "" : "\n") + sentence;
    return text;
}

void StartupCheck::add(const std::string& sentence) {
    for (const std::string& known : problems)
        if (known == sentence) return;
    problems.push_back(sentence);
}

} // namespace GameClient

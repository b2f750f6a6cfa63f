// The per-user settings file "tqv.properties" as the client reads and writes it: loaded, saved,
// then loaded again. Besides memory faults, a finding is an exception out of loading or saving, a
// setting the client reads left unreadable by loading (a display-mode name that names none, a key
// or gamepad name the engine does not know, a timeout of 0 or less or whose milliseconds overflow,
// a window size below one pixel), a save that fails, or settings that come back different from
// what was saved (besides what the file never holds: Ice.NullHandleAbort and secrets), or a second
// save that writes other text than the first.
//
// The run stays inside a scratch per-user folder (LOCALAPPDATA). Loading leaves the process's
// logging alone here: a mutated file would otherwise name appenders that write anywhere.
#include "FuzzSupport.h"
#include "platform/QuietIceLogger.h"

#include "util/Configuration.h"

#include <eng/Exception>
#include <eng/GamepadState>
#include <eng/Key>

#include <Ice/Initialize.h>
#include <Ice/Logger.h>
#include <Ice/Properties.h>

#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <utility>
#include <string>

#include <unistd.h>

namespace settingsfuzz {

using GameClient::Configuration;
using GameClient::PlayerAction;

std::string filePath;
std::string sandbox;

void removeSandbox() {
    if (!sandbox.empty()) (void)!std::system(("rm -rf '" + sandbox + "'").c_str());
}

std::string readAll(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Ice::PropertyDict savedPart(const Configuration& config) {
    Ice::PropertyDict kept;
    for (const auto& p : config.getProperties()->getPropertiesForPrefix(""))
        if (Configuration::isSaved(p.first)) kept.insert(p);
    return kept;
}

// Every reader of the client's settings finds a value it can use.
void checkReadable(const Configuration& config) {
    const Ice::PropertiesPtr p = config.getProperties();
    try {
        config.getDisplayMode();
        for (int32_t action = 1; action <= 18; ++action) {
            config.getKeyBinding(static_cast<PlayerAction>(action));
            config.getControllerBinding(static_cast<PlayerAction>(action));
        }
    } catch (const eng::Exception& e) {
        fuzzsupport::fail("a loaded setting cannot be read: " + e.message());
    }
    for (const char* key : {"timeout.level", "timeout.session"}) {
        const int seconds = p->getPropertyAsIntWithDefault(key, 10);
        if (seconds < 1 || seconds > 2147483) fuzzsupport::fail(std::string(key) + " left at " + std::to_string(seconds));
    }
    if (p->getPropertyAsIntWithDefault("idleTimeout", 300) < 1) fuzzsupport::fail("idleTimeout left below 1");
    // The smallest window the menus fit.
    for (const auto& size : {std::make_pair("screenwidth", 800), std::make_pair("screenheight", 600)}) {
        const int pixels = p->getPropertyAsIntWithDefault(size.first, 1024);
        if (pixels < size.second || pixels > 16384)
            fuzzsupport::fail(std::string(size.first) + " left at " + std::to_string(pixels));
    }
    // A decimal is read whole, as a whole number is: nothing may follow the number.
    for (const char* key : {"audio.gain", "audio.music.gain", "audio.sound.gain", "gamma"}) {
        const std::string value = p->getProperty(key);
        std::istringstream in(value);
        in.imbue(std::locale::classic());
        float number = 0.0f;
        if (!value.empty() && (!(in >> number) || !in.eof())) fuzzsupport::fail(std::string(key) + " left at " + value);
    }
    if (config.getSessionTimeout() < 1000) fuzzsupport::fail("a session timeout below a second");
}

} // namespace settingsfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dropped lines and values are logged, and Ice warns of keys it does not know.
    fuzzsupport::silenceStandardStreams();
    Ice::setProcessLogger(new Platform::QuietIceLogger);
    // In memory where there is such a folder: every save flushes its file to the disk.
    char inMemory[] = "/dev/shm/thq_settings_fuzz.XXXXXX";
    char onDisk[] = "/tmp/thq_settings_fuzz.XXXXXX";
    const char* folder = ::mkdtemp(inMemory);
    if (!folder) folder = ::mkdtemp(onDisk);
    if (!folder) std::abort();
    settingsfuzz::sandbox = folder;
    std::atexit(settingsfuzz::removeSandbox);
    ::setenv("LOCALAPPDATA", folder, 1);
    const std::string user = std::string(folder) + "/Brindlemoor/Thornquill";
    if (std::system(("mkdir -p '" + user + "'").c_str()) != 0) std::abort();
    settingsfuzz::filePath = user + "/" + GameClient::Configuration::FILE_NAME;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using settingsfuzz::filePath;
    if (filePath.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    {
        std::ofstream out(filePath.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        eng::Handle<GameClient::Configuration> first = new GameClient::Configuration(Ice::createProperties(), false);
        settingsfuzz::checkReadable(*first);
        // Marks it dirty without a change, so that save writes the whole set.
        first->resetProperty("fuzz.unset");
        const Ice::PropertyDict loaded = settingsfuzz::savedPart(*first);
        first->save();
        if (first->saveState().dirty) fuzzsupport::fail("the save failed");
        const std::string written = settingsfuzz::readAll(filePath);

        eng::Handle<GameClient::Configuration> second = new GameClient::Configuration(Ice::createProperties(), false);
        if (settingsfuzz::savedPart(*second) != loaded) fuzzsupport::fail("the saved settings read back different");
        second->resetProperty("fuzz.unset");
        second->save();
        if (settingsfuzz::readAll(filePath) != written) fuzzsupport::fail("a second save wrote other text");
    } catch (const std::exception& e) {
        fuzzsupport::fail(std::string("an exception escaped: ") + e.what());
    }
    return 0;
}

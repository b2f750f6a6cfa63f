// Makes the seeds of the settings_file fuzz target at build time: "tqv.properties" as the game
// saves it, from the game's own properties (the Ice and logging settings the client sets, the
// platform service's identity lines) through the configuration's setters: after a first start,
// after the options were changed, and with bindings unbound and combined.
//
//   thq_settings_fuzz_seeds settings-files <out>
#include "client/Client.h"
#include "platform/PlatformFiles.h"
#include "util/Configuration.h"

#include <eng/GamepadState>
#include <eng/Key>

#include <Ice/Initialize.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using GameClient::Configuration;
using GameClient::DisplayMode;
using GameClient::PlayerAction;

bool copy(const std::string& from, const std::string& to) {
    std::ifstream in(from.c_str(), std::ios::binary);
    std::ofstream out(to.c_str(), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(in) && static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "settings-files") {
        std::fprintf(stderr, "usage: thq_settings_fuzz_seeds settings-files <out>\n");
        return 2;
    }
    const std::string out = argv[2];
    char home[] = "/tmp/thq_settings_seeds.XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("LOCALAPPDATA", home, 1);
    const std::string folder = std::string(home) + "/Brindlemoor/Thornquill";
    const std::string file = folder + "/" + Configuration::FILE_NAME;
    int status = 0;
    try {
        if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) throw std::runtime_error("no folder");
        // The platform service starts first and adds its identity to the file.
        Platform::files::loadIdentity(file);
        int count = 1;
        char program[] = "thornquill";
        char* arguments[] = {program, nullptr};
        const Ice::InitializationData data = GameClient::makeClientInitializationData(count, arguments);
        eng::Handle<Configuration> config = new Configuration(data.properties, false);

        // A first start: the desktop in full screen.
        config->setScreenHeight(1080);
        config->setScreenWidth(1920);
        config->setDisplayMode(DisplayMode::FULLSCREEN);
        config->setScreenAuto();
        config->save();
        if (!copy(file, out + "/first-start.properties")) throw std::runtime_error("cannot copy");

        // The options, a login to a typed host and a level played.
        config->setDisplayMode(DisplayMode::WINDOWED);
        config->setScreenWidth(1280);
        config->setScreenHeight(800);
        config->setAspectRatio("16:10");
        config->setVsync(false);
        config->setBloom(true);
        config->setSSAO(true);
        config->setFXAA(true);
        config->setGammaCorrected(true);
        config->setFloat(Configuration::GAMMA, 1.2f);
        config->setFloat(Configuration::AUDIO_GAIN, 0.8f);
        config->setFloat(Configuration::AUDIO_MUSIC_GAIN, 0.5f);
        config->setFloat(Configuration::AUDIO_SOUND_GAIN, 0.25f);
        config->setAudioMute(true);
        config->setAudioDevice("OpenAL Soft");
        config->setBool(Configuration::PUSH_TO_TALK, false);
        for (int32_t action = 1; action <= 18; ++action) {
            const PlayerAction a = static_cast<PlayerAction>(action);
            config->setKeyBinding(a, config->getKeyBinding(a));
            config->setControllerBinding(a, config->getControllerBinding(a));
        }
        config->setHost("127.0.0.1");
        config->setLastLevel("level.field");
        config->setHardcore(true);
        config->clearFirstLogin();
        config->save();
        if (!copy(file, out + "/options.properties")) throw std::runtime_error("cannot copy");

        // Keys unbound, a gamepad binding of two controls, one explicitly none; the defaults back.
        config->setKeyBinding(PlayerAction::DASH, eng::KEY_UNSET);
        config->setKeyBinding(PlayerAction::USE, eng::KEY_Q);
        config->setControllerBinding(PlayerAction::SWAP, {eng::XBOX_BUTTON_A, eng::XBOX_BUTTON_X});
        config->setControllerBinding(PlayerAction::USE, {});
        config->resetDisplayMode();
        config->resetScreenWidth();
        config->resetScreenHeight();
        config->save();
        if (!copy(file, out + "/bindings.properties")) throw std::runtime_error("cannot copy");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thq_settings_fuzz_seeds: %s\n", e.what());
        status = 1;
    }
    (void)!std::system(("rm -rf '" + std::string(home) + "'").c_str());
    return status;
}

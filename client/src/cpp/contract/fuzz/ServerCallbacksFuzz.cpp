// The values of the server's callbacks to the client besides the level observer: the level
// callback, the lobby observer and the session callback. The first byte chooses the operation
// (CallbackOperations.h), the rest is the encapsulation of its parameters, unmarshalled by Ice's
// own dispatch into the client's servants. Behind them: a level over the sample definitions with
// the local player's hero, goal, UI and facade; the session holding it; the client's persona
// registry (through the lobby observer); and the platform services over the local platform
// service. The session is a stand-in without a connection, so what the session callback hands to
// the client object (names, a synchronisation) stops there, and the menu hub is not there (it
// needs a window): what the menus make of the values is not fuzzed here.
//
// A finding is an exception out of a servant, or a memory fault.
#include "CallbackOperations.h"
#include "ContractFuzzWorld.h"

#include "client/PersonaRegistry.h"
#include "client/SessionClient.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "contract/LevelCallbackI.h"
#include "contract/LobbyObserverI.h"
#include "contract/SessionCallbackI.h"
#include "panels/MenuPanel.h"
#include "platform/PlatformService.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace contractfuzz;
using namespace GameClient;

// The client as the lobby observer sees it: its persona registry; offline.
class FuzzClient : public SessionClient {
public:
    FuzzClient() : names(new PersonaRegistry) {}
    const eng::Handle<GameWindow>& getWindow() const override { return window; }
    const eng::Handle<Configuration>& getConfiguration() const override { return configuration; }
    const eng::Handle<PersonaRegistry>& getPersonaRegistry() const override { return names; }
    eng::Handle<MenuPanel> getMenu() const override { return eng::Handle<MenuPanel>(); }
    bool isOnline() const override { return false; }
    int getLives() const override { return lives; }
    void setLives(int value) override { lives = value; }
    int getCoinBalance() const override { return coins; }
    void setCoinBalance(int value) override { coins = value; }
    void menuMessage(const std::string&, const std::string&, const std::string&, MainMenu*) override {}
    void sessionLost(bool, const std::string&) override {}
    void returnToMenus() override {}
    void stopCollocatedServer() override {}
    void clearPresence() override {}
    void setMenuPresence() override {}
    void setLobbyPresence(const std::string&) override {}
    void removeVoicePeers() override {}
    void restoreResourceSnapshot() override {}
    std::string getLevelTitle(const std::string& levelId) override { return levelId; }
    LevelPtr makeLevel(Session*) override { return LevelPtr(); }

    eng::Handle<GameWindow> window;
    eng::Handle<Configuration> configuration;
    eng::Handle<PersonaRegistry> names;
    int lives = 3;
    int coins = 100;
};

// The session that holds the level, as the session callback reaches it; it has no connection.
class LevelSession : public Session {
public:
    void setLevel(const LevelPtr& current) { level = current; }
};

class Host : public SteamWorksHost {
public:
    bool isOnline() const override { return false; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

struct World {
    World() : definitions(new ScriptingManager()) {
        char folder[] = "/tmp/thq-fuzz-platform-XXXXXX";
        if (!::mkdtemp(folder)) fuzzsupport::fail("no folder for the platform service");
        platformFolder = folder;
        ::Platform::Settings settings;
        settings.folder = platformFolder;
        platform.start(settings);
        // The service keeps a journal of the calls made to it, of bounded length; filled to its
        // bound here, a call recorded during an input replaces an old entry, so the input keeps no
        // memory (which libFuzzer would otherwise check as a possible leak after every input).
        for (int i = 0; i < 10001; ++i) platform.getAppId();
        const char* argv[] = {"thornquill"};
        steam.reset(new SteamWorks(host, platform, 1, argv));
    }
    ~World() {
        steam.reset();
        const std::string remove = "rm -rf '" + platformFolder + "'";
        if (std::system(remove.c_str()) != 0) {
        }
    }

    ClientEnd end;
    eng::Handle<ScriptingManager> definitions;
    std::string platformFolder;
    ::Platform::Service platform;
    Host host;
    std::unique_ptr<SteamWorks> steam;
    FuzzClient client;
};

World& world() {
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    eng::configureLogging(std::map<std::string, std::string>{{"log4j.logger", "OFF"}});
    installDefinitions(THQ_CGO_DIR, THQ_SHADER_DIR);
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& w = world();
    const CallbackOperation& operation = kCallbackOperations[data[0] % kCallbackOperationCount];

    std::string thrown;
    Outcome outcome;
    {
        LevelWorld level(w.end, w.definitions);
        const eng::Handle<LevelSession> session(new LevelSession);
        session->setLevel(level.level);
        level.level->session = session.get();
        Ice::ObjectPtr servant;
        if (operation.servant == 'l')
            servant = new LevelCallbackI(level.level.get());
        else if (operation.servant == 'v')
            servant = new LobbyObserverI(&w.client, nullptr, eng::Handle<MenuPanel>());
        else
            servant = new SessionCallbackI(session.get(), eng::Handle<MenuPanel>());
        const std::string name(1, operation.servant);
        const Ice::ObjectPrx proxy = w.end.add(servant, name);
        outcome = invoke(proxy, operation.name, data + 1, size - 1, thrown);
        w.end.remove(name);
        w.end.queue->run();
        level.scene->update(0.05f, 0.05f);
        session->setLevel(LevelPtr());
        level.level->session = nullptr;
    }
    // What the teardown posted goes with this input.
    w.end.queue->run();
    if (outcome == Outcome::Threw) fuzzsupport::fail(std::string(operation.name) + " threw: " + thrown);
    return 0;
}

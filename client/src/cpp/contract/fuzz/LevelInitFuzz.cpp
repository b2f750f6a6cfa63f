// A level's initial state as the level server sends it when the player's subscription is accepted:
// the parameters of `LevelObserver::init` (characters, monsters, scene objects, props, destroyed
// props, level and entity effects, whose definitions come as names or as inline definition texts,
// the camera, auras and countdown), unmarshalled by Ice's own dispatch with the client's effect
// factory installed, applied by the client's observer to a level over the sample definitions, and
// the scene then run for two frames.
//
// Every collaborator that `init` needs outside its guard is there, so a finding is an exception
// out of `init` (besides a refusal of the unmarshalling), or a memory fault.
#include "ContractFuzzWorld.h"

#include "contract/LevelObserverI.h"

#include <map>
#include <memory>
#include <string>

namespace {

using namespace contractfuzz;

struct World {
    World() : definitions(new GameClient::ScriptingManager()) {}
    ClientEnd end;
    eng::Handle<GameClient::ScriptingManager> definitions;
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
    World& w = world();
    std::string thrown;
    Outcome outcome;
    {
        LevelWorld level(w.end, w.definitions);
        const GameClient::LevelObserverIPtr observer(
            new GameClient::LevelObserverI(level.resources.get(), level.scene.get(), "s:1"));
        const Ice::ObjectPrx proxy = w.end.add(observer, "o");
        outcome = invoke(proxy, "init", data, size, thrown);
        w.end.remove("o");
        if (outcome == Outcome::Refused && level.level->subscriptions != 0)
            fuzzsupport::fail("init applied a state that did not unmarshal");
        // What init started plays on: its tasks, and two frames of the scene.
        w.end.queue->run();
        level.scene->update(0.05f, 0.05f);
        level.scene->update(0.1f, 0.05f);
        w.end.queue->run();
    }
    // What the teardown posted goes with this input.
    w.end.queue->run();
    if (outcome == Outcome::Threw) fuzzsupport::fail("init threw: " + thrown);
    return 0;
}

// What the entity effect and ability tests share: definitions loaded as the client loads them,
// the fake scene, an FX kind of the tests' own that records each controller it builds under its
// definition's name, and the effects and results the server would send.
#ifndef THQ_TESTS_CLIENT_CGO_EFFECTFIXTURES_H
#define THQ_TESTS_CLIENT_CGO_EFFECTFIXTURES_H

#include "cgo/FXCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"
#include "contract/ActionResultI.h"
#include "contract/EntityEffectI.h"
#include "fx/EffectAgent.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "lua/LuaReadable.h"
#include "scene/node/EntityNode.h"

#include "client/cgo/ModelFixtures.h"
#include "support/scene/SceneKit.h"

#include <GameContract/LevelTypes.h>

#include <string>

namespace effecttest {

// "test/recordedFX": builds a recording controller named after the definition, whose
// callbacks land in the shared log as "<definition>:deploy" and so on.
class RecordedFXCGO : public GameClient::FXCGO {
public:
    static testsupport::EventLogPtr& log() {
        static testsupport::EventLogPtr shared(new testsupport::EventLog);
        return shared;
    }

protected:
    eng::Handle<GameClient::FXController> buildImpl(const eng::Handle<GameClient::LevelScene>& scene,
                                                    const eng::Handle<GameClient::SceneSpatial>&,
                                                    const GameClient::AttachmentType&,
                                                    const eng::Handle<GameClient::FXContext>&) override {
        return eng::Handle<GameClient::FXController>(
            new testsupport::RecordingFXController(scene, name, withdrawType, log(), true));
    }
};

// One registration for the whole test program.
inline GameClient::CGOFactory<RecordedFXCGO> recordedFXFactory("test/recordedFX");

inline GameContract::Vector packed(float x, float y, float z) {
    auto axis = [](float v) { return static_cast<Ice::Short>(static_cast<uint16_t>((v + 1024.0f) * 32.0f)); };
    return GameContract::Vector(axis(x), axis(y), axis(z));
}

inline GameContract::HitResultPtr hit(const std::string& id, int damage, bool needHitConfirm,
                                      const std::string& resultId = std::string()) {
    GameContract::HitResultPtr result = new GameContract::HitResult;
    result->id = id;
    result->damage = damage;
    result->needHitConfirm = needHitConfirm;
    if (!resultId.empty()) result->resultId = resultId;
    return result;
}

inline GameContract::EffectUpdatePtr effectUpdate(const std::string& id, const GameContract::ActionResultSeq& results,
                                                  bool remove) {
    GameContract::EffectUpdatePtr update = new GameContract::EffectUpdate;
    update->id = id;
    update->results = results;
    if (remove) update->remove = true;
    return update;
}

class EffectWorld {
public:
    EffectWorld() { RecordedFXCGO::log()->clear(); }

    // The definition's controller for an effect of that id on the target, with the effect as the
    // context's network object; the caller deploys it.
    eng::Handle<GameClient::FXController> build(const std::string& definition, const std::string& id,
                                                const eng::Handle<GameClient::EntityNode>& target,
                                                const Ice::ObjectPtr& effect = Ice::ObjectPtr(),
                                                const eng::Handle<GameClient::EntityNode>& source =
                                                    eng::Handle<GameClient::EntityNode>()) {
        eng::Handle<GameClient::EntityFXCGO> cgo = defs.load<GameClient::EntityFXCGO>(definition);
        if (!cgo) return eng::Handle<GameClient::FXController>();
        eng::Handle<GameClient::SimpleEntityTargetFXContext> context(
            new GameClient::SimpleEntityTargetFXContext(target, source));
        context->setNetworkObject(effect);
        return cgo->build(kit.scene, id, GameClient::AttachmentType::NONE, context);
    }

    eng::Handle<GameClient::EffectAgent> agent(const std::string& id) const {
        return kit.scene->findEffectAgent(id);
    }

    // The server's update of the effect of that id handed to its agent in the client form the
    // level observer makes of it (results wrapped for the level).
    void update(const std::string& id, const GameContract::ActionResultSeq& results, bool remove) {
        agent(id)->updateEffect(GameClient::EffectUpdateI(effectUpdate(id, results, remove), kit.level));
    }

    const testsupport::EventLogPtr& fx() const { return RecordedFXCGO::log(); }
    // How many recorded events contain the text.
    std::size_t logged(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& event : fx()->events)
            if (event.find(text) != std::string::npos) ++n;
        return n;
    }

    modeltest::DefinitionWorld defs;
    testsupport::SceneKit kit;
};

} // namespace effecttest

#endif

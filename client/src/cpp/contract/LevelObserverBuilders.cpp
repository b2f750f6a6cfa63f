// The level observer's updates that bring characters and monsters into the scene, through the
// scene's builders.
#include "contract/LevelObserverImpl.h"

#include "client/PersonaRegistry.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/LevelScene.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>

namespace GameClient {

eng::Handle<DynamicEntityBuilder> LevelObserverImpl::makeCharacterBuilder(const GameContract::LevelPlayerInfo& info,
                                                                          bool local, bool swap) {
    (void)local;
    (void)swap;
    ENG_LOG_WARN(levelObserverLogger(), "%s: no character builder", info.characterId);
    return eng::Handle<DynamicEntityBuilder>();
}

eng::Handle<DynamicEntityBuilder> LevelObserverImpl::makeMonsterBuilder(const GameContract::MonsterInfo& info,
                                                                        const std::string& spawnAnimation,
                                                                        float spawnTime) {
    (void)spawnAnimation;
    (void)spawnTime;
    ENG_LOG_WARN(levelObserverLogger(), "%s: no monster builder", info.id);
    return eng::Handle<DynamicEntityBuilder>();
}

// Records the player's name first, then asks for a builder and runs it. The two steps are
// independent, so the name is known even when no builder comes back.
void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddCharacter> >& change) {
    const GameContract::LevelPlayerInfo& info = change->action.info;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: addCharacter", info.characterId);
    // Names are filed under the player id, not the character id that the log lines use.
    if (PersonaRegistry* names = PersonaRegistry::instance()) names->setName(info.playerId, info.playerName);
    // The account id "s:..." of the local player, compared exactly.
    if (const eng::Handle<DynamicEntityBuilder> builder = makeCharacterBuilder(info, info.playerId == playerId, false))
        builder->build();
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASwapCharacter> >& change) {
    (void)change;
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddMonster> >& change) {
    const GameContract::SAAddMonster& action = change->action;
    // Logged before the builder is asked for, so the trace shows the arrival of a monster whether
    // or not it gets built.
    ENG_LOG_TRACE(levelObserverLogger(), "%s: addMonster", action.info.id);
    // The spawn name is lowercased and the spawn time unpacked from its wire form here, so
    // makeMonsterBuilder receives a plain lowercase animation name and a float. An empty handle is
    // a valid answer and means that nothing is built.
    if (const eng::Handle<DynamicEntityBuilder> builder =
            makeMonsterBuilder(action.info, toLower(action.spawnName), GameContract::unpackRate(action.spawnTime)))
        builder->build();
}

} // namespace GameClient

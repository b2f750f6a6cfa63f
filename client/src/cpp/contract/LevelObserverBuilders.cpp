// The level observer's updates that bring characters and monsters into the scene, through the
// scene's builders.
#include "contract/LevelObserverImpl.h"

#include "client/PersonaRegistry.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>

namespace GameClient {

eng::Handle<DynamicEntityBuilder> LevelObserverImpl::makeCharacterBuilder(const GameContract::LevelPlayerInfo& info,
                                                                          bool local, bool swap) {
    if (!scene) return eng::Handle<DynamicEntityBuilder>();
    return eng::Handle<DynamicEntityBuilder>(new CharacterBuilder(scene, info, local, swap));
}

eng::Handle<DynamicEntityBuilder> LevelObserverImpl::makeMonsterBuilder(const GameContract::MonsterInfo& info,
                                                                        const std::string& spawnAnimation,
                                                                        float spawnTime) {
    if (!scene) return eng::Handle<DynamicEntityBuilder>();
    return eng::Handle<DynamicEntityBuilder>(new MonsterBuilder(scene, info, spawnAnimation, spawnTime));
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddCharacter> >& change) {
    const GameContract::LevelPlayerInfo& info = change->action.info;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: addCharacter", info.characterId);
    if (PersonaRegistry* names = PersonaRegistry::instance()) names->setName(info.playerId, info.playerName);
    // The account id "s:..." of the local player, compared exactly.
    if (const eng::Handle<DynamicEntityBuilder> builder = makeCharacterBuilder(info, info.playerId == playerId, false))
        builder->build();
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SASwapCharacter> >& change) {
    const GameContract::SASwapCharacter& action = change->action;
    ResourceManager* resources = levelResourceManager();
    if (!scene || !resources) return;
    const ResourceLoaderBucketPtr bucket = resources->createBucket();
    // The character keeps the builder by its count until the swap has run.
    const CharacterBuilderPtr builder(
        new CharacterBuilder(scene, action.info, action.info.playerId == playerId, action.flag));
    // Only the resources are requested here; the character builds its new form when it swaps.
    builder->loadResources(*bucket);
    if (CharacterNode* character = scene->findCharacter(builder->getId())) character->requestSwap(builder);
}

void LevelObserverImpl::update(const eng::Handle<StateChange<GameContract::SAAddMonster> >& change) {
    const GameContract::SAAddMonster& action = change->action;
    ENG_LOG_TRACE(levelObserverLogger(), "%s: addMonster", action.info.id);
    if (const eng::Handle<DynamicEntityBuilder> builder =
            makeMonsterBuilder(action.info, toLower(action.spawnName), GameContract::unpackRate(action.spawnTime)))
        builder->build();
}

} // namespace GameClient

// The builder of a monster's node from the server's add-monster update. The level observer makes
// one for every add-monster update during play (with the spawn animation and its duration that
// follow the update) and one for every monster of the level's initial state (no spawn animation).
// A monster that takes another's place (the update's origin id) starts where that one stands,
// facing its way.
#ifndef GAMECLIENT_SCENE_BUILDER_MONSTERBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_MONSTERBUILDER_H

#include "scene/builder/BeingBuilder.h"

#include <GameContract/Level.h>

#include <cstdint>
#include <string>

namespace GameClient {

class MonsterBuilder : public BeingBuilder {
public:
    // `spawnDuration` in seconds (the update's byte already unpacked).
    MonsterBuilder(LevelScene* levelScene, const GameContract::SAAddMonster& update, const std::string& spawnAnimation,
                   float spawnDuration);
    MonsterBuilder(LevelScene* levelScene, const GameContract::MonsterInfo& info, const std::string& spawnAnimation,
                   float spawnDuration);
    ~MonsterBuilder() override;

    // The definition's "name"; "error" while there is no definition.
    const std::string& getShortName() const override;
    const std::string& getName() const override;
    // The being's (the name tag's font); then the definition named like the monster's id, and only
    // without one the definition named by the update's type. Another class gives none.
    void loadDependencies(ResourceLoaderBucket& bucket) override;
    eng::Handle<DynamicEntityNode> createNode() override;

    std::string spawnAnimation;
    float spawnDuration;
    bool vulnerable;
    uint8_t alignment;
};
typedef eng::Handle<MonsterBuilder> MonsterBuilderPtr;

} // namespace GameClient

#endif

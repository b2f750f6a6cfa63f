#include "scene/builder/MonsterBuilder.h"

#include "cgo/MonsterCGO.h"
#include "client/LevelInstance.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MonsterNode.h"

#include <eng/Spatial>

#include <cstdint>

namespace GameClient {

namespace {

const std::string MONSTER_BUILDER_ERROR_NAME("error");

// The update's coordinates are signed shorts on the wire; the scene reads them unsigned.
struct MonsterPackedPosition {
    explicit MonsterPackedPosition(const GameContract::Vector& v)
        : values{static_cast<uint16_t>(v.x), static_cast<uint16_t>(v.y), static_cast<uint16_t>(v.z)} {}
    uint16_t values[3];
};

} // namespace

MonsterBuilder::MonsterBuilder(LevelScene* levelScene, const GameContract::SAAddMonster& update,
                               const std::string& spawnAnimation, float spawnDuration)
    : MonsterBuilder(levelScene, update.info, spawnAnimation, spawnDuration) {}

// The info's fields in the update's order: id, origin id (label), definition (otherLabel), scale
// (floatValue), position, heading, speed, distance, yaw, train id, vulnerable (flagA), alignment
// (flagB), an unread text, maximum health, health.
MonsterBuilder::MonsterBuilder(LevelScene* levelScene, const GameContract::MonsterInfo& info,
                               const std::string& spawnAnimation, float spawnDuration)
    : BeingBuilder(levelScene, info.otherLabel, info.id, info.floatValue, info.maxHealth, info.health,
                   static_cast<uint8_t>(info.orientation), MonsterPackedPosition(info.position).values,
                   static_cast<uint8_t>(info.direction), static_cast<uint8_t>(info.speed),
                   static_cast<uint8_t>(info.maxDistance), info.rideObjectId),
      spawnAnimation(spawnAnimation), spawnDuration(spawnDuration), vulnerable(info.flagA),
      alignment(info.flagB ? 1 : 0) {
    if (info.label.empty() || !levelScene) return;
    // Takes the place and facing of the monster it replaces; the update's motion stays.
    const MonsterNode* origin = dynamic_cast<const MonsterNode*>(levelScene->findMonster(info.label));
    if (!origin) return;
    if (origin->getOrientationController()) yaw = origin->getOrientationController()->getAngle();
    pathInfo.position = origin->getSpatial()->getWorldTranslation();
}

MonsterBuilder::~MonsterBuilder() {}

const std::string& MonsterBuilder::getShortName() const { return getName(); }

const std::string& MonsterBuilder::getName() const {
    const MonsterCGO* monster = dynamic_cast<const MonsterCGO*>(cgo.get());
    return monster ? monster->getName() : MONSTER_BUILDER_ERROR_NAME;
}

void MonsterBuilder::loadDependencies(ResourceLoaderBucket& bucket) {
    nameTagFont = bucket.getFont(eng::FontStyle(SCENE_TEXT_FONT.name, SCENE_TEXT_FONT.size, false, false));
    cgo = eng::Handle<AbstractModelCGO>();
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    if (level && level->resourceManager)
        cgo = eng::Handle<AbstractModelCGO>(level->resourceManager->getCGO<MonsterCGO>(id).get());
    if (!cgo && !cgoName.empty()) cgo = eng::Handle<AbstractModelCGO>(bucket.loadCGO<MonsterCGO>(cgoName).get());
}

eng::Handle<DynamicEntityNode> MonsterBuilder::createNode() {
    return eng::Handle<DynamicEntityNode>(new MonsterNode(eng::Handle<MonsterBuilder>(this), eng::Handle<LevelScene>(levelScene)));
}

} // namespace GameClient

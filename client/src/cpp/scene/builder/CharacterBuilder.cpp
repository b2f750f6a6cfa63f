#include "scene/builder/CharacterBuilder.h"

#include "client/LevelInstance.h"
#include "client/PersonaRegistry.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/OrientationController.h"
#include "util/SpatialUtil.h"
#include "util/Utils.h"

#include <eng/BMText>
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/SceneHints>

#include <algorithm>
#include <array>

namespace GameClient {

namespace {

// The distance byte of every announced hero: it moves on, when it moves, for 42 * 30 / 255 units.
const uint8_t CHARACTER_PATH_DISTANCE = 42;
// The one hero whose look-alike skin goes on the texture unit its material reads it from.
const char* const SECOND_UNIT_SKIN_CHARACTER = "character.varossaWrath";
const float NAME_TAG_ALPHA = 0.75f;
// Half the scene texts' size on screen: a label, not a message.
const float NAME_TAG_TEXT_SIZE = 0.5f;
// Above the model's top.
const float NAME_TAG_CLEARANCE = 0.5f;

// The update packs coordinates as 16-bit values, sent as shorts; the being builder reads them
// unsigned.
std::array<uint16_t, 3> characterBuilderPosition(const GameContract::Vector& position) {
    return {{static_cast<uint16_t>(position.x), static_cast<uint16_t>(position.y), static_cast<uint16_t>(position.z)}};
}

// The level server announces a player it could find no index for with 255.
const uint8_t NO_PLAYER_INDEX = 255;

// The announced index of the player in the level; -1 for none.
int32_t characterBuilderPlayerIndex(uint8_t announced) {
    return announced == NO_PLAYER_INDEX ? -1 : static_cast<int32_t>(announced);
}

// The registry's name of the player; the id itself without a registry, as the registry answers
// for a player it does not know.
std::string characterBuilderPersonaName(const std::string& playerId, bool shortForm) {
    const PersonaRegistry* registry = PersonaRegistry::instance();
    if (!registry) return playerId;
    return shortForm ? registry->getShortName(playerId) : registry->getName(playerId);
}

int32_t characterBuilderDesignatedJoint(const CharacterCGO& character) {
    const AnimatedRenderingType* animated = dynamic_cast<const AnimatedRenderingType*>(character.getRenderingType().get());
    return animated ? animated->getDesignatedJoint() : -1;
}

// Half the height of the definition's model, from its world bound (computed when missing).
float characterBuilderHalfHeight(const CharacterCGO& character) {
    const eng::Handle<RenderingType> renderingType = character.getRenderingType();
    const eng::Handle<eng::Node> model = renderingType ? renderingType->getModel() : eng::Handle<eng::Node>();
    if (!model) return 0.0f;
    if (!model->getWorldBound()) model->updateGeometricState(0.0f, true);
    const eng::BoundingVolume* bound = model->getWorldBound().get();
    if (const eng::BoundingBox* box = dynamic_cast<const eng::BoundingBox*>(bound)) return box->yExtent;
    if (const eng::BoundingSphere* sphere = dynamic_cast<const eng::BoundingSphere*>(bound)) return sphere->radius;
    return 0.0f;
}

} // namespace

CharacterBuilder::CharacterBuilder(LevelScene* levelScene, const GameContract::LevelPlayerInfo& info,
                                   bool isMainCharacter, bool swapOption)
    : BeingBuilder(levelScene, info.state.sgoId, info.characterId, info.state.scale, info.state.maxHealth,
                   info.state.health, info.state.yaw, characterBuilderPosition(info.state.position).data(),
                   info.state.heading, info.state.speed, CHARACTER_PATH_DISTANCE, info.state.rideObjectId),
      isMainCharacter(isMainCharacter), name(characterBuilderPersonaName(info.playerId, false)),
      shortName(characterBuilderPersonaName(info.playerId, true)), playerId(info.playerId),
      playerIndex(characterBuilderPlayerIndex(static_cast<uint8_t>(info.byteValue))), dead(info.state.dead),
      alternateDead(info.flagA), resurrectable(info.flagB), swapOption(swapOption), abilityNames(info.state.abilities),
      relicNames(info.names), upperBodyJoint(-1) {}

CharacterBuilder::CharacterBuilder(LevelScene* levelScene, const GameContract::SAAddCharacter& update,
                                   bool isMainCharacter, bool swapOption)
    : CharacterBuilder(levelScene, update.info, isMainCharacter, swapOption) {}

CharacterBuilder::~CharacterBuilder() {}

eng::Handle<CharacterCGO> CharacterBuilder::getCharacterCGO() const { return eng::dynamicHandleCast<CharacterCGO>(cgo); }

void CharacterBuilder::loadDependencies(ResourceLoaderBucket& bucket) {
    BeingBuilder::loadDependencies(bucket);
    // A definition of another kind under the name is no hero: validate then finds none.
    cgo = getCharacterCGO();
    abilities.clear();
    for (const std::string& ability : abilityNames) abilities.push_back(bucket.loadCGO<AttackAbilityCGO>(ability));
    relics.clear();
    for (const std::string& relic : relicNames) relics.push_back(bucket.loadCGO<RelicCGO>(relic));
}

void CharacterBuilder::initNode() {
    BeingBuilder::initNode();
    const eng::Handle<CharacterCGO> character = getCharacterCGO();
    if (!character) throw eng::NullHandleException(__FILE__, __LINE__);
    if (!isMainCharacter) applyLookAlikeSkin(*character);
    if (nameTagFont) attachNameTag(*character);
    upperBodyJoint = characterBuilderDesignatedJoint(*character);
}

void CharacterBuilder::applyLookAlikeSkin(const CharacterCGO& character) {
    if (!character.altTexture || !levelScene || !levelScene->getLevel()) return;
    std::vector<std::string> inUse = levelScene->getLevel()->altTextureCharacterIds;
    for (std::string& id : inUse) id = baseCharacterId(id);
    if (std::find(inUse.begin(), inUse.end(), baseCharacterId(character.name)) == inUse.end()) return;
    try {
        eng::Mesh* mesh = SpatialUtil::requireMesh(model.get(), std::string());
        const int unit = stripNumberSuffix(character.name) == SECOND_UNIT_SKIN_CHARACTER ? 2 : 0;
        if (mesh->getMaterial()) mesh->getMaterial()->setTexture(unit, character.altTexture);
    } catch (const BuilderFailure&) {
        // A model without a mesh has no skin to change.
    }
}

void CharacterBuilder::attachNameTag(const CharacterCGO& character) {
    if (!modelNode) return;
    eng::Handle<eng::BMText> tag(
        new eng::BMText("nameTag", std::string(), nameTagFont, eng::BMText::BottomCenter, eng::BMText::JustifyCenter, true));
    tag->colour = eng::ColorRGBA(1.0f, 1.0f, 1.0f, NAME_TAG_ALPHA);
    tag->setTextSize(NAME_TAG_TEXT_SIZE);
    eng::SceneHints* hints = tag->getSceneHints();
    hints->renderBucketType = eng::RenderBucketType::PostBucket;
    // A label never blocks picks or collisions.
    hints->collidable = false;
    tag->setTranslation(glm::vec3(0.0f, 2.0f * characterBuilderHalfHeight(character) + NAME_TAG_CLEARANCE, 0.0f));
    tag->propagateDirtyDown(3);
    modelNode->attachChild(tag);
    tag->propagateDirtyUp(2);
    nameTag = tag;
}

eng::Handle<DynamicEntityNode> CharacterBuilder::createNode() {
    const eng::Handle<CharacterBuilder> self(this);
    const eng::Handle<LevelScene> scene(levelScene);
    if (isMainCharacter) return eng::Handle<DynamicEntityNode>(new MainCharacterNode(self, scene));
    return eng::Handle<DynamicEntityNode>(new CharacterNode(self, scene));
}

// --- the character node made from the builder ---

CharacterNode::CharacterNode(const eng::Handle<CharacterBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : BeingNode(eng::Handle<BeingBuilder>(builder), levelScene), playerIndex(-1),
      characterCGO(builder->getCharacterCGO()) {
    // The interaction and the controllers hold handles to this node while it is made.
    setNoDelete(true);
    try {
        resurrectInteraction = new CharacterResurrect(eng::Handle<CharacterNode>(this));
        playerId = builder->playerId;
        resurrectable = builder->resurrectable;
        initCharacter(builder->upperBodyJoint);
        initFromCharacterBuilder(builder);
        modelChildren = childrenOf(spatial);
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

void CharacterNode::initFromCharacterBuilder(const eng::Handle<CharacterBuilder>& builder) {
    // A swap brings another hero's definition.
    characterCGO = builder->getCharacterCGO();
    if (runGunController) {
        runGunController->aimJoint = builder->upperBodyJoint;
        runGunController->treadMovementRules = characterCGO && characterCGO->treadMovementRules;
    }
    if (!movementController) throw eng::NullHandleException(__FILE__, __LINE__);
    movementController->movementMode = 1;
    playerIndex = builder->playerIndex;
    alive = !builder->dead;
    alternateAlive = !builder->alternateDead;
    swapOption = builder->swapOption;
    abilities = builder->abilities;
    relics = builder->relics;
    setNameSuffix(builder->nameSuffix);
}

} // namespace GameClient

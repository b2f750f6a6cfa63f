/*
 * Turns a server's add-prop update into a placed prop model for play. The constructors unpack the
 * wire values once into plain fields, loadDependencies resolves the definition from the bucket,
 * initNode poses the model and textures it for the ground it stands on, and createNode wraps the
 * builder in a prop node. Posing needs the model to exist already, and the tile textures need the
 * definition, so the definition has to be loaded before initNode runs.
 */
#include "scene/builder/PropBuilder.h"

#include "cgo/ModelCGO.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include <GameContract/Packing.h>

#include <eng/EngMath>
#include <eng/Spatial>

#include <cmath>

namespace GameClient {

namespace {

// The server packs every axis of the scale as a coordinate; the middle one is the prop's.
float propBuilderScale(const GameContract::Vector& scale) {
    // A raw y of 32832 unpacks to 32832 / 32 - 1024 = 2.0 and is used; a raw 0 unpacks to -1024
    // and falls back to 1.0. One packed step is 1/32, so the 0.01 limit rejects just zero and
    // negative scales.
    const float value = GameContract::unpackCoordinate(scale.y);
    return value > 0.01f ? value : 1.0f;
}

} // namespace

PropBuilder::PropBuilder(LevelScene* levelScene, const GameContract::SAAddProp& addProp)
    : PropBuilder(levelScene, addProp.info, std::string()) {}

PropBuilder::PropBuilder(LevelScene* levelScene, const GameContract::SAAddProp& addProp, const std::string& parentId)
    : PropBuilder(levelScene, addProp.info, parentId) {}

// The unsigned casts come before the arithmetic: a byte stored as -1 reads as 255 and gives a full
// turn, and a quantity of -1 becomes 65535 instead of a negative value.
PropBuilder::PropBuilder(LevelScene* levelScene, const GameContract::PropInfo& info, const std::string& parentId)
    : DynamicEntityBuilder(levelScene, info.goId, info.id, propBuilderScale(info.scale)),
      position(GameContract::unpackPosition(info.position)),
      orientation(static_cast<float>(static_cast<uint8_t>(info.orientation)) / 255.0f * GameContract::kTwoPi),
      value(static_cast<uint16_t>(info.quantity)), pickable(info.targetable), hasPopOutOrigin(info.useSourcePos),
      popOutOrigin(GameContract::unpackPosition(info.sourcePos)), parentId(parentId), hiddenUntilRevealed(false) {}

PropBuilder::~PropBuilder() {}

const std::string& PropBuilder::getShortName() const { return getName(); }

const std::string& PropBuilder::getName() const {
    const PropCGO* prop = dynamic_cast<const PropCGO*>(cgo.get());
    return prop ? prop->displayName : id;
}

void PropBuilder::loadDependencies(ResourceLoaderBucket& bucket) {
    // Cleared first, so that loading again with an empty definition name can't keep an earlier
    // definition.
    cgo = eng::Handle<AbstractModelCGO>();
    if (!cgoName.empty()) cgo = eng::Handle<AbstractModelCGO>(bucket.loadCGO<PropCGO>(cgoName).get());
}

void PropBuilder::initNode() {
    DynamicEntityBuilder::initNode();
    model->setTranslation(position);
    model->propagateDirtyDown(3);
    if (model->getParent()) model->propagateDirtyUp(2);

    float yaw = orientation;
    // NaN fails both loop conditions below and would otherwise reach the rotation matrix. The wrap
    // works on a local copy; the orientation field keeps the value as received.
    if (std::isnan(yaw)) yaw = 0.0f;
    while (yaw > GameContract::kTwoPi) yaw -= GameContract::kTwoPi;
    while (yaw < 0.0f) yaw += GameContract::kTwoPi;
    // At a yaw of pi / 2, s is 1 and c is 0, so the model's z axis ends up along +x and its x axis
    // along -z.
    const float s = eng::fastSin(yaw), c = eng::fastCos(yaw);
    // The rotation about the up axis by the yaw, columns x, y, z.
    const glm::mat3 rotation(glm::vec3(c, 0.0f, -s), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(s, 0.0f, c));
    model->setRotation(eng::Quaternion::fromRotationMatrix(rotation));
    model->propagateDirtyDown(3);
    if (model->getParent()) model->propagateDirtyUp(2);

    if (levelScene && levelScene->getGridNode()) {
        // The builder stores no tile, so the grid is asked by position. Without a grid, textures
        // or a prop definition with a model, the model keeps the textures it has.
        const BuiltinTextureMap& textures = levelScene->getGridNode()->texturesAt(position);
        const PropCGO* prop = dynamic_cast<const PropCGO*>(cgo.get());
        if (!textures.empty() && prop && prop->model) prop->model->applyBuiltinTextures(model, textures);
    }
}

eng::Handle<DynamicEntityNode> PropBuilder::createNode() {
    return eng::Handle<DynamicEntityNode>(
        new PropNode(eng::Handle<PropBuilder>(this), eng::Handle<LevelScene>(levelScene)));
}

} // namespace GameClient

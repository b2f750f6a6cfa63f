/*
 * Turns the packed values of a being into its model in the scene. The constructor unpacks bytes
 * and 16-bit values into angles, distances and a position; initNode later puts the model at that
 * position, takes its meshes out of picking and creates the default animation controller. The base
 * class's step runs first in validate and initNode, which build on its cgo and model.
 */
#include "scene/builder/BeingBuilder.h"

#include "client/ClientConstants.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"

#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Mesh>
#include <eng/SceneHints>
#include <eng/TextTypes>

namespace GameClient {

namespace {

// A being's own model never blocks picks.
class SetCollidableVisitor : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        // A mesh without scene hints is left as it is.
        if (eng::SceneHints* hints = mesh->getSceneHints()) hints->collidable = false;
    }
};

} // namespace

// `position` must point to three values; they are unpacked during construction and the pointer is
// not kept.
BeingBuilder::BeingBuilder(LevelScene* levelScene, const std::string& cgoName, const std::string& id, float scale,
                           int32_t maxHealth, int32_t health, uint8_t yawByte, const uint16_t* position,
                           uint8_t heading, uint8_t speed, uint8_t distance, const std::string& trainId)
    : DynamicEntityBuilder(levelScene, cgoName, id, scale), yaw(unpackAngle(yawByte)),
      pathInfo(unpackPosition(position), unpackAngle(heading), unpackDistance(speed), unpackDistance(distance)),
      trainId(trainId), maxHealth(maxHealth), health(health) {}

BeingBuilder::~BeingBuilder() {}

// Spreads 0 to 255 over a full turn with both ends included: 51 gives a fifth of a turn (72
// degrees), and 255 gives 2 pi, the same direction as 0.
float BeingBuilder::unpackAngle(uint8_t value) { return static_cast<float>(value) * eng::TWO_PI / 255.0f; }

// Covers 0 to 30 in steps of 30/255: 51 gives 6 and 255 gives 30.
float BeingBuilder::unpackDistance(uint8_t value) { return static_cast<float>(value) * 30.0f / 255.0f; }

glm::vec3 BeingBuilder::unpackPosition(const uint16_t* values) {
    if (!values) throw eng::NullHandleException(__FILE__, __LINE__);
    // Each axis runs from -1024 to just below 1024 in steps of 1/32: 0 gives -1024, 32768 gives 0
    // and 33000 gives 7.25.
    return glm::vec3(values[0] / 32.0f - 1024.0f, values[1] / 32.0f - 1024.0f, values[2] / 32.0f - 1024.0f);
}

void BeingBuilder::loadDependencies(ResourceLoaderBucket& bucket) {
    nameTagFont = bucket.getFont(eng::FontStyle(SCENE_TEXT_FONT.name, SCENE_TEXT_FONT.size, false, false));
    DynamicEntityBuilder::loadDependencies(bucket);
}

void BeingBuilder::validate() {
    DynamicEntityBuilder::validate();
    if (!cgo->getRenderingType())
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("couldn't find rendering type for CGO `%s'", cgo));
}

void BeingBuilder::initNode() {
    DynamicEntityBuilder::initNode();
    if (!model) throw eng::NullHandleException(__FILE__, __LINE__);
    SetCollidableVisitor collidable;
    model->acceptVisitor(collidable, true);
    // Sets only the translation; the rotation and scale of the local transform stay as the base
    // class left them.
    model->editLocalTransform().translation = pathInfo.position;
    // The transform was edited in place, so the change is announced by hand, downwards and, when
    // the model already hangs under a parent, upwards too.
    model->propagateDirtyDown(3);
    if (model->getParent()) model->propagateDirtyUp(2);
    // Without a level scene the controller is created with an empty event manager handle.
    defaultAnimationController = cgo->createDefaultAnimationController(
        levelScene ? levelScene->getAnimationEventManager() : eng::Handle<eng::AnimationEventManager>(), model);
}

} // namespace GameClient

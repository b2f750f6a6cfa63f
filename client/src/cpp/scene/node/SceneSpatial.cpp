/*
 * Binds a tree of engine spatials to the game's scene and runs its life there. The constructor
 * points the tree back at this object, and init builds the animation controller, the keyframe
 * effect manager and the base material set. attachedToScene and detachedFromScene then bring
 * controllers and effects in and out, and destroy takes the rest apart in a fixed order. Other
 * scene nodes are hung on a named child, on a skeleton joint, in the world, or on one of two
 * follower nodes that copy this node's transform. Highlights and materials are kept as stacks with
 * the newest entry first, so an entry can be withdrawn by id in whatever order.
 */
#include "scene/node/SceneSpatial.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/MaterialTypes.h"
#include "fx/AnimationFXController.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SpatialFXController.h"
#include "scene/node/LevelScene.h"
#include "scene/node/ListenerAttachmentPoint.h"
#include "scene/node/controllers/AbstractSpatialController.h"
#include "scene/node/controllers/AlphaController.h"
#include "scene/node/controllers/AnimationController.h"
#include "util/SpatialUtil.h"

#include <eng/AttachmentPoint>
#include <eng/BoundingVolume>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>

#include <algorithm>
#include <ostream>

namespace GameClient {

namespace {

eng::Logger sceneSpatialLogger("com.corvane.client.scene.node.SceneSpatial", __FILE__);

const std::string ROOT_NAME = "Root";
const std::string TORSO_NAME = "Torso";
const std::string TARGET_NAME = "Target";

// Names that stand for the model's root spatial, so callers test this before searching the
// children. The match is exact: an empty name and "Root" pass, while "root" is looked up as an
// ordinary child.
bool isRootName(const std::string& name) {
    return name.empty() || name == ROOT_NAME || name == TORSO_NAME || name == TARGET_NAME;
}

// Leads every engine spatial of the model back to its scene node.
class SetUserData : public eng::Visitor {
public:
    explicit SetUserData(SceneSpatial* node) : node(node) {}
    // getRemainingTime casts userData straight back to SceneSpatial, so nothing but a SceneSpatial
    // pointer or null may be stored here. The destructor passes null to cut the link.
    void visit(eng::Spatial* spatial) override { spatial->userData = node; }

private:
    SceneSpatial* node;
};

// The model's mesh names in visiting order and their materials, but for the name tag.
class GetMeshMaterials : public eng::MeshVisitor {
public:
    // Meshes that share a name are each listed in names, but the map keeps the material of the one
    // visited last.
    void visitMesh(eng::Mesh* mesh) override {
        if (mesh->getName() == "nameTag") return;
        names.push_back(mesh->getName());
        materials[mesh->getName()] = mesh->getMaterial();
    }

    std::vector<std::string> names;
    std::map<std::string, eng::Handle<eng::Material> > materials;
};

class SetAlpha : public eng::MeshVisitor {
public:
    explicit SetAlpha(float alpha) : alpha(alpha) {}
    void visitMesh(eng::Mesh* mesh) override { mesh->setOpacity(alpha); }

private:
    float alpha;
};

// Switches the material's highlight on with the colour and pulse, where the material has both
// uniforms; off everywhere when `on` is clear.
class SetHighlightingColor : public eng::MeshVisitor {
public:
    SetHighlightingColor(bool on, const glm::vec4& colour, const glm::vec3& pulse)
        : on(on), colour(colour), pulse(pulse) {}
    void visitMesh(eng::Mesh* mesh) override {
        eng::Material* material = mesh->getMaterial().get();
        if (!material) return;
        // setDefine marks the define list changed only when the switch flips.
        if (!on) {
            material->setDefine(MaterialNames::HIGHLIGHT(), false);
            return;
        }
        eng::MaterialUniform* colourUniform = material->getUniform(MaterialNames::highlightColor());
        eng::MaterialUniform* pulseUniform = material->getUniform(MaterialNames::highlightPulse());
        if (!colourUniform || !pulseUniform) return;
        material->setDefine(MaterialNames::HIGHLIGHT(), true);
        colourUniform->setVec4(colour);
        // A three-component vector: the uniform's own code decides how many elements the shader reads.
        pulseUniform->setVec4(glm::vec4(pulse, 0.0f));
    }

private:
    bool on;
    glm::vec4 colour;
    glm::vec3 pulse;
};

// Switches the "GRAYSCALE" define of every mesh's material, and its "grayScale" uniform where the
// material has one.
class SetGrayscale : public eng::MeshVisitor {
public:
    explicit SetGrayscale(bool on) : on(on) {}
    void visitMesh(eng::Mesh* mesh) override {
        eng::Material* material = mesh->getMaterial().get();
        if (!material) return;
        material->setDefine(MaterialNames::GRAYSCALE(), on);
        if (eng::MaterialUniform* uniform = material->getUniform(MaterialNames::grayScale()))
            uniform->setFloat(on ? 1.0f : 0.0f);
    }

private:
    bool on;
};

// The local transform of a moved spatial is written: its subtree and its ancestors' bounds follow.
void transformChanged(eng::Spatial& spatial) { spatial.markDirty(eng::DirtyEvent::TransformChanged); }

// Diagnostic used by attach when a named node is missing: it logs the names that do exist under
// this node, so that a misspelt attachment name can be spotted.
class DumpNodeNames : public eng::Visitor {
public:
    void visit(eng::Spatial* spatial) override { ENG_LOG_WARN(sceneSpatialLogger, "name: %s", spatial->getName()); }
};

} // namespace

// Keyframe names of the node's life cycle. "create" fires from attachedToScene, "destroy" from
// destroy, and "visible" and "hidden" from applyAlpha when a fade reaches exactly 1 or 0.
const std::string SceneSpatial::KEYFRAME_WITHDRAW = "withdraw";
const std::string SceneSpatial::KEYFRAME_DESTROY = "destroy";
const std::string SceneSpatial::KEYFRAME_HIDE = "hide";
const std::string SceneSpatial::KEYFRAME_VISIBLE = "visible";
const std::string SceneSpatial::KEYFRAME_HIDDEN = "hidden";
const std::string SceneSpatial::KEYFRAME_SHOW = "show";
const std::string SceneSpatial::KEYFRAME_CREATE = "create";

SceneSpatial::SceneSpatial(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& spatial,
                           const eng::Handle<AbstractModelCGO>& modelCGO,
                           const eng::Handle<AnimationControllerBuilder>& builder)
    : remainingTimeFloor(0.0f), fxFlags(0), hasTile(false), tileColumn(0.0f), tileRow(0.0f), auxiliaryValue(0),
      factor(1.0f), spatial(spatial), levelScene(levelScene), resumeIdle(false), grayscale(false), nextHighlightId(0),
      nextMaterialSetId(0), flags(0) {
    name = spatial->getName();
    // Null when the spatial is a leaf that can have no children. Local attachments and
    // replaceModel need a node, and each checks this member first.
    node = spatial->asNode();
    // Must run before other scene nodes are hung under the spatial: the visitor writes to the
    // whole subtree and would claim their spatials for this node.
    SetUserData visitor(this);
    spatial->acceptVisitor(visitor, true);
    init(modelCGO, builder);
}

SceneSpatial::~SceneSpatial() {
    // Engine spatials outlive their node when someone else still holds them; they must not lead
    // back to a node that is gone.
    if (spatial) {
        SetUserData visitor(nullptr);
        spatial->acceptVisitor(visitor, true);
    }
}

// Shared by the constructor and replaceModel. It reads names and materials from whatever hangs
// under the spatial at that moment, so foreign children have to be out of the tree when it runs.
void SceneSpatial::init(const eng::Handle<AbstractModelCGO>& model, const eng::Handle<AnimationControllerBuilder>& builder) {
    modelCGO = model;
    if (builder) animationController = new AnimationController(this, builder);
    // A keyframe label, if one is set, takes the place of the spatial's name as the manager's
    // label.
    keyframeFXManager = new KeyframeFXManager(keyframeLabel.empty() ? name : keyframeLabel);
    if (modelCGO) keyframeFXManager->addKeyframeFXMap(modelCGO->getFxs());
    GetMeshMaterials meshes;
    spatial->acceptVisitor(meshes, true);
    meshNames = meshes.names;
    highlights.clear();
    materialSets.clear();
    nextMaterialSetId = 0;
    // The model's own materials form the bottom set, with id 0. popMaterials falls back on it when
    // no pushed set names a mesh any more.
    MaterialSet own;
    own.id = nextMaterialSetId++;
    own.materials = meshes.materials;
    materialSets.push_back(own);
}

const eng::Handle<AbstractModelCGO>& SceneSpatial::getModelCGO() const { return modelCGO; }

// Runs once; later calls return at the flag. The order matters: the node leaves the scene while it
// still counts as alive, "destroy" fires while the effect manager still exists, and the animation
// controller goes after the pose listeners because the pose is reached through it.
void SceneSpatial::destroy() {
    if (flags & Destroyed) return;
    if (flags & AttachedToScene) detachedFromScene();
    // Set before the keyframe and the teardown, so a callback that calls destroy again returns at
    // once. From here on fireKeyframe lets nothing through but "destroy".
    flags |= Destroyed;
    // When the whole level is being torn down the keyframe is skipped, so no destroy effects start
    // in a scene that is going away.
    if (levelScene && !levelScene->isDestroying()) fireKeyframe(KEYFRAME_DESTROY);

    // Destroying an FX detaches it from this node, which edits attachedFX.
    const std::vector<eng::Handle<SpatialFXController> > fx(attachedFX.begin(), attachedFX.end());
    for (const auto& controller : fx) controller->destroy();
    attachedFX.clear();

    // The two followers are placed in the world and would not disappear with this node's subtree,
    // so they are released explicitly.
    releaseRootNoRotate();
    releaseTorso();

    // Works on a copy, since onNodeDestroyed may lead back into removeController, which reorders
    // and shrinks the list. Plain engine controllers get no callback and are simply dropped.
    const std::vector<ControllerEntry> entries(controllers);
    for (const auto& entry : entries) {
        AbstractSpatialController* own = dynamic_cast<AbstractSpatialController*>(entry.first.get());
        if (own) own->onNodeDestroyed();
    }
    controllers.clear();

    if (keyframeFXManager) {
        // The local handle keeps the manager alive until clear returns, even if an effect being
        // cleared makes this node let go of its own handle.
        const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
        manager->clear();
        keyframeFXManager = nullptr;
    }
    // The pose keeps plain pointers to the joint attachments and the listener hub: they leave it
    // before this node lets them go.
    if (eng::SkeletonPose* pose = animationController ? animationController->getSkeletonPose() : nullptr) {
        for (const auto& point : attachmentPoints) pose->removeListener(point.get());
        if (listenerAttachmentPoint) pose->removeListener(listenerAttachmentPoint.get());
    }
    attachmentPoints.clear();
    listenerAttachmentPoint = nullptr;
    if (animationController) {
        animationController->onNodeDestroyed();
        animationController = nullptr;
    }
    if (alphaController) {
        alphaController->stop();
        alphaController = nullptr;
    }
    // Covers the listeners recorded by addTransformListener, which are those placed on the root
    // spatial itself.
    for (const auto& listener : spatialListeners) spatial->removeTransformListener(listener);
    spatialListeners.clear();
}

void SceneSpatial::setGrayscale(bool on) {
    // An unchanged state ends here, which saves a walk over the meshes and their material defines.
    if (on == grayscale) return;
    grayscale = on;
    SetGrayscale visitor(on);
    spatial->acceptVisitor(visitor, true);
}

bool SceneSpatial::intersects(const eng::Handle<eng::BoundingVolume>& volume) const {
    const eng::Handle<eng::BoundingVolume>& bound = spatial->getWorldBound();
    // A spatial without a world bound intersects nothing.
    return bound && bound->intersects(volume);
}

// Swaps the model under an existing scene node, so that holders of this node and things attached
// to it keep their references. The new parts are attached first, the remaining children are set
// aside while init reads the tree, and then those are hung back.
void SceneSpatial::replaceModel(const eng::Handle<AbstractModelCGO>& model, const eng::Handle<eng::Spatial>& newModel,
                                const eng::Handle<AnimationControllerBuilder>& builder) {
    const eng::Handle<eng::Node> engineNode = node;
    if (!engineNode) eng::throwNullHandleException(__LINE__);
    // What the new model brings joins the node; everything else hung under it waits aside.
    std::vector<eng::Handle<eng::Spatial> > fromModel;
    // The child list is copied because attaching a child to another node can take it out of the
    // list being walked.
    if (const eng::Node* root = newModel->asNode()) fromModel.assign(root->getChildren().begin(), root->getChildren().end());
    for (const auto& child : fromModel) engineNode->attachChild(child);
    if (keyframeFXManager) {
        const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
        // Effects of the old model are withdrawn before the manager is dropped, as init puts a new
        // one in its place.
        manager->withdrawAll(true);
        keyframeFXManager = nullptr;
    }
    if (animationController) animationController->onNodeDestroyed();
    std::vector<eng::Handle<eng::Spatial> > aside;
    const std::vector<eng::Handle<eng::Spatial> > children(engineNode->getChildren().begin(),
                                                          engineNode->getChildren().end());
    for (const auto& child : children) {
        if (std::find(fromModel.begin(), fromModel.end(), child) != fromModel.end()) continue;
        child->removeFromParent();
        aside.push_back(child);
    }
    // With the other children aside, the visitor marks just the new model's parts. Were they still
    // attached, scene nodes hanging here would have their userData overwritten and their meshes
    // would enter this node's base material set.
    SetUserData visitor(this);
    spatial->acceptVisitor(visitor, true);
    init(model, builder);
    for (const auto& child : aside) engineNode->attachChild(child);
}

// Compares the joint node by identity, not by name, and gives an empty handle when no attachment
// uses it.
eng::Handle<eng::AttachmentPoint> SceneSpatial::findAttachmentPointOfNode(const eng::Spatial* jointNode) const {
    for (const auto& point : attachmentPoints)
        if (point->getSpatial().get() == jointNode) return point;
    return eng::Handle<eng::AttachmentPoint>();
}

// A destroyed node takes no more effects: the controller is not added, and the result is whether
// it withdraws by itself. Otherwise it is handed to the manager and the result is true.
bool SceneSpatial::addFXController(const eng::Handle<FXController>& controller,
                                   const eng::Handle<WithdrawType>& withdrawType) {
    if (isDestroyed()) return controller->isSelfWithdrawing();
    keyframeFXManager->addController(controller, withdrawType);
    return true;
}

// The other overloads end up here. A destroyed node ignores keyframes except "destroy", which
// destroy fires after it has set the flag.
void SceneSpatial::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                                const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& receiver) {
    if (isDestroyed() && keyframe != KEYFRAME_DESTROY) return;
    // destroy releases the manager; "destroy" fires before that, and nothing is left to hit after.
    if (!keyframeFXManager) return;
    // A keyframe may start something that destroys this node, and destroy clears the member. The
    // local handle keeps the manager alive until the hit is done.
    const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
    manager->keyframeHit(levelScene, eng::Handle<SceneSpatial>(this), keyframe, attachment, context, receiver);
}

void SceneSpatial::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                                const eng::Handle<FXContext>& context) {
    fireKeyframe(keyframe, attachment, context, eng::Handle<SceneSpatial>());
}

// Supplies what the caller left out: the manager's default context, or a new one around this node
// if there is none, with the default attachment and no receiver.
void SceneSpatial::fireKeyframe(const std::string& keyframe) {
    eng::Handle<FXContext> context;
    if (keyframeFXManager) context = keyframeFXManager->getDefaultContext();
    if (!context) context = new FXContext(eng::Handle<SceneSpatial>(this));
    fireKeyframe(keyframe, AttachmentType::DEFAULT, context);
}

// Entry for keyframes that come with an animation name and a kind. After destruction, or without a
// manager, they are dropped silently.
void SceneSpatial::forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) {
    if (isDestroyed() || !keyframeFXManager) return;
    const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
    manager->dispatchKeyframe(kind, animationName, keyframeName);
}

int32_t SceneSpatial::pushHighlight() { return pushHighlight(getHighlightColour(), glm::vec3(2.0f, 2.0f, 1.0f)); }

// The newest highlight is the visible one and older ones wait behind it. The returned id is what
// popHighlight needs; ids count upward and are not reused when an entry is popped.
int32_t SceneSpatial::pushHighlight(const glm::vec4& colour, const glm::vec3& pulse) {
    Highlight entry;
    entry.id = nextHighlightId++;
    entry.colour = colour;
    entry.pulse = pulse;
    highlights.push_front(entry);
    reapplyHighlight();
    return entry.id;
}

// Entries may be popped in any order. With ids 0, 1 and 2 pushed, popping 1 changes nothing on
// screen since 2 is in front; popping 2 then brings back 0. An unknown id is ignored.
void SceneSpatial::popHighlight(int32_t id) {
    for (auto it = highlights.begin(); it != highlights.end(); ++it) {
        if (it->id != id) continue;
        // Has to be read before the erase, which makes the iterator invalid.
        const bool front = it == highlights.begin();
        highlights.erase(it);
        if (front) reapplyHighlight();
        return;
    }
}

// Brings the meshes in line with the front entry, or switches the highlight off when the stack is
// empty. The materials hold just one colour and pulse, so the stack is the record of the rest.
void SceneSpatial::reapplyHighlight() {
    if (highlights.empty()) {
        SetHighlightingColor off(false, glm::vec4(0.0f), glm::vec3(0.0f));
        spatial->acceptVisitor(off, true);
        return;
    }
    SetHighlightingColor on(true, highlights.front().colour, highlights.front().pulse);
    spatial->acceptVisitor(on, true);
}

// Applies one step of a fade. The end values are compared exactly: 1.0 fires "visible", 0.0 fires
// "hidden", and 0.5 fires neither. A repeated call with an end value fires its keyframe again.
void SceneSpatial::applyAlpha(float alpha) {
    if (alpha == 1.0f) fireKeyframe(KEYFRAME_VISIBLE);
    else if (alpha == 0.0f) fireKeyframe(KEYFRAME_HIDDEN);
    // At alpha 0 the node is culled altogether rather than drawn fully transparent; the first step
    // above 0 undoes that. Hints other than Always are left as they are while alpha is above 0.
    // setCullHint carries the change to the followers too.
    const eng::CullHint hint = spatial->getSceneHints()->cullHint;
    if (alpha == 0.0f && hint != eng::CullHint::Always) setCullHint(static_cast<int32_t>(eng::CullHint::Always));
    else if (alpha > 0.0f && hint == eng::CullHint::Always) setCullHint(static_cast<int32_t>(eng::CullHint::Dynamic));
    SetAlpha visitor(alpha);
    spatial->acceptVisitor(visitor, true);
}

eng::EngTransform SceneSpatial::getTorsoTransform() const { return spatial->getWorldTransform(); }

glm::vec3 SceneSpatial::getWorldTranslation() const { return spatial->getWorldTranslation(); }

// The attachment decides where the listener goes: on the root spatial for world attachments, on
// the joint hub for attachment points, and otherwise on the root or a named child.
// removeTransformListener finds it again by the same data, so pass it an attachment with the same
// kind, point type and name.
void SceneSpatial::addTransformListener(const AttachmentType& attachment,
                                        const eng::Handle<eng::TransformListener>& listener) {
    listener->offset = attachment.offset;
    if (attachment.kind == AttachmentType::World) {
        spatial->addTransformListener(listener);
        spatialListeners.push_back(listener);
        return;
    }
    if (attachment.pointType == AttachmentType::AttachmentPoint) {
        if (!animationController) {
            ENG_LOG_ERROR(sceneSpatialLogger, "%s: scene spatial doesn't support attachment points", this);
            return;
        }
        const AttachmentPoint* point = animationController->findAttachmentPoint(attachment.pointName);
        eng::SkeletonPose* pose = animationController->getSkeletonPose();
        if (!point || !pose) {
            ENG_LOG_DEBUG(sceneSpatialLogger, "%s: transform listener: joint `%s' not found", this, attachment.pointName);
            return;
        }
        // One hub serves the joint listeners of this node. It is made on first use and registered
        // with the pose once, however many listeners join it.
        if (!listenerAttachmentPoint) {
            listenerAttachmentPoint = new ListenerAttachmentPoint(spatial);
            pose->addListener(listenerAttachmentPoint.get());
        }
        listenerAttachmentPoint->add(listener, point->second);
        // Tells the listener the joint's present transform at once, so that it need not wait for
        // the next pose update to be in place.
        listener->notify(listenerAttachmentPoint->jointTransform(*pose, point->second));
        return;
    }
    const eng::Handle<eng::Spatial> target = resolveListenerTarget(attachment);
    if (!target) return;
    target->addTransformListener(listener);
    // Listeners on a named child are not recorded; the list serves destroy, which clears the root
    // spatial alone.
    if (target == spatial) spatialListeners.push_back(listener);
}

void SceneSpatial::removeTransformListener(const AttachmentType& attachment,
                                           const eng::Handle<eng::TransformListener>& listener) {
    if (attachment.kind == AttachmentType::World) {
        spatial->removeTransformListener(listener);
        spatialListeners.erase(std::remove(spatialListeners.begin(), spatialListeners.end(), listener),
                               spatialListeners.end());
        return;
    }
    if (attachment.pointType == AttachmentType::AttachmentPoint) {
        if (!animationController || !listenerAttachmentPoint) return;
        const AttachmentPoint* point = animationController->findAttachmentPoint(attachment.pointName);
        if (!point) return;
        // A true result means the hub has done its service: it is taken off the pose before the
        // handle is dropped, because the pose has a plain pointer to it. The next joint listener
        // makes a new hub.
        if (listenerAttachmentPoint->remove(listener, point->second)) {
            if (eng::SkeletonPose* pose = animationController->getSkeletonPose())
                pose->removeListener(listenerAttachmentPoint.get());
            listenerAttachmentPoint = nullptr;
        }
        return;
    }
    const eng::Handle<eng::Spatial> target = resolveListenerTarget(attachment);
    if (!target) return;
    target->removeTransformListener(listener);
    if (target == spatial)
        spatialListeners.erase(std::remove(spatialListeners.begin(), spatialListeners.end(), listener),
                               spatialListeners.end());
}

// Used for both adding and removing, so that the two agree on the target. An empty handle means
// that the name was not found or that the spatial cannot have children.
eng::Handle<eng::Spatial> SceneSpatial::resolveListenerTarget(const AttachmentType& attachment) const {
    // "Torso" listeners follow the root spatial, not the torso follower.
    if (isRootName(attachment.pointName)) return spatial;
    if (!node) {
        ENG_LOG_ERROR(sceneSpatialLogger, "%s: this scene spatial doesn't support attachments", this);
        return eng::Handle<eng::Spatial>();
    }
    const eng::Handle<eng::Spatial> target = node->findChild(attachment.pointName);
    if (!target) ENG_LOG_DEBUG(sceneSpatialLogger, "%s: transform listener: node `%s' not found", this, attachment.pointName);
    return target;
}

// Computes where an attachment would sit in the world without attaching anything. A missing child
// or joint is not a failure: it is logged, the root's world transform is used without the
// attachment's offset, and the result is still true.
bool SceneSpatial::getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const {
    if (attachment.pointType == AttachmentType::Node) {
        // Tested ahead of isRootName, which accepts "Torso" as well and would otherwise take the
        // branch below.
        if (attachment.pointName == TORSO_NAME) {
            out = attachment.apply(getTorsoTransform());
            return true;
        }
        if (isRootName(attachment.pointName)) {
            out = attachment.apply(*spatial);
            return true;
        }
        const eng::Handle<eng::Spatial> child = node ? node->findChild(attachment.pointName) : eng::Handle<eng::Spatial>();
        if (child) {
            out = attachment.apply(*child);
            return true;
        }
    } else if (attachment.pointType == AttachmentType::AttachmentPoint && animationController) {
        const AttachmentPoint* point = animationController->findAttachmentPoint(attachment.pointName);
        const eng::SkeletonPose* pose = animationController->getSkeletonPose();
        // The joint index is checked against the pose's current transforms: with 3 joints, 0 to 2
        // are usable, and an index of 3 or -1 leads to the fallback.
        if (point && pose && point->second >= 0 &&
            static_cast<size_t>(point->second) < pose->getGlobalTransforms().size()) {
            // Works on a copy, so the pose stays untouched. The pose's transforms are relative to
            // the model; multiplying by the root's world transform in front brings the joint into
            // world space.
            eng::EngTransform joint = pose->getGlobalTransforms()[point->second];
            joint.preMultiply(spatial->getWorldTransform());
            out = attachment.apply(joint);
            return true;
        }
    }
    ENG_LOG_DEBUG(sceneSpatialLogger, "%s: attach: child or joint `%s' not found", this, attachment.pointName);
    out = spatial->getWorldTransform();
    return true;
}

void SceneSpatial::attachedToScene() {
    ENG_LOG_TRACE(sceneSpatialLogger, "%s: attachedToScene", name);
    flags |= AttachedToScene;
    // "create" fires once for each stay in the scene. detachedFromScene clears the bit together
    // with AttachedToScene, so a node that comes back fires it again.
    if (!(flags & CreateFired)) {
        flags |= CreateFired;
        fireKeyframe(KEYFRAME_CREATE);
    }
    if (animationController) animationController->start();
    // A copy, because onAttachedToScene may add or remove controllers. One added during the loop
    // is not in the copy, but addController registers it itself since the attached flag is already
    // set.
    const std::vector<ControllerEntry> entries(controllers);
    for (const auto& entry : entries) {
        getSpatialControllerManager()->addController(entry.first, controllerTarget(entry.second));
        AbstractSpatialController* own = dynamic_cast<AbstractSpatialController*>(entry.first.get());
        if (own) own->onAttachedToScene();
    }
    // Set by detachedFromScene, so "idle" is started here on a return to the scene and not on the
    // first entry.
    if (animationController && resumeIdle) {
        animationController->playAnimation("idle");
        resumeIdle = false;
    }
}

void SceneSpatial::detachedFromScene() {
    ENG_LOG_TRACE(sceneSpatialLogger, "%s: detachedFromScene", name);
    if (!(flags & AttachedToScene)) return;
    if (keyframeFXManager) {
        const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
        manager->withdrawAll(true);
    }
    // Cleared before the loop, so a removeController call made from a callback just edits the list
    // and leaves the manager to this loop.
    flags &= static_cast<uint8_t>(~(AttachedToScene | CreateFired));
    const std::vector<ControllerEntry> entries(controllers);
    for (const auto& entry : entries) {
        getSpatialControllerManager()->removeController(entry.first, controllerTarget(entry.second));
        AbstractSpatialController* own = dynamic_cast<AbstractSpatialController*>(entry.first.get());
        if (own) own->onDetachedFromScene();
    }
    if (animationController) resumeIdle = true;
}

// Places the child by the attachment and starts its life in the scene. World attachments get a
// computed transform and go to the level scene; the rest are hung in this node's tree, with the
// offset as local transform. On false the child's attachedToScene has not been called from here.
bool SceneSpatial::attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                          const eng::Handle<SpatialFXController>& fx) {
    // The child takes over this node's tile, so things attached to it in turn receive the same
    // one.
    if (hasTile) {
        child->hasTile = true;
        child->tileColumn = tileColumn;
        child->tileRow = tileRow;
    }
    if (attachment.kind == AttachmentType::World) {
        eng::EngTransform out;
        if (!getAttachmentTransform(attachment, out)) return false;
        child->spatial->setTransform(out);
        child->spatial->updateWorldTransform(true);
        child->spatial->updateWorldBound(true);
        if (fx) {
            fx->attachToWorld(levelScene, child);
            fx->markAttached();
        } else {
            levelScene->addFX(child);
        }
        return true;
    }
    if (!node) {
        ENG_LOG_ERROR(sceneSpatialLogger, "%s: this scene spatial doesn't support attachments", this);
        return false;
    }
    // The offset places the child; its own scale stays.
    const glm::vec3 scale = child->spatial->getScale();
    eng::EngTransform placed = attachment.offset;
    placed.scale = scale;
    child->spatial->setTransform(placed);

    if (attachment.pointType == AttachmentType::AttachmentPoint) {
        if (!animationController ||
            !attachToJoint(child->spatial, attachment.pointName, attachment.ignoreParentRotation)) {
            ENG_LOG_DEBUG(sceneSpatialLogger, "%s: attach: joint `%s' not found", this, attachment.pointName);
            return false;
        }
    } else if (attachment.pointType == AttachmentType::Node) {
        // Picks the parent for a node attachment. ignoreParentRotation is asked before the torso,
        // so "Torso" with that flag goes to the follower without rotation; "Root" without it goes
        // directly under this node. detach tests in the same order and must stay in step.
        eng::Handle<eng::Node> parent = node;
        if (!isRootName(attachment.pointName)) {
            const eng::Handle<eng::Spatial> found = node->findChild(attachment.pointName);
            // A spatial of that name that is a leaf cannot take children, so it is treated like a
            // missing one.
            parent = found ? eng::Handle<eng::Node>(found->asNode()) : eng::Handle<eng::Node>();
            if (!parent) {
                ENG_LOG_DEBUG(sceneSpatialLogger, "%s: attach: node `%s' not found", this, attachment.pointName);
                DumpNodeNames dump;
                node->acceptVisitor(dump, true);
                return false;
            }
        } else if (attachment.ignoreParentRotation) {
            parent = rootNoRotateParent();
        } else if (attachment.pointName == TORSO_NAME) {
            parent = torsoParent();
        }
        parent->attachChild(child->spatial);
    }
    child->spatial->updateWorldTransform(true);
    child->spatial->updateWorldBound(true);
    // The followers live in the world, not under this node.
    for (SceneSpatial* follower : {rootNoRotateChild.get(), torsoChild.get()}) {
        // A follower without a parent was just created and still has to enter the world. One that
        // already has a parent got there with an earlier attachment and must not be added twice.
        if (!follower || follower->spatial->getParent()) continue;
        follower->spatial->updateWorldBound(false);
        levelScene->addFX(eng::Handle<SceneSpatial>(follower));
    }
    child->attachedToScene();
    if (fx) {
        fx->markAttached();
        // attachedFX holds the effects that destroy has to end along with this node. A repeated
        // insert leaves the set as it was and is merely logged.
        if (!attachedFX.insert(fx).second)
            ENG_LOG_WARN(sceneSpatialLogger, "Reattaching spatial controller %s to SceneSpatial %s", fx, this);
    }
    return true;
}

// Counterpart of attach; the attachment has to name the same place that was used there. If the
// child turns out not to hang anywhere, the result is false and neither the child nor the effect
// is told of a detachment.
bool SceneSpatial::detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                          const eng::Handle<SpatialFXController>& fx) {
    if (attachment.kind == AttachmentType::World) {
        if (fx) {
            fx->detachFromWorld(levelScene, child);
            fx->markDetached();
        } else {
            levelScene->removeFromScene(child);
        }
        return true;
    }
    if (!node) return false;
    bool result = true;
    if (attachment.pointType == AttachmentType::AttachmentPoint) {
        if (!animationController || !detachFromJoint(child->spatial, attachment.pointName)) return false;
    } else if (attachment.pointType == AttachmentType::Node) {
        result = child->spatial->removeFromParent();
        const std::string& pointName = attachment.pointName;
        // An empty name leaves the follower in place: only the named root points release it.
        const bool namedRoot = pointName == ROOT_NAME || pointName == TORSO_NAME || pointName == TARGET_NAME;
        // A follower is shared by the children attached to it and goes with the last one: with two
        // children, the first detach leaves it in place and the second releases it. Asking for
        // this when no follower exists raises a null handle exception.
        if (namedRoot && attachment.ignoreParentRotation) {
            if (!rootNoRotateChild) eng::throwNullHandleException(__LINE__);
            if (rootNoRotateChild->node->getNumberOfChildren() == 0) releaseRootNoRotate();
        } else if (pointName == TORSO_NAME) {
            if (!torsoChild) eng::throwNullHandleException(__LINE__);
            if (torsoChild->node->getNumberOfChildren() == 0) releaseTorso();
        }
    }
    if (!result) return false;
    child->detachedFromScene();
    if (fx) {
        fx->markDetached();
        if (attachedFX.erase(fx) == 0)
            ENG_LOG_WARN(sceneSpatialLogger, "Failed detaching spatial controller %s from SceneSpatial %s", fx, this);
    }
    return result;
}

// Creates the follower on first use. It is a scene node of its own that gets this node's position
// through the listener; attach brings it into the world afterwards.
eng::Handle<eng::Node> SceneSpatial::rootNoRotateParent() {
    if (!rootNoRotateChild) {
        const eng::Handle<SceneSpatial> follower(new SceneSpatial(levelScene, new eng::Node("RootNoRotateNode")));
        rootNoRotateChild = follower;
        rootNoRotateListener = new RootNoRotateListener(follower);
        spatial->addTransformListener(rootNoRotateListener);
    }
    return rootNoRotateChild->node;
}

// Works like rootNoRotateParent, but its listener copies the full torso transform, rotation and
// scale included.
eng::Handle<eng::Node> SceneSpatial::torsoParent() {
    if (!torsoChild) {
        const eng::Handle<SceneSpatial> follower(new SceneSpatial(levelScene, new eng::Node("TorsoNode")));
        torsoChild = follower;
        torsoListener = new TorsoListener(follower, this);
        spatial->addTransformListener(torsoListener);
    }
    return torsoChild->node;
}

// The member is cleared first while the local handle keeps the follower alive, so code reached
// from detachedFromScene already sees this node without a follower. Calling it with no follower
// does nothing.
void SceneSpatial::releaseRootNoRotate() {
    if (!rootNoRotateChild) return;
    const eng::Handle<SceneSpatial> follower = rootNoRotateChild;
    rootNoRotateChild = nullptr;
    if (follower->node) {
        follower->spatial->removeFromParent();
        follower->detachedFromScene();
    }
    spatial->removeTransformListener(rootNoRotateListener);
    rootNoRotateListener = nullptr;
}

void SceneSpatial::releaseTorso() {
    if (!torsoChild) return;
    const eng::Handle<SceneSpatial> follower = torsoChild;
    torsoChild = nullptr;
    if (follower->node) {
        follower->spatial->removeFromParent();
        follower->detachedFromScene();
    }
    spatial->removeTransformListener(torsoListener);
    torsoListener = nullptr;
}

// Takes over the translation alone. If the owner stands at (5, 0, 2) and has turned by 90 degrees,
// the follower moves to (5, 0, 2) and keeps its own rotation and scale.
void SceneSpatial::RootNoRotateListener::applyTransform(const eng::EngTransform& world) {
    eng::Spatial& moved = *follower->getSpatial();
    moved.editLocalTransform().translation = world.translation;
    transformChanged(moved);
    moved.updateWorldTransform(true);
}

// The transform passed in is ignored and the owner is asked instead, so getTorsoTransform remains
// the one place that defines where the torso is.
void SceneSpatial::TorsoListener::applyTransform(const eng::EngTransform&) {
    eng::Spatial& moved = *follower->getSpatial();
    moved.setTransform(owner->getTorsoTransform());
    transformChanged(moved);
    moved.updateWorldTransform(true);
}

// Puts the child under a new joint node that the pose moves from then on, so the child's own local
// transform stays free for the offset. Each attachment gets its own joint node, even where several
// share a joint.
bool SceneSpatial::attachToJoint(const eng::Handle<eng::Spatial>& child, const std::string& pointName,
                                 bool ignoreParentRotation) {
    const AttachmentPoint* entry = animationController->findAttachmentPoint(pointName);
    eng::SkeletonPose* pose = animationController->getSkeletonPose();
    if (!entry || !pose) {
        ENG_LOG_DEBUG(sceneSpatialLogger, "attach `%s' to `%s' failed due to missing attachment point", child, pointName);
        return false;
    }
    const eng::Handle<eng::Node> jointNode(new eng::Node(std::string()));
    jointNode->attachChild(child);
    const eng::Handle<eng::AttachmentPoint> point(
        new eng::AttachmentPoint(entry->first, entry->second, jointNode, ignoreParentRotation));
    pose->addListener(point.get());
    attachmentPoints.push_back(point);
    const std::vector<eng::EngTransform>& joints = pose->getGlobalTransforms();
    // Puts the joint node in place now instead of at the next pose update. An index outside the
    // pose's current transforms leaves the node with its initial transform.
    if (entry->second >= 0 && static_cast<size_t>(entry->second) < joints.size())
        jointNode->setTransform(joints[entry->second]);
    node->attachChild(jointNode);
    node->updateWorldTransform(true);
    return true;
}

// Several attachments may share a point name, so the child's parent must also be the joint node of
// the point. The loop ends right after the erase, which makes its iterator invalid.
bool SceneSpatial::detachFromJoint(const eng::Handle<eng::Spatial>& child, const std::string& pointName) {
    for (auto it = attachmentPoints.begin(); it != attachmentPoints.end(); ++it) {
        const eng::Handle<eng::AttachmentPoint> point = *it;
        if (point->getName() != pointName || point->getSpatial().get() != child->getParent()) continue;
        // Off the pose first, as the pose refers to the point by a plain pointer and the point may
        // be gone once this method returns.
        if (eng::SkeletonPose* pose = animationController->getSkeletonPose()) pose->removeListener(point.get());
        const eng::Handle<eng::Spatial> jointNode = point->getSpatial();
        node->detachChild(jointNode);
        jointNode->asNode()->detachChild(child);
        child->setTransform(point->getOffset());
        transformChanged(*child);
        attachmentPoints.erase(it);
        return true;
    }
    return false;
}

eng::Handle<eng::SpatialControllerManager>& SceneSpatial::getSpatialControllerManager() const {
    return levelScene->getSpatialControllerManager();
}

void SceneSpatial::print(std::ostream& os) const {
    EngObject::print(os);
    os << " [id = " << name << ", spatial = ";
    if (spatial) spatial->print(os);
    else os << "(null)";
    os << "]";
}

// Sets the position relative to the parent and leaves rotation and scale alone. The transform is
// edited in place, so the change has to be announced by hand.
void SceneSpatial::setPosition(const glm::vec3& position) {
    spatial->editLocalTransform().translation = position;
    spatial->markDirty(eng::DirtyEvent::TransformChanged);
}

void SceneSpatial::setOrientation(const glm::quat& rotation) {
    spatial->editLocalTransform().rotation = rotation;
    spatial->markDirty(eng::DirtyEvent::TransformChanged);
}

void SceneSpatial::destroyLater() { levelScene->destroyLater(eng::Handle<SceneSpatial>(this)); }

// Entries keep a null target as it was given; this turns it into the root spatial when talking to
// the manager. Adding and removing both go through here, so the manager sees the same target each
// time.
eng::Handle<eng::Spatial> SceneSpatial::controllerTarget(const eng::Handle<eng::Spatial>& target) const {
    return target ? target : spatial;
}

// May be called before the node is in the scene: the entry then waits in the list until
// attachedToScene registers it with the manager.
void SceneSpatial::addController(const eng::Handle<eng::SpatialController>& controller,
                                 const eng::Handle<eng::Spatial>& target) {
    controllers.push_back(ControllerEntry(controller, target));
    if (isAttachedToScene()) {
        getSpatialControllerManager()->addController(controller, controllerTarget(target));
        controller->update(0.0f, spatial);
    }
}

// Controller and target must both equal what was added. A controller added with a null target is
// not found when the root spatial is passed, although both stand for the same spatial.
void SceneSpatial::removeController(const eng::Handle<eng::SpatialController>& controller,
                                    const eng::Handle<eng::Spatial>& target) {
    for (size_t i = 0; i < controllers.size(); ++i) {
        if (controllers[i].first != controller || controllers[i].second != target) continue;
        if (isAttachedToScene()) getSpatialControllerManager()->removeController(controller, controllerTarget(target));
        // The last entry fills the gap, so the order is not kept: removing A from A, B, C leaves
        // C, B.
        controllers[i] = controllers.back();
        controllers.pop_back();
        return;
    }
    ENG_LOG_WARN(sceneSpatialLogger, "%p: trying to remove unknown controller", static_cast<const void*>(this));
}

// Starts a fade, or jumps to the end value when there is no time for one. The first call builds
// the alpha controller from the arguments and leaves the rest to it; later calls rewrite that
// controller in place.
void SceneSpatial::setAlpha(float duration, float fromAlpha, float toAlpha) {
    // The node must be drawable before a fade towards a visible value begins, since a finished
    // fade-out leaves it culled. A hint of Never is respected.
    if (toAlpha > 0.0f && spatial->getSceneHints()->cullHint != eng::CullHint::Never)
        setCullHint(static_cast<int32_t>(eng::CullHint::Dynamic));
    if (!alphaController) {
        alphaController = new AlphaController(this, duration, fromAlpha, toAlpha);
        return;
    }
    AlphaController& fade = *alphaController;
    fade.toAlpha = toAlpha;
    float start = fromAlpha;
    if (fade.isRegistered()) {
        // A running fade goes on from where it is, in the time it still had.
        start = fade.currentAlpha;
        if (fade.remaining > 0.0f) duration -= fade.remaining;
    }
    fade.fromAlpha = start;
    fade.duration = duration;
    fade.remaining = duration;
    if (duration > 0.0f) {
        // Shows the start value straight away instead of at the controller's first update.
        applyAlpha(start);
        fade.currentAlpha = start;
        fade.start();
    } else {
        applyAlpha(toAlpha);
        // A negative value marks that no fade is pending; getRemainingTime takes a maximum, so it
        // adds no waiting time there.
        fade.remaining = -1.0f;
        fade.stop();
    }
}

// The followers are separate scene nodes outside this subtree and would not inherit the hint, so
// it is passed on to them by hand.
void SceneSpatial::setCullHint(int32_t hint) {
    spatial->getSceneHints()->cullHint = static_cast<eng::CullHint>(hint);
    if (rootNoRotateChild) rootNoRotateChild->setCullHint(hint);
    if (torsoChild) torsoChild->setCullHint(hint);
}

float SceneSpatial::getRemainingTime() const {
    float remaining = remainingTimeFloor;
    if (keyframeFXManager) remaining = std::max(remaining, keyframeFXManager->getRemainingTime());
    if (animationController) remaining = std::max(remaining, animationController->getRemainingPlayTime());
    if (alphaController) remaining = std::max(remaining, alphaController->remaining);
    if (node) {
        for (const auto& child : node->getChildren()) {
            // Parts of the model lead back to this node and are skipped, which also keeps the
            // recursion from calling itself forever. Children without userData count for nothing.
            const SceneSpatial* owner = child ? static_cast<const SceneSpatial*>(child->userData) : nullptr;
            if (owner && owner != this) remaining = std::max(remaining, owner->getRemainingTime());
        }
    }
    if (rootNoRotateChild) remaining = std::max(remaining, rootNoRotateChild->getRemainingTime());
    if (torsoChild) remaining = std::max(remaining, torsoChild->getRemainingTime());
    return remaining;
}

// Lays a set of materials, keyed by mesh name, over the current ones and returns the id for
// popMaterials. Each name must belong to a mesh of the model, or a null handle exception is
// raised. Meshes that are not named keep their material.
int32_t SceneSpatial::pushMaterials(const std::map<std::string, eng::Handle<eng::Material> >& materials) {
    MaterialSet set;
    set.id = nextMaterialSetId++;
    set.materials = materials;
    materialSets.push_front(set);
    for (const auto& entry : materials) {
        eng::Mesh* mesh = SpatialUtil::findMesh(spatial.get(), entry.first);
        if (!mesh) eng::throwNullHandleException(__LINE__);
        mesh->setMaterial(entry.second, true);
    }
    return set.id;
}

// Sets can be withdrawn in any order. Say the model has body M0, set 1 gives it M1 and set 2 gives
// it M2: popping 1 leaves M2 on the mesh, and popping 2 afterwards brings back M0. An unknown id
// does nothing.
void SceneSpatial::popMaterials(int32_t id) {
    auto it = materialSets.begin();
    while (it != materialSets.end() && it->id != id) ++it;
    if (it == materialSets.end()) return;
    std::map<std::string, eng::Handle<eng::Material> > restore = it->materials;
    // A newer set that names a mesh stays in force for it.
    for (auto newer = materialSets.begin(); newer != it; ++newer)
        for (const auto& entry : newer->materials) restore.erase(entry.first);
    // Erasing yields the next older set, where the search for a replacement begins. The newest of
    // the older sets that names the mesh wins, hence the break after the first find.
    auto older = materialSets.erase(it);
    for (const auto& entry : restore) {
        for (auto set = older; set != materialSets.end(); ++set) {
            const auto found = set->materials.find(entry.first);
            if (found == set->materials.end()) continue;
            eng::Mesh* mesh = SpatialUtil::findMesh(spatial.get(), entry.first);
            // The model may no longer contain a mesh of that name, in which case there is nothing
            // to restore for it.
            if (mesh) mesh->setMaterial(found->second, true);
            break;
        }
    }
}

} // namespace GameClient

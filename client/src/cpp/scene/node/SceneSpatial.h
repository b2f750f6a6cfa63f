// The base of every node of the client scene: entity, being and character nodes, the grid, and the
// plain nodes that FX controllers make for their models. A scene node wraps one engine spatial and
// adds what the game needs around it: the level scene it belongs to, the model definition it was
// made from, an animation controller, a keyframe FX manager that deploys FX when named keyframes
// fire, spatial controllers, alpha fading, a stack of highlight colours, a stack of material sets,
// attachments of other nodes and transform listeners, and a once-only destroy.
//
// Held through eng::Handle, main thread only.
#ifndef GAMECLIENT_SCENE_NODE_SCENESPATIAL_H
#define GAMECLIENT_SCENE_NODE_SCENESPATIAL_H

#include "cgo/AbstractModelCGO.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Handle>
#include <eng/Node>
#include <eng/Spatial>
#include <eng/SpatialController>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class AttachmentPoint;
class BoundingVolume;
class Material;
} // namespace eng

namespace GameClient {

class AlphaController;
class FXContext;
class FXController;
class KeyframeFXManager;
class LevelScene;
class ListenerAttachmentPoint;
class SpatialFXController;
class WithdrawType;

class SceneSpatial : public virtual EngObject {
public:
    // The keyframe names the node fires on itself or that FX fire on it.
    static const std::string KEYFRAME_WITHDRAW; // "withdraw"
    static const std::string KEYFRAME_DESTROY;  // "destroy"
    static const std::string KEYFRAME_HIDE;     // "hide"
    static const std::string KEYFRAME_VISIBLE;  // "visible"
    static const std::string KEYFRAME_HIDDEN;   // "hidden"
    static const std::string KEYFRAME_SHOW;     // "show"
    static const std::string KEYFRAME_CREATE;   // "create"

    // Bits of `flags`.
    enum Flag : uint8_t { AttachedToScene = 1, CreateFired = 2, Destroyed = 4 };

    // An empty spatial throws eng::NullHandleException. Every engine spatial under `spatial` leads
    // back to this node through its user data. With a builder the node gets an animation
    // controller; with a model definition its keyframe FX manager files the definition's keyframe FX.
    SceneSpatial(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& spatial,
                 const eng::Handle<AbstractModelCGO>& modelCGO = eng::Handle<AbstractModelCGO>(),
                 const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    ~SceneSpatial() override;

    // --- virtual operations ---

    // Once: leaves the scene when attached, fires "destroy" (unless the level scene is being torn
    // down), destroys the locally attached FX, ends the spatial controllers, empties the keyframe FX
    // manager, stops the animation and the fade. The engine spatial stays where it is.
    virtual void destroy();
    // After destroy only a self-withdrawing controller is taken; otherwise the keyframe FX manager
    // files it. False: the caller keeps ownership.
    virtual bool addFXController(const eng::Handle<FXController>& controller,
                                 const eng::Handle<WithdrawType>& withdrawType);
    // Builds and deploys the FX filed under the keyframe name; controllers built go through the
    // receiver's addFXController when one is given. After destroy only "destroy" passes.
    virtual void fireKeyframe(const std::string& name, const AttachmentType& attachment,
                              const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& receiver);
    virtual void fireKeyframe(const std::string& name, const AttachmentType& attachment,
                              const eng::Handle<FXContext>& context);
    // With the manager's default context (or a new context of this node) at the default attachment.
    virtual void fireKeyframe(const std::string& name);
    // Passes an animation keyframe event to the keyframe listeners, unless destroyed.
    virtual void forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName);
    // Switches every mesh's "GRAYSCALE" define (and its "grayScale" uniform, where it has one).
    virtual void setGrayscale(bool on);
    // The node's default highlight colour with pulse (2, 2, 1); answers the highlight's id.
    virtual int32_t pushHighlight();
    virtual void popHighlight(int32_t id);
    virtual int32_t pushHighlight(const glm::vec4& colour, const glm::vec3& pulse);
    virtual bool isHighlighted() const { return !highlights.empty(); }
    virtual bool isTargetable() const { return false; }
    // Registers a listener at the attachment's point of this node; it hears the current world
    // transform at once.
    virtual void addTransformListener(const AttachmentType& attachment,
                                      const eng::Handle<eng::TransformListener>& listener);
    // Sets the alpha of every mesh at once; at exactly 1 fires "visible", at exactly 0 "hidden"
    // and stops drawing the node.
    virtual void applyAlpha(float alpha);
    virtual eng::EngTransform getTorsoTransform() const;
    virtual glm::vec3 getWorldTranslation() const;
    virtual float getFactor() const { return factor; }
    virtual const eng::Handle<AbstractModelCGO>& getModelCGO() const;
    virtual int32_t getAuxiliaryValue() const { return auxiliaryValue; }
    virtual int32_t getEntityKind() const { return 0; }
    // False without a world bound.
    virtual bool intersects(const eng::Handle<eng::BoundingVolume>& volume) const;
    virtual void removeTransformListener(const AttachmentType& attachment,
                                         const eng::Handle<eng::TransformListener>& listener);
    // The world transform at which the attachment places something on this node; true.
    virtual bool getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const;
    virtual void attachedToScene();
    virtual void detachedFromScene();
    virtual bool isOtherKind() const { return false; }
    virtual bool isProp() const { return false; }
    virtual bool isMonster() const { return false; }
    // True for character nodes, the player's own among them.
    virtual bool isCharacter() const { return false; }
    // True only for the local player's character node.
    virtual bool isMainCharacter() const { return false; }
    // Places `child` where the attachment says on this node: in the world at the attachment
    // transform, or under the node's root, a named child node, a follower that keeps the root's
    // position but not its turn ("RootNoRotateNode"), the torso follower ("TorsoNode") or a joint
    // of the skeleton. The FX controller, when given, is marked attached (and, for a local
    // attachment, kept so that destroy ends it).
    virtual bool attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController);
    virtual bool detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                        const eng::Handle<SpatialFXController>& fxController);
    // The level scene's manager; an empty level scene throws eng::NullHandleException.
    virtual eng::Handle<eng::SpatialControllerManager>& getSpatialControllerManager() const;
    virtual glm::vec4 getHighlightColour() const { return glm::vec4(1.0f, 0.8f, 0.0f, 0.6f); }

    // Prints "<object> [id = <name>, spatial = <spatial>]".
    void print(std::ostream& os) const override;

    // --- plain operations ---

    // Gives the node a new model in place: the new model's children join the engine node, the
    // keyframe FX end, the animation stops (its controller kept), everything else hung under the
    // node is set aside while init runs with the new definition and hung back afterwards.
    void replaceModel(const eng::Handle<AbstractModelCGO>& modelCGO, const eng::Handle<eng::Spatial>& model,
                      const eng::Handle<AnimationControllerBuilder>& builder);
    // The joint attachment point whose joint node is `jointNode`; empty when none.
    eng::Handle<eng::AttachmentPoint> findAttachmentPointOfNode(const eng::Spatial* jointNode) const;

    void setPosition(const glm::vec3& position);
    void setOrientation(const glm::quat& rotation);
    // The world translation as of the last world-transform update.
    glm::vec3 getWorldPosition() const { return spatial->getWorldTranslation(); }
    // Queues the node; the level scene's next update destroys it. A monster plays its death first.
    virtual void destroyLater();
    // A spatial controller of this node; an empty target means the node's own spatial. Registered
    // with the scene's manager (and updated once with time 0) while the node is in the scene.
    void addController(const eng::Handle<eng::SpatialController>& controller,
                       const eng::Handle<eng::Spatial>& target = eng::Handle<eng::Spatial>());
    void removeController(const eng::Handle<eng::SpatialController>& controller,
                          const eng::Handle<eng::Spatial>& target = eng::Handle<eng::Spatial>());
    // Fades from `fromAlpha` (or the running fade's current value) to `toAlpha`; 0 sets it at once.
    void setAlpha(float duration, float fromAlpha, float toAlpha);
    void setCullHint(int32_t hint);
    // How long the node's effects still run: its floor, its keyframe FX, its animation, its fade
    // and the nodes hung under it.
    float getRemainingTime() const;
    // Gives each named mesh of the model that material; answers the set's id. popMaterials gives
    // each mesh of the set back the material of the newest remaining set that names it.
    int32_t pushMaterials(const std::map<std::string, eng::Handle<eng::Material> >& materials);
    void popMaterials(int32_t id);
    // Applies the current highlight colour to the meshes again (after their materials changed), or
    // switches highlighting off when none is set.
    void applyHighlight() { reapplyHighlight(); }

    bool isDestroyed() const { return (flags & Destroyed) != 0; }
    bool isAttachedToScene() const { return (flags & AttachedToScene) != 0; }
    const std::string& getName() const { return name; }
    const eng::Handle<eng::Spatial>& getSpatial() const { return spatial; }
    const eng::Handle<eng::Node>& getNode() const { return node; }
    const eng::Handle<LevelScene>& getLevelScene() const { return levelScene; }
    const eng::Handle<AnimationController>& getAnimationController() const { return animationController; }
    const eng::Handle<KeyframeFXManager>& getKeyframeFXManager() const { return keyframeFXManager; }
    const std::vector<std::string>& getMeshNames() const { return meshNames; }
    const eng::Handle<AlphaController>& getAlphaController() const { return alphaController; }
    bool isGrayscale() const { return grayscale; }
    // The followers; empty until an attachment needs them.
    const eng::Handle<SceneSpatial>& getRootNoRotateChild() const { return rootNoRotateChild; }
    const eng::Handle<SceneSpatial>& getTorsoChild() const { return torsoChild; }
    const std::vector<eng::Handle<eng::AttachmentPoint> >& getAttachmentPoints() const { return attachmentPoints; }
    const eng::Handle<ListenerAttachmentPoint>& getListenerAttachmentPoint() const { return listenerAttachmentPoint; }

    // Keeps the follower "RootNoRotateNode" at the owner's world position, never turned with it.
    class RootNoRotateListener : public eng::TransformListener {
    public:
        explicit RootNoRotateListener(const eng::Handle<SceneSpatial>& follower) : follower(follower) {}
        void transformInitialized(const eng::EngTransform& world) override { applyTransform(world); }
        void transformUpdated(const eng::EngTransform& world) override { applyTransform(world); }
        void applyTransform(const eng::EngTransform& world);

        eng::Handle<SceneSpatial> follower;
    };
    // Keeps the follower "TorsoNode" at the owner's torso transform, whatever transform it hears.
    class TorsoListener : public eng::TransformListener {
    public:
        // `owner` is not counted: the owner holds the listener.
        TorsoListener(const eng::Handle<SceneSpatial>& follower, SceneSpatial* owner)
            : follower(follower), owner(owner) {}
        void transformInitialized(const eng::EngTransform& world) override { applyTransform(world); }
        void transformUpdated(const eng::EngTransform& world) override { applyTransform(world); }
        void applyTransform(const eng::EngTransform& ignored);

        eng::Handle<SceneSpatial> follower;
        SceneSpatial* owner;
    };

    // --- fields the FX framework and the builders set ---

    // Lower bound of getRemainingTime (the linger time an FX controller sets on its FX node).
    float remainingTimeFloor;
    // Set by FX kinds (bit 3 by the simple model FX).
    uint8_t fxFlags;
    // Grid placement, handed on to attached children.
    bool hasTile;
    float tileColumn;
    float tileRow;
    int32_t auxiliaryValue;
    float factor;
    std::string keyframeLabel;

protected:
    typedef std::pair<eng::Handle<eng::SpatialController>, eng::Handle<eng::Spatial> > ControllerEntry;
    struct Highlight {
        int32_t id;
        glm::vec4 colour;
        glm::vec3 pulse;
    };
    struct MaterialSet {
        int32_t id;
        std::map<std::string, eng::Handle<eng::Material> > materials;
    };

    // The spatial a controller entry drives.
    eng::Handle<eng::Spatial> controllerTarget(const eng::Handle<eng::Spatial>& target) const;
    void reapplyHighlight();
    // Hangs the child under a new joint node driven by the skeleton pose at that point.
    bool attachToJoint(const eng::Handle<eng::Spatial>& child, const std::string& pointName, bool ignoreParentRotation);
    bool detachFromJoint(const eng::Handle<eng::Spatial>& child, const std::string& pointName);
    // The spatial a non-joint, non-world listener registers with; empty when there is none.
    eng::Handle<eng::Spatial> resolveListenerTarget(const AttachmentType& attachment) const;
    // The follower of that name, made on first use and filed in the world.
    eng::Handle<eng::Node> rootNoRotateParent();
    eng::Handle<eng::Node> torsoParent();
    // Takes the follower out of the world and its listener off this node.
    void releaseRootNoRotate();
    void releaseTorso();

    eng::Handle<eng::Spatial> spatial;
    eng::Handle<eng::Node> node;
    eng::Handle<LevelScene> levelScene;
    std::string name;
    eng::Handle<AbstractModelCGO> modelCGO;
    bool resumeIdle;
    eng::Handle<AnimationController> animationController;
    std::vector<ControllerEntry> controllers;
    std::set<eng::Handle<SpatialFXController> > attachedFX;
    eng::Handle<KeyframeFXManager> keyframeFXManager;
    eng::Handle<SceneSpatial> rootNoRotateChild;
    eng::Handle<RootNoRotateListener> rootNoRotateListener;
    eng::Handle<SceneSpatial> torsoChild;
    eng::Handle<TorsoListener> torsoListener;
    // The engine's skeleton pose keeps plain pointers to these: they leave the pose before they go.
    std::vector<eng::Handle<eng::AttachmentPoint> > attachmentPoints;
    eng::Handle<ListenerAttachmentPoint> listenerAttachmentPoint;
    // The listeners this node registered on its own spatial; destroy takes them off.
    std::vector<eng::Handle<eng::TransformListener> > spatialListeners;
    eng::Handle<AlphaController> alphaController;
    bool grayscale;
    int32_t nextHighlightId;
    std::list<Highlight> highlights; // newest first
    int32_t nextMaterialSetId;
    std::list<MaterialSet> materialSets; // newest first; id 0, the model's own, last
    std::vector<std::string> meshNames;
    uint8_t flags;

private:
    void init(const eng::Handle<AbstractModelCGO>& modelCGO, const eng::Handle<AnimationControllerBuilder>& builder);
};
typedef eng::Handle<SceneSpatial> SceneSpatialPtr;

} // namespace GameClient

#endif

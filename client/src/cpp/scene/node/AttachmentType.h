// Where a spatial (an FX node, a light, a model, a prop) is placed relative to the scene: not at
// all, once in world space, or attached to a scene node so that it follows it; relative to which
// node (the caller's, or the source or target of an FX context); at which point of that node's
// model (its root, a named child node, or a named attachment point); with which offset; and
// whether the parent's rotation is ignored. A plain value, copied freely.
#ifndef GAMECLIENT_SCENE_NODE_ATTACHMENTTYPE_H
#define GAMECLIENT_SCENE_NODE_ATTACHMENTTYPE_H

#include <eng/EngTransform>
#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace eng {
class Spatial;
class TransformListener;
} // namespace eng

namespace GameClient {

class AnimatedRenderingType;
class AnimationVariant;
class FXContext;
class SceneSpatial;
class SpatialFXController;

class AttachmentType {
public:
    enum Kind : int32_t { None = 0, World = 1, Local = 2 };
    enum ParentKind : int32_t { Parent = 0, Source = 1, Target = 2 };
    enum PointType : int32_t { Node = 0, AttachmentPoint = 1 };

    // The none attachment.
    AttachmentType() : kind(None), parent(Parent), pointType(Node), ignoreParentRotation(false) {}
    AttachmentType(Kind kind, const eng::EngTransform& offset, PointType pointType, const std::string& pointName,
                   ParentKind parent, bool ignoreParentRotation)
        : kind(kind), parent(parent), pointType(pointType), ignoreParentRotation(ignoreParentRotation),
          pointName(pointName), offset(offset) {}

    static AttachmentType worldRoot(const eng::EngTransform& offset = eng::EngTransform(), ParentKind parent = Parent,
                                    bool ignoreParentRotation = false) {
        return AttachmentType(World, offset, Node, std::string(), parent, ignoreParentRotation);
    }
    static AttachmentType worldNode(const eng::EngTransform& offset, const std::string& name, ParentKind parent,
                                    bool ignoreParentRotation) {
        return AttachmentType(World, offset, Node, name, parent, ignoreParentRotation);
    }
    static AttachmentType worldAttachmentPoint(const eng::EngTransform& offset, const std::string& name, ParentKind parent,
                                               bool ignoreParentRotation) {
        return AttachmentType(World, offset, AttachmentPoint, name, parent, ignoreParentRotation);
    }
    static AttachmentType localRoot(const eng::EngTransform& offset, ParentKind parent = Parent,
                                    bool ignoreParentRotation = false) {
        return AttachmentType(Local, offset, Node, std::string(), parent, ignoreParentRotation);
    }
    static AttachmentType localNode(const eng::EngTransform& offset, const std::string& name,
                                    ParentKind parent = Parent, bool ignoreParentRotation = false) {
        return AttachmentType(Local, offset, Node, name, parent, ignoreParentRotation);
    }
    static AttachmentType localAttachmentPoint(const eng::EngTransform& offset, const std::string& name,
                                               ParentKind parent = Parent, bool ignoreParentRotation = false) {
        return AttachmentType(Local, offset, AttachmentPoint, name, parent, ignoreParentRotation);
    }

    // Copies with that part of the offset replaced; asWorld the same attachment of kind World.
    AttachmentType withOffset(const eng::EngTransform& transform) const {
        AttachmentType copy(*this);
        copy.offset = transform;
        return copy;
    }
    AttachmentType withRotation(const glm::quat& rotation) const {
        AttachmentType copy(*this);
        copy.offset.rotation = rotation;
        return copy;
    }
    AttachmentType withScale(const glm::vec3& scale) const {
        AttachmentType copy(*this);
        copy.offset.scale = scale;
        return copy;
    }
    AttachmentType asWorld() const {
        AttachmentType copy(*this);
        copy.kind = World;
        return copy;
    }

    // --- resolution and placement; the operations below live in the client scene's library ---

    // The node this attachment is relative to: the given parent, or the context's source or
    // target node (the parent, with a warning, when the context has none).
    eng::Handle<SceneSpatial> getParent(const eng::Handle<SceneSpatial>& parent,
                                        const eng::Handle<FXContext>& context) const;
    eng::Handle<SceneSpatial> resolveNode(const eng::Handle<SceneSpatial>& parent,
                                          const eng::Handle<FXContext>& context) const;
    // Attaches (detaches) the spatial through the node getParent chooses; `controller` owns the
    // spatial and may be empty.
    bool attach(const eng::Handle<SceneSpatial>& parent, const eng::Handle<SceneSpatial>& spatial,
                const eng::Handle<FXContext>& context, const eng::Handle<SpatialFXController>& controller) const;
    bool detach(const eng::Handle<SceneSpatial>& parent, const eng::Handle<SceneSpatial>& spatial,
                const eng::Handle<FXContext>& context, const eng::Handle<SpatialFXController>& controller) const;
    // Registers (removes) the listener at the point this attachment names; it takes the offset as
    // its own and hears the current world transform at once. An unresolved node throws
    // eng::NullHandleException.
    void addTransformListener(const eng::Handle<SceneSpatial>& parent, const eng::Handle<FXContext>& context,
                              const eng::Handle<eng::TransformListener>& listener) const;
    void removeTransformListener(const eng::Handle<SceneSpatial>& parent, const eng::Handle<FXContext>& context,
                                 const eng::Handle<eng::TransformListener>& listener) const;
    // The same with the controller's parent node and context.
    void addTransformListener(const SpatialFXController& controller,
                              const eng::Handle<eng::TransformListener>& listener) const;
    void removeTransformListener(const SpatialFXController& controller,
                                 const eng::Handle<eng::TransformListener>& listener) const;
    // The world transform at which this attachment places a spatial; false (out unchanged) when
    // the point cannot be resolved.
    bool resolveTransform(const eng::Handle<SceneSpatial>& parent, const eng::Handle<FXContext>& context,
                          eng::EngTransform& out) const;
    // The offset applied to a parent transform (keeping only its position with
    // ignoreParentRotation).
    eng::EngTransform apply(const eng::EngTransform& world) const;
    eng::EngTransform apply(const eng::Spatial& spatial) const;
    // The attachment's transform inside the owner's model (from the model root), without a pose:
    // false for a None attachment or a node the model lacks. A joint point cannot be resolved
    // without a pose: a warning, `out` as given, true.
    bool getLocalTransform(const eng::Handle<SceneSpatial>& owner, eng::EngTransform& out) const;
    // The same with the pose of the animation at the keyframe, as the rendering type computes it;
    // joints resolve here.
    bool getLocalTransform(const eng::Handle<SceneSpatial>& owner, const eng::Handle<AnimationVariant>& animation,
                           const std::string& keyframeName, const eng::Handle<AnimatedRenderingType>& renderingType,
                           eng::EngTransform& out) const;

    bool operator==(const AttachmentType& other) const {
        return kind == other.kind && parent == other.parent && pointType == other.pointType &&
               ignoreParentRotation == other.ignoreParentRotation && pointName == other.pointName &&
               offset == other.offset;
    }
    bool operator!=(const AttachmentType& other) const { return !(*this == other); }

    // Nothing attached; the default attachment (the parent's root); once in world space at it.
    static const AttachmentType NONE;
    static const AttachmentType DEFAULT;
    static const AttachmentType WORLD;

    Kind kind;
    ParentKind parent;
    PointType pointType;
    bool ignoreParentRotation;
    std::string pointName;
    eng::EngTransform offset;
};

// Defined inline so that every library that reads attachments has them without linking the scene.
inline const AttachmentType AttachmentType::NONE;
inline const AttachmentType AttachmentType::DEFAULT = AttachmentType::localRoot(eng::EngTransform());
inline const AttachmentType AttachmentType::WORLD = AttachmentType::worldRoot();

} // namespace GameClient

#endif

// Where a spatial (an FX node, a light, a model, a prop) is placed relative to the scene: not at
// all, once in world space, or attached to a scene node so that it follows it; relative to which
// node (the caller's, or the source or target of an FX context); at which point of that node's
// model (its root, a named child node, or a named attachment point); with which offset; and
// whether the parent's rotation is ignored. A plain value, copied freely.
#ifndef GAMECLIENT_SCENE_NODE_ATTACHMENTTYPE_H
#define GAMECLIENT_SCENE_NODE_ATTACHMENTTYPE_H

#include <eng/EngTransform>

#include <cstdint>
#include <string>

namespace GameClient {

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

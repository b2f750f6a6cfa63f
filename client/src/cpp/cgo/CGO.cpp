/*
 * Reads the words that describe an attachment and converts them to the scene's attachment type.
 * The conversion checks parent, kind and point type in that order, and a bad kind or point type
 * ends it with the none attachment.
 */
#include "cgo/CGO.h"

#include "cgo/AttachmentDefinition.h"
#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger cgoLogger("com.corvane.client.cgo.CGO", __FILE__);
}

void AttachmentDefinition::read(LuaInputCapsule& capsule) {
    LuaState& state = capsule.getState();
    state.getBool("ignoreParentRotation", ignoreParentRotation);
    state.getString("kind", kind);
    state.getString("parent", parent);
    state.getString("pointType", pointType);
    state.getString("pointName", pointName);
    state.getVec3("translate", translate);
}

AttachmentType AttachmentDefinition::toAttachmentType() const {
    // Leaves before the other words are looked at, so mistakes in them are not reported when there
    // is no kind.
    if (kind.empty()) return AttachmentType::NONE;
    // The quaternion takes w first, so this is no rotation; with a scale of 1 the offset is the
    // translation alone.
    const eng::EngTransform offset(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), translate, glm::vec3(1.0f));

    AttachmentType::ParentKind parentCode = AttachmentType::Parent;
    if (parent == "Source") {
        parentCode = AttachmentType::Source;
    } else if (parent == "Target") {
        parentCode = AttachmentType::Target;
    } else if (!parent.empty() && parent != "Parent") {
        // Unlike the other words, a bad parent does not end the conversion: the code set above
        // stays and the attachment is still made.
        ENG_LOG_WARN(cgoLogger, "invalid attachment parent `%s'", parent);
    }

    AttachmentType::Kind kindCode;
    if (kind == "World") {
        kindCode = AttachmentType::World;
    } else if (kind == "Local" || kind == "Parent") {
        kindCode = AttachmentType::Local;
    } else {
        // "None" is a valid word and gives the none attachment without a warning.
        if (kind != "None") ENG_LOG_WARN(cgoLogger, "invalid attachment kind `%s'", kind);
        return AttachmentType::NONE;
    }

    AttachmentType::PointType pointCode = AttachmentType::Node;
    std::string name;
    if (pointType.empty() || pointType == "Root") {
    } else if (pointType == "Torso") {
        // A node with a fixed name; any pointName is ignored here.
        name = "Torso";
    } else if (pointType == "Node" && !pointName.empty()) {
        name = pointName;
    } else if (pointType == "AttachmentPoint" && !pointName.empty()) {
        pointCode = AttachmentType::AttachmentPoint;
        name = pointName;
    } else {
        // "Node" and "AttachmentPoint" also land here when pointName is empty, so the logged type
        // can be a valid word whose name is missing.
        ENG_LOG_WARN(cgoLogger, "invalid attachment point type `%s'", pointType);
        return AttachmentType::NONE;
    }
    return AttachmentType(kindCode, offset, pointCode, name, parentCode, ignoreParentRotation);
}

} // namespace GameClient

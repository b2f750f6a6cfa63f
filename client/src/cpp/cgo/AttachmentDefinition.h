// The definition form of an attachment: a small table of words ("kind", "parent", "pointType",
// "pointName", "translate", "ignoreParentRotation") converted to the scene's AttachmentType.
// Readers set their own defaults before reading (a missing key keeps the field as it was).
#ifndef GAMECLIENT_CGO_ATTACHMENTDEFINITION_H
#define GAMECLIENT_CGO_ATTACHMENTDEFINITION_H

#include "lua/LuaReadable.h"
#include "scene/node/AttachmentType.h"

#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class AttachmentDefinition : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    // The attachment the words describe. An empty kind is the none attachment; an invalid word
    // logs a Warn and gives the none attachment (parent: the parent code 0). Never throws.
    AttachmentType toAttachmentType() const;

    std::string kind;
    std::string parent;
    std::string pointType;
    std::string pointName;
    glm::vec3 translate{0.0f, 0.0f, 0.0f};
    bool ignoreParentRotation = false;
};

} // namespace GameClient

#endif

// "cgo/fx/scaleBetween": stretches its own node between two points (the FX's attachment and
// "endAttachmentType"), growing along and across the segment from a start scale to a mature one.
#ifndef GAMECLIENT_CGO_FX_SCALEBETWEENCGO_H
#define GAMECLIENT_CGO_FX_SCALEBETWEENCGO_H

#include "cgo/FXNodeCGO.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace GameClient {

class ScaleBetweenCGO : public FXNodeCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    ScaleBetweenCGO();
    // The node fields, then "endAttachmentType", "startTime", "matureTime",
    // "startScaleRatioAlong", "matureScaleRatioAlong", "startScaleRatioTransverse",
    // "matureScaleRatioTransverse", "maxScaleTransverse", "forceUpAxis".
    void read(LuaInputCapsule& capsule) override;

    AttachmentType endAttachmentType;
    // Seconds after attach.
    float startTime = 0.0f;
    float matureTime = 0.0f;
    // Along the segment: blends from the start ratio to the mature ratio times its length.
    float startScaleRatioAlong = 0.0f;
    float matureScaleRatioAlong = 1.0f;
    // Across the segment: the start ratio plus the mature ratio times its length, grown in.
    float startScaleRatioTransverse = 0.0f;
    float matureScaleRatioTransverse = 0.0f;
    // Above 0: the largest scale across.
    float maxScaleTransverse = -1.0f;
    // Twist the node about the segment so that its +z points up as far as it can.
    bool forceUpAxis = false;

protected:
    // Built for every context.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

// The rotation that lays a node's +y along the unit direction `d`: the identity for straight up,
// a half turn about x for straight down. With `forceUpAxis`, the twist about `d` that brings the
// node's +z nearest to up is added.
glm::quat scaleBetweenRotation(const glm::vec3& d, bool forceUpAxis);

// The node's scale for a segment of length `length` at progress `f`: (across, along, across).
glm::vec3 scaleBetweenScale(const ScaleBetweenCGO& definition, float length, float f);

} // namespace GameClient

#endif

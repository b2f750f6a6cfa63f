// "cgo/fx/trail": a ribbon behind a point of a moving node (a sword's swing, a dash). The ribbon is
// a trail mesh that lives in the level's world space and hears the world transform of the point
// the attachment names; this kind gives it its widths, colours, fades and lifetime.
//
//     parameters = { length = 0.3, headWidth = 0.6, tailWidth = 0.1,
//                    headColor = { 1, 0.9, 0.6, 1 }, tailColor = { 1, 0.5, 0.2, 0 } }
//
// Deploying shows one fresh ribbon; withdrawing takes it down at once (a later deploy starts a new
// one); destroying lets the scene destroy the node.
#ifndef GAMECLIENT_CGO_FX_TRAILCGO_H
#define GAMECLIENT_CGO_FX_TRAILCGO_H

#include "cgo/FXNodeCGO.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace GameClient {

class TrailCGO : public FXNodeCGO {
public:
    // Drawn with depth style "None" (the transparent bucket) unless "depthStyle" says otherwise.
    TrailCGO();

    // The node fields, then "superSample", "tile", "blendTo", "blendFrom", "headWidth",
    // "tailWidth", "length", "headColor", "tailColor", "alongDirection".
    void read(LuaInputCapsule& capsule) override;

    // The trail mesh's texture scale: one repeat per greatest width; 1 when both widths are 0
    // (nothing to scale by).
    float tileScale() const;

    float length = 0.25f;
    float headWidth = 0.5f;
    float tailWidth = 0.5f;
    glm::vec4 headColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 tailColor{1.0f, 1.0f, 1.0f, 1.0f};
    float blendFrom = 0.75f;
    float blendTo = 0.05f;
    bool tile = true;
    bool superSample = false;
    // The ribbon's width axis in the followed point's space; zero: the ribbon faces the camera.
    glm::vec3 alongDirection{0.0f, 0.0f, 0.0f};

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Both faces drawn; render order 4.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<TrailCGO> TrailCGOPtr;

} // namespace GameClient

#endif

// "cgo/fx/parametricTrail": a ribbon laid along the path of a parametric function FX (beams, chains,
// arcs between two attachment points). It is meaningful only as a child of such a function, which
// hands it the path: the ribbon's 40 points are written from the path's end (t = 1) back to its
// start (t = 0) when it is shown, and again whenever an end of the path moves by more than 0.05.
// Withdrawing takes the ribbon away at once and for good.
#ifndef GAMECLIENT_CGO_FX_PARAMETRICTRAILCGO_H
#define GAMECLIENT_CGO_FX_PARAMETRICTRAILCGO_H

#include "cgo/FXNodeCGO.h"
#include "cgo/FXNodeController.h"
#include "cgo/fx/ParametricFunctionCGO.h"
#include "fx/TrailMesh.h"

#include <glm/vec4.hpp>

namespace GameClient {

class ParametricTrailUpdater;

class ParametricTrailCGO : public FXNodeCGO {
public:
    // In the transparent bucket unless "depthStyle" says otherwise.
    ParametricTrailCGO();

    // The node fields, then "tile", "blendTo", "blendFrom", "textureFactor", "headWidth",
    // "tailWidth", "tailWidthAdjustment", "flipV", "flipU", "headColor", "tailColor".
    void read(LuaInputCapsule& capsule) override;

    // 1 / "textureFactor" when it is above 0, else 1 / the greater width (1 when both are 0).
    float textureScale() const;

    bool tile = true;
    float blendTo = 0.05f;
    float blendFrom = 0.95f;
    float textureFactor = 0.0f;
    float headWidth = 0.5f;
    float tailWidth = 0.5f;
    float tailWidthAdjustment = 0.0f;
    bool flipV = false;
    bool flipU = false;
    glm::vec4 headColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 tailColor{1.0f, 1.0f, 1.0f, 1.0f};

    // The number of points of the ribbon.
    static constexpr int32_t POINT_COUNT = 40;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // Both faces drawn; render order 6.
    void setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) override;
};
typedef eng::Handle<ParametricTrailCGO> ParametricTrailCGOPtr;

class ParametricTrailController : public FXNodeController {
public:
    ParametricTrailController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& spatial,
                              const TrailMeshPtr& mesh, const eng::Handle<SceneSpatial>& parent,
                              const AttachmentType& attachment, const ParametricTrailCGOPtr& definition,
                              const eng::Handle<FXContext>& context);
    ~ParametricTrailController() override;

    // The path; set by the parametric function FX that built this trail, before the deploy.
    void setUpdater(const ParametricFunctionUpdaterPtr& path) { this->path = path; }
    const ParametricFunctionUpdaterPtr& getUpdater() const { return path; }
    const TrailMeshPtr& getMesh() const { return mesh; }

    // Writes the ribbon's points from the path; without a path throws eng::NullHandleException.
    void rebuildTrail();

    void destroyCallback() override;

protected:
    // Shows the ribbon in world space and starts watching the path; false once taken down. Without
    // a path it throws eng::NullHandleException before the node enters the scene.
    bool attachAndShowImpl() override;
    // Takes the ribbon away at once and queues its node for destruction.
    void fadeOutSpatial() override;

private:
    void takeDown();

    eng::Handle<LevelScene> levelScene;
    TrailMeshPtr mesh;
    ParametricFunctionUpdaterPtr path;
    eng::Handle<ParametricTrailUpdater> watcher;
    bool takenDown;
};
typedef eng::Handle<ParametricTrailController> ParametricTrailControllerPtr;

} // namespace GameClient

#endif

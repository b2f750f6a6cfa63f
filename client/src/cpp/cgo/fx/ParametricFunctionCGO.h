// "cgo/fx/parametricFunction" and "cgo/fx/piecewiseLinearFunction": a path from one attachment
// point to another (a hero's hand to the target of a beam) for the parametric trails it contains.
// The definition shows nothing itself: it builds its "parametricTrailFXs" as children of one
// composite controller and hands every parametric trail among them the path, which the trail asks
// for points and directions along t in [0, 1] (0 the start attachment, 1 the end attachment) and
// refreshes when the ends move.
//
//     parameters = {
//         endAttachmentType = { kind = "World", parent = "Target" },
//         parametricTrailFXs = { [1] = { name = "beam", cgo = "fx.squire.beam.ribbon.01" } },
//     }
//
// The piecewise-linear kind lays the path through randomly displaced corners (lightning, arcs):
// "numSections" per 10 units between the ends, displaced sideways on screen within
// "maxVarianceHorizontal" and vertically between "minVarianceVertical" and "maxVarianceVertical".
// Both kinds end one second after deploy unless "withdrawType" says otherwise.
#ifndef GAMECLIENT_CGO_FX_PARAMETRICFUNCTIONCGO_H
#define GAMECLIENT_CGO_FX_PARAMETRICFUNCTIONCGO_H

#include "cgo/FXCGO.h"

#include <eng/EngTransform>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace GameClient {

class CompositeFXController;

// The path of one use: the two ends resolved from their attachments, a straight line between them.
class ParametricFunctionUpdater : public virtual EngObject {
public:
    // Copies the four and resolves both ends at once; an end that cannot be resolved is the origin.
    ParametricFunctionUpdater(const eng::Handle<SceneSpatial>& node, const AttachmentType& start,
                              const AttachmentType& end, const eng::Handle<FXContext>& context);

    // The point at t (not clamped).
    virtual glm::vec3 getPosition(float t);
    // The unit direction at t, from the points at t and t + 0.01 (at 0.99 and 1.0 from t = 0.99
    // on); (0, 1, 0) where the two points coincide, so that no NaN reaches a trail.
    virtual glm::vec3 getDirection(float t);
    // Translation and scale interpolated linearly, the rotation spherically.
    virtual eng::EngTransform getTransform(float t);
    // Resolves the ends again, the end moved 1 % of the length beyond its attachment; stores them
    // and answers true when either moved by more than 0.05.
    virtual bool update();

    const eng::EngTransform& getStart() const { return start; }
    const eng::EngTransform& getEnd() const { return end; }

protected:
    // The two points getDirection takes at t.
    glm::vec3 directionBetween(float t);

    AttachmentType startAttachment;
    AttachmentType endAttachment;
    eng::Handle<SceneSpatial> node;
    eng::Handle<FXContext> context;
    eng::EngTransform start;
    eng::EngTransform end;
};
typedef eng::Handle<ParametricFunctionUpdater> ParametricFunctionUpdaterPtr;

class ParametricFunctionCGO : public FXCGO {
public:
    // Withdrawn one second after deploy (kind Time) unless the definition says otherwise.
    ParametricFunctionCGO();

    // The FX fields, then "endAttachmentType" (taken when it names a kind), then
    // "parametricTrailFXs".
    void read(LuaInputCapsule& capsule) override;

    // The composite and its children for one use, the path handed to the parametric trails.
    virtual eng::Handle<FXController> buildComposite(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context,
                                                     const ParametricFunctionUpdaterPtr& updater);
    // Builds each contained FX into the composite; a contained FX that fails to build fails this
    // build (BuilderFailure).
    virtual void buildTrailFX(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                              const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                              const eng::Handle<CompositeFXController>& composite,
                              const ParametricFunctionUpdaterPtr& updater);

    AttachmentType endAttachmentType;
    KeyframeFXTable parametricTrailFXs;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
    // The path of one use; the piecewise-linear kind makes its own.
    virtual ParametricFunctionUpdaterPtr makeUpdater(const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context);
};
typedef eng::Handle<ParametricFunctionCGO> ParametricFunctionCGOPtr;

class PiecewiseLinearFunctionCGO : public ParametricFunctionCGO {
public:
    // The function fields, then "numSections", "minVarianceVertical", "maxVarianceVertical",
    // "maxVarianceHorizontal".
    void read(LuaInputCapsule& capsule) override;

    // Per 10 units between the ends; 1 or less: a straight path.
    int32_t numSections = 1;
    float minVarianceVertical = -0.1f;
    float maxVarianceVertical = 0.1f;
    float maxVarianceHorizontal = 0.1f;

protected:
    ParametricFunctionUpdaterPtr makeUpdater(const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                             const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<PiecewiseLinearFunctionCGO> PiecewiseLinearFunctionCGOPtr;

// The jagged path: corners drawn once at construction (each keeps its displacement when the ends
// move), the parameter running along the estimated length of the jagged line.
class PiecewiseLinearFunctionUpdater : public ParametricFunctionUpdater {
public:
    struct Corner {
        // In (0, 1], strictly increasing.
        float key;
        float horizontal;
        float vertical;
    };

    PiecewiseLinearFunctionUpdater(const eng::Handle<PiecewiseLinearFunctionCGO>& definition,
                                   const eng::Handle<SceneSpatial>& node, const AttachmentType& start,
                                   const AttachmentType& end, const eng::Handle<FXContext>& context);

    // The straight line while there are no corners; otherwise the displaced point, sideways across
    // the camera's view. With corners, a missing node, scene or camera throws
    // eng::NullHandleException.
    glm::vec3 getPosition(float t) override;
    glm::vec3 getDirection(float t) override;

    const std::vector<Corner>& getCorners() const { return corners; }
    int32_t getSectionCount() const { return sections; }
    float getEstimatedLength() const { return estimatedLength; }

    // More sections than this are not drawn (a definition's count times a long distance).
    static constexpr int32_t MAX_SECTIONS = 1024;

private:
    eng::Handle<PiecewiseLinearFunctionCGO> definition;
    std::vector<Corner> corners;
    int32_t sections;
    float estimatedLength;
    float distance;
};

} // namespace GameClient

#endif

/*
 * Builds a path between two attachment points and gives it to the trails that follow it. A build
 * resolves both ends into a new updater, creates a composite controller, and adds the contained
 * effects as its children, passing the updater to those that are parametric trails. The trails
 * then ask the updater for positions and directions and have it resolve its ends again as they
 * move. The straight and the jagged kind share this flow and differ in the updater that
 * makeUpdater returns. Directions are sampled through the virtual getPosition, so a path that
 * overrides the position gets matching directions.
 */
#include "cgo/fx/ParametricFunctionCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/ParametricTrailCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/CompositeFXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Camera>
#include <eng/Exception>
#include <eng/Logger>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger parametricFunctionLogger("com.corvane.client.cgo.fx.ParametricFunctionCGO", __FILE__);

CGOFactory<ParametricFunctionCGO> parametricFunctionFactory("cgo/fx/parametricFunction");
CGOFactory<PiecewiseLinearFunctionCGO> piecewiseLinearFunctionFactory("cgo/fx/piecewiseLinearFunction");

// How far an end may move before the trail along the path is rebuilt.
const float PATH_MOVE_THRESHOLD = 0.05f;
// The end is moved this much of the length beyond its attachment when the path is refreshed.
const float PATH_END_EXTENSION = 1.01f;
// 2^-52: below this a squared displacement counts as none.
const float PATH_EPSILON = 2.220446e-16f;

// Starts from a fresh transform on each call, so nothing of an earlier result carries over into
// the new one.
eng::EngTransform resolvePathEnd(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& node,
                          const eng::Handle<FXContext>& context) {
    eng::EngTransform transform;
    attachment.resolveTransform(node, context, transform);
    return transform;
}

const FXFieldTable<PiecewiseLinearFunctionCGO>& piecewiseFields() {
    static const FXFieldTable<PiecewiseLinearFunctionCGO> table =
        FXFieldTable<PiecewiseLinearFunctionCGO>()
            .add("numSections", &PiecewiseLinearFunctionCGO::numSections)
            .add("minVarianceVertical", &PiecewiseLinearFunctionCGO::minVarianceVertical)
            .add("maxVarianceVertical", &PiecewiseLinearFunctionCGO::maxVarianceVertical)
            .add("maxVarianceHorizontal", &PiecewiseLinearFunctionCGO::maxVarianceHorizontal);
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ParametricFunctionUpdater::ParametricFunctionUpdater(const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& start, const AttachmentType& end,
                                                     const eng::Handle<FXContext>& context)
    : startAttachment(start), endAttachment(end), node(node), context(context) {
    // The parameters have the same names as the members, so this-> is needed to reach the stored
    // transforms. Resolving here lets positions be asked for before the first update.
    this->start = resolvePathEnd(startAttachment, node, context);
    this->end = resolvePathEnd(endAttachment, node, context);
}

glm::vec3 ParametricFunctionUpdater::getPosition(float t) {
    return start.translation + (end.translation - start.translation) * t;
}

// Takes a short chord of the path, forwards from t, or backwards from 1 where t + 0.01 would reach
// the end. At t = 0.5 it uses the points at 0.5 and 0.51.
glm::vec3 ParametricFunctionUpdater::directionBetween(float t) {
    const float u = t + 0.01f;
    glm::vec3 from, to;
    if (u >= 1.0f) {
        from = getPosition(0.99f);
        to = getPosition(1.0f);
    } else {
        from = getPosition(t);
        to = getPosition(u);
    }
    const glm::vec3 delta = to - from;
    // The test is on the squared length, so it catches chords shorter than about 1.5e-8, which
    // normalize could not turn into a usable direction.
    if (glm::dot(delta, delta) < PATH_EPSILON) return glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(delta);
}

glm::vec3 ParametricFunctionUpdater::getDirection(float t) { return directionBetween(t); }

// Reads the two ends directly and not through getPosition, so the displacement of a jagged path
// does not show in the translation. Like the position, t is not clamped.
eng::EngTransform ParametricFunctionUpdater::getTransform(float t) {
    eng::EngTransform transform;
    transform.translation = start.translation + (end.translation - start.translation) * t;
    transform.scale = start.scale + (end.scale - start.scale) * t;
    transform.rotation = glm::slerp(start.rotation, end.rotation, t);
    return transform;
}

// The stored ends change only when a threshold is passed, so slow drift adds up against the last
// stored ends until it counts. Only translations are compared; rotation and scale are taken over
// together with a move.
bool ParametricFunctionUpdater::update() {
    const eng::EngTransform newStart = resolvePathEnd(startAttachment, node, context);
    eng::EngTransform newEnd = resolvePathEnd(endAttachment, node, context);
    const glm::vec3& s = newStart.translation;
    // Coincident ends extend to themselves: the path keeps no direction, and none is invented.
    const glm::vec3 extended = s + (newEnd.translation - s) * PATH_END_EXTENSION;
    // The constructor stores the end without the extension. For ends 10 units apart the extended
    // end lies at 10.1, which is 0.1 from the stored one, so the first update answers true; the
    // next one compares 10.1 with 10.1 and answers false. At 4 units the difference is 0.04 and
    // the plain end stays.
    if (glm::distance(start.translation, s) > PATH_MOVE_THRESHOLD ||
        glm::distance(end.translation, extended) > PATH_MOVE_THRESHOLD) {
        start = newStart;
        newEnd.translation = extended;
        end = newEnd;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

PiecewiseLinearFunctionUpdater::PiecewiseLinearFunctionUpdater(const PiecewiseLinearFunctionCGOPtr& definition,
                                                               const eng::Handle<SceneSpatial>& node,
                                                               const AttachmentType& start, const AttachmentType& end,
                                                               const eng::Handle<FXContext>& context)
    : ParametricFunctionUpdater(node, start, end, context), definition(definition), sections(0),
      estimatedLength(0.0f), distance(0.0f) {
    // Leaving here keeps the corner list empty, which is what getPosition takes as the sign for a
    // straight path.
    if (!definition || definition->numSections <= 1) return;
    distance = glm::distance(this->start.translation, this->end.translation);
    // The count is per 10 units and rounded down: 5 over a distance of 12 gives 6 sections and so
    // 5 corners. It is worked out in double so that the limit can be checked before the conversion
    // to an integer.
    const double wanted = std::trunc(static_cast<double>(definition->numSections) * distance * 0.1);
    // Written as a negation so that a NaN count also lands in the capped branch: comparisons with
    // NaN are false, and converting NaN to an integer is undefined.
    if (!(wanted <= MAX_SECTIONS)) {
        ENG_LOG_WARN(parametricFunctionLogger, "%s: %s sections over %s units, capped at %d", definition, definition->numSections,
                     distance, MAX_SECTIONS);
        sections = MAX_SECTIONS;
    } else {
        sections = static_cast<int32_t>(wanted);
    }
    const int32_t cornerCount = sections - 1;
    // With 0 or 1 sections there is no inner corner, and the path stays straight. Past this point
    // sections is at least 2, so the division below has a nonzero divisor.
    if (cornerCount <= 0) return;
    // The squared length of one section along the straight line. It goes into each section's
    // estimate below, so a section has length even where the sideways displacement is zero.
    const float q = (distance / sections) * (distance / sections);
    const float lowV = definition->minVarianceVertical;
    const float highV = definition->maxVarianceVertical;
    const float spreadH = definition->maxVarianceHorizontal;
    corners.resize(static_cast<size_t>(cornerCount));
    std::vector<float> lengths(static_cast<size_t>(cornerCount));
    for (int32_t i = 0; i < cornerCount; ++i) {
        // One draw sets both displacements of a corner, so they are linked. With a horizontal
        // spread of 0.1 and vertical limits of -0.1 and 0.1, v = 0.75 gives 0.05 horizontally and
        // 0.2 * 0.25 - 0.1 * 0.75 = -0.025 vertically.
        const float v = static_cast<float>(FXRandom::unit64());
        Corner& corner = corners[static_cast<size_t>(i)];
        corner.horizontal = (2.0f * v - 1.0f) * spreadH;
        // Not an interpolation between the limits: both ends of the draw are weighted as written.
        corner.vertical = (highV - lowV) * (1.0f - v) + lowV * v;
        const float a = i == 0 ? corner.horizontal : corner.horizontal + 2.0f * corners[static_cast<size_t>(i - 1)].horizontal;
        // An estimate from the horizontal values and the section length; the vertical displacement
        // does not enter it. It serves to spread the parameter over the sections, not to place the
        // corners.
        lengths[static_cast<size_t>(i)] = std::sqrt(2.0f * a * a + q);
    }
    float total = 0.0f;
    for (float length : lengths) total += length;
    // The last section, back to the end, counts with the length of the one before it.
    total += lengths.back();
    estimatedLength = total;
    float covered = 0.0f;
    for (int32_t i = 0; i < cornerCount; ++i) {
        covered += lengths[static_cast<size_t>(i)];
        // Keys are the share of the estimated length covered up to each corner. Lengths of 2 and 3
        // make a total of 2 + 3 + 3 = 8 and keys of 0.25 and 0.625. Because the last section is
        // part of the total, the last key stays below 1, which getPosition needs for its division.
        corners[static_cast<size_t>(i)].key = covered / total;
    }
}

// Finds the section that holds t, blends the displacement between its two corners, and adds it to
// a point on the straight line. Corners are spaced evenly along that line but unevenly in t, so
// the place s is computed separately. With keys 0.25 and 0.625 and three sections, t = 0.4375 is
// halfway through the second, so s = 1.5 / 3 = 0.5.
glm::vec3 PiecewiseLinearFunctionUpdater::getPosition(float t) {
    if (corners.empty()) return ParametricFunctionUpdater::getPosition(t);
    // The displacement and the place along the straight line (by sections) at t.
    const std::vector<Corner>::const_iterator found = std::lower_bound(
        corners.begin(), corners.end(), t, [](const Corner& corner, float value) { return corner.key < value; });
    const size_t m = corners.size();
    float h, w, s;
    if (found != corners.end()) {
        const size_t i = static_cast<size_t>(found - corners.begin());
        // Before the first corner the section begins at the start attachment, with key and
        // displacement zero, so the path leaves from the attachment itself.
        const float previousKey = i == 0 ? 0.0f : corners[i - 1].key;
        const float previousH = i == 0 ? 0.0f : corners[i - 1].horizontal;
        const float previousW = i == 0 ? 0.0f : corners[i - 1].vertical;
        const float f = (t - previousKey) / (found->key - previousKey);
        h = previousH + (found->horizontal - previousH) * f;
        w = previousW + (found->vertical - previousW) * f;
        s = (static_cast<float>(i) + f) / static_cast<float>(sections);
    } else {
        const Corner& last = corners[m - 1];
        const float f = (t - last.key) / (1.0f - last.key);
        // The displacement fades to zero towards t = 1. There f is 1 and s is (m + 1) / sections =
        // 1, as there is one corner fewer than sections, so the path meets the end exactly.
        h = last.horizontal * (1.0f - f);
        w = last.vertical * (1.0f - f);
        s = (static_cast<float>(m) + f) / static_cast<float>(sections);
    }
    const glm::vec3 base = start.translation + (end.translation - start.translation) * s;
    // Points without displacement, such as the one at t = 0, are answered before the camera is
    // needed.
    if (h * h + w * w <= PATH_EPSILON) return base;
    if (!node || !node->getLevelScene() || !node->getLevelScene()->getCamera())
        throw eng::NullHandleException(__FILE__, __LINE__);
    const glm::vec3 line = end.translation - start.translation;
    // Ends that have come together: no side to displace towards.
    if (glm::dot(line, line) < PATH_EPSILON) return base;
    const glm::vec3 n = glm::normalize(line);
    // Perpendicular to both the view direction and the line, so the horizontal displacement runs
    // across the view. The camera is read on each call: the corners keep their values, but their
    // points shift when the camera has turned. The vector gets shorter as the line nears the view
    // direction, and the displacement shrinks with it.
    glm::vec3 side = glm::cross(node->getLevelScene()->getCamera()->direction, n);
    // The cross product can point either way; choosing the one with y not negative gives the
    // vertical displacement a consistent sign.
    if (side.y < 0.0f) side = -side;
    return base + glm::vec3(side.x * h, side.y * w, side.z * h);
}

glm::vec3 PiecewiseLinearFunctionUpdater::getDirection(float t) { return directionBetween(t); }

// ---------------------------------------------------------------------------------------------

ParametricFunctionCGO::ParametricFunctionCGO() { withdrawType = WithdrawType::createTime(1.0f); }

void ParametricFunctionCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    AttachmentDefinition end;
    // Set beforehand so that a table without a usable kind is recognised below and the current end
    // attachment is kept.
    end.kind = "None";
    if (capsule.readNested("endAttachmentType", end)) {
        const AttachmentType attachment = end.toAttachmentType();
        if (attachment.kind != AttachmentType::None) endAttachmentType = attachment;
    }
    capsule.readMultimap("parametricTrailFXs", parametricTrailFXs);
}

eng::Handle<FXController> ParametricFunctionCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                          const eng::Handle<SceneSpatial>& node,
                                                          const AttachmentType& attachment,
                                                          const eng::Handle<FXContext>& context) {
    return buildComposite(levelScene, node, attachment, context, makeUpdater(node, attachment, context));
}

ParametricFunctionUpdaterPtr ParametricFunctionCGO::makeUpdater(const eng::Handle<SceneSpatial>& node,
                                                                const AttachmentType& attachment,
                                                                const eng::Handle<FXContext>& context) {
    // A new updater for each build, so separate uses of one definition do not share resolved ends.
    return ParametricFunctionUpdaterPtr(new ParametricFunctionUpdater(node, attachment, endAttachmentType, context));
}

eng::Handle<FXController> ParametricFunctionCGO::buildComposite(const eng::Handle<LevelScene>& levelScene,
                                                               const eng::Handle<SceneSpatial>& node,
                                                               const AttachmentType& attachment,
                                                               const eng::Handle<FXContext>& context,
                                                               const ParametricFunctionUpdaterPtr& updater) {
    // The composite takes the name and withdraw type of this definition and gets an empty handle
    // in place of a composite definition, since its children come from buildTrailFX.
    eng::Handle<CompositeFXController> composite(
        new CompositeFXController(levelScene, node, name, eng::Handle<CompositeFXCGO>(), withdrawType, 0.0f));
    buildTrailFX(levelScene, node, attachment, context, composite, updater);
    return composite;
}

void ParametricFunctionCGO::buildTrailFX(const eng::Handle<LevelScene>& levelScene,
                                         const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                         const eng::Handle<FXContext>& context,
                                         const eng::Handle<CompositeFXController>& composite,
                                         const ParametricFunctionUpdaterPtr& updater) {
    for (const KeyframeFXTable::value_type& entry : parametricTrailFXs) {
        // An empty entry, or a build that returns no controller, is passed over and the rest are
        // still built. An exception from a build leaves the loop.
        if (!entry.second) continue;
        const eng::Handle<FXController> built = entry.second->build(levelScene, node, attachment, context);
        if (!built) continue;
        composite->addChild(built, false);
        // Other kinds of effect may be listed too and simply run as children without the path. A
        // trail must have it before it is shown, because showing one without a path throws.
        if (ParametricTrailController* trail = dynamic_cast<ParametricTrailController*>(built.get()))
            trail->setUpdater(updater);
    }
}

// ---------------------------------------------------------------------------------------------

void PiecewiseLinearFunctionCGO::read(LuaInputCapsule& capsule) {
    ParametricFunctionCGO::read(capsule);
    piecewiseFields().read(capsule, *this);
}

ParametricFunctionUpdaterPtr PiecewiseLinearFunctionCGO::makeUpdater(const eng::Handle<SceneSpatial>& node,
                                                                     const AttachmentType& attachment,
                                                                     const eng::Handle<FXContext>& context) {
    // The corners are drawn in this constructor, so each build gets its own jagged shape.
    return ParametricFunctionUpdaterPtr(new PiecewiseLinearFunctionUpdater(
        PiecewiseLinearFunctionCGOPtr(this), node, attachment, endAttachmentType, context));
}

} // namespace GameClient

/*
 * Moves a node along a path computed from time. The definition holds bounds, and each controller
 * built from it draws its own offset, velocity and acceleration once. Deploy clears the clock; the
 * first update at or past the start time records where the node stands, and each later one places
 * it relative to that base. The withdraw can put the node back on the base, provided one was
 * recorded.
 */
#include "cgo/fx/TranslationCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace GameClient {

namespace {

CGOFactory<TranslationCGO> translationFactory("cgo/fx/translation");

// 2^-52: a shorter velocity or acceleration is none.
const float TRANSLATION_EPSILON = 2.220446e-16f;

// A vector of exactly three numbers, else (0, 0, 0) (the reader logs a malformed one).
void readTranslationVector(LuaInputCapsule& capsule, const char* key, glm::vec3& out) {
    // Reading into a temporary makes a failed read give zero instead of keeping the member's
    // earlier value.
    glm::vec3 value(0.0f);
    out = capsule.getState().getVec3(key, value) ? value : glm::vec3(0.0f);
}

// Built on the first call and shared by later reads; the six vectors go through
// readTranslationVector, so a bad one becomes zero.
const FXFieldTable<TranslationCGO>& translationFields() {
    static const FXFieldTable<TranslationCGO> table = FXFieldTable<TranslationCGO>()
                                                          .add("startTime", &TranslationCGO::startTime)
                                                          .add("stopTime", &TranslationCGO::stopTime)
                                                          .add("minOffset", &TranslationCGO::minOffset, readTranslationVector)
                                                          .add("maxOffset", &TranslationCGO::maxOffset, readTranslationVector)
                                                          .add("minVelocity", &TranslationCGO::minVelocity, readTranslationVector)
                                                          .add("maxVelocity", &TranslationCGO::maxVelocity, readTranslationVector)
                                                          .add("minAcceleration", &TranslationCGO::minAcceleration,
                                                               readTranslationVector)
                                                          .add("maxAcceleration", &TranslationCGO::maxAcceleration,
                                                               readTranslationVector)
                                                          .add("resetWhenDone", &TranslationCGO::resetWhenDone);
    return table;
}

// z, y, x in that order, each min + u (max - min).
glm::vec3 drawBetween(const glm::vec3& low, const glm::vec3& high) {
    // Bounds 1 and 3 with a draw of 0.25 give 1.5. Equal bounds give exactly that value but still
    // use up a draw, so the number and order of draws stay the same for each definition; changing
    // the order would change which random number each axis gets.
    glm::vec3 out;
    for (int i = 2; i >= 0; --i) out[i] = low[i] + static_cast<float>(FXRandom::unit64()) * (high[i] - low[i]);
    return out;
}

bool isTranslationMotion(const glm::vec3& v) { return glm::length(v) > TRANSLATION_EPSILON; }

class TranslationFXController : public FXController {
public:
    // Members are initialised in the order they are declared, so offset, velocity and acceleration
    // take their draws in that order, nine in all. They are drawn at build, so deploying the same
    // controller again repeats the same motion.
    TranslationFXController(const eng::Handle<LevelScene>& levelScene, const TranslationCGOPtr& definition,
                            const eng::Handle<SceneSpatial>& node)
        : FXController(levelScene, definition->name, WithdrawType::createTime(definition->stopTime)), node(node),
          definition(definition), elapsed(0.0f), base(0.0f), capturePending(true),
          offset(drawBetween(definition->minOffset, definition->maxOffset)),
          velocity(drawBetween(definition->minVelocity, definition->maxVelocity)),
          acceleration(drawBetween(definition->minAcceleration, definition->maxAcceleration)) {
        // A moving node without a stop moves until the FX is withdrawn from outside.
        if ((isTranslationMotion(velocity) || isTranslationMotion(acceleration)) && definition->stopTime == 0.0f)
            setWithdrawType(WithdrawType::external());
    }

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // Marking the capture as pending makes a new deploy measure from where the node stands now,
    // not from the earlier base. The update with 0 seconds applies the offset at once when the
    // start time is 0.
    void deployCallback() override {
        elapsed = 0.0f;
        capturePending = true;
        if (getManager()) getManager()->addTimed(this);
        update(0.0f);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Life is counted before motion: in the call where it runs out, the node is no longer
        // moved.
        if (countDownTimeToLive(dt, result)) return result;
        update(dt);
        return FXUpdateResult::Keep;
    }

    void withdrawCallback() override {
        // With the capture still pending, as in a withdraw before the start time, the node was not
        // moved and base holds no position to go back to.
        if (!definition->resetWhenDone || capturePending) return;
        node->getSpatial()->setTranslation(base);
    }

private:
    void update(float dt) {
        elapsed += dt;
        // With a stop time of 2, a step of 0.3 from 1.9 ends at 2, not 2.2. A stop time above 0
        // but before the start time holds the clock below the start, so the node stays put.
        if (definition->stopTime > 0.0f) elapsed = std::min(elapsed, definition->stopTime);
        if (elapsed < definition->startTime) return;
        eng::Spatial& spatial = *node->getSpatial();
        if (capturePending) {
            capturePending = false;
            base = spatial.getTranslation();
        }
        // The place is worked out afresh from base rather than added to the last one, so frame
        // lengths do not build up errors. On one axis, offset 1, velocity 2 and acceleration 3
        // after 2 seconds give 1 + 4 + 12 = 17.
        const float c = elapsed - definition->startTime;
        glm::vec3 p = offset;
        if (isTranslationMotion(velocity)) p = offset + velocity * c;
        // As the definitions were tuned: no factor one half.
        if (isTranslationMotion(acceleration)) p = p + acceleration * (c * c);
        // Only the displacement is rotated, not the base, and by the rotation the node has now: a
        // node that turns during the motion swings its whole displacement round the base.
        const glm::quat& rotation = spatial.getRotation();
        if (rotation != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) p = rotation * p;
        spatial.setTranslation(base + p);
    }

    eng::Handle<SceneSpatial> node;
    TranslationCGOPtr definition;
    float elapsed;
    glm::vec3 base;
    bool capturePending;
    glm::vec3 offset;
    glm::vec3 velocity;
    glm::vec3 acceleration;
};

} // namespace

void TranslationCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    translationFields().read(capsule, *this);
}

eng::Handle<FXController> TranslationCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                   const eng::Handle<FXContext>&) {
    // The constructor and the updates use the node without a test of their own, so a null one has
    // to be refused here. The attachment and the context play no part in this kind.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new TranslationFXController(levelScene, TranslationCGOPtr(this), node));
}

} // namespace GameClient

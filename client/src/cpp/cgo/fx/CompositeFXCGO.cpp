/*
 * Turns one definition into a controller that holds the controllers of many sub-FX. buildImpl
 * draws a random delay, chooses between the single and the repeating controller by repeatCount,
 * and fills it through buildInstances or buildRepeatInstances. Both of these draw an instance
 * count and build the whole sub-FX list that many times with the same node, attachment and
 * context. The random draws happen on each build, so two uses of one definition can differ in
 * delay and in number of sub-FX.
 */
#include "cgo/fx/CompositeFXCGO.h"

#include "lua/LuaReadable.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/CompositeFXController.h"
#include "fx/RepeatCompositeFXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/builder/BuilderFailure.h"

#include <eng/Logger>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger compositeFXCGOLogger("com.corvane.client.cgo.fx.CompositeFXCGO", __FILE__);

CGOFactory<CompositeFXCGO> compositeFXCGOFactory("cgo/fx/composite");

// The table is made on the first call and reused afterwards. A new field has to be added here to
// be read from Lua; subFXs needs a function of its own because it is read as a multimap, in which
// a name may occur more than once.
const FXFieldTable<CompositeFXCGO>& compositeFXFields() {
    static const FXFieldTable<CompositeFXCGO> table =
        FXFieldTable<CompositeFXCGO>()
            .add("delay", &CompositeFXCGO::delay)
            .add("delayVariance", &CompositeFXCGO::delayVariance)
            .add("minNumInstances", &CompositeFXCGO::minNumInstances)
            .add("maxNumInstances", &CompositeFXCGO::maxNumInstances)
            .add("repeatCount", &CompositeFXCGO::repeatCount)
            .add("repeatInterval", &CompositeFXCGO::repeatInterval)
            .add("repeatIntervalVariance", &CompositeFXCGO::repeatIntervalVariance)
            .add("forceWithdraw", &CompositeFXCGO::forceWithdraw)
            .add([](LuaInputCapsule& capsule, CompositeFXCGO& d) { capsule.readMultimap("subFXs", d.subFXs); });
    return table;
}

} // namespace

const char* const CompositeFXCGO::WITHDRAW_ENTRY = "withdraw";

CompositeFXCGO::CompositeFXCGO() { withdrawType = WithdrawType::external(); }

void CompositeFXCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    compositeFXFields().read(capsule, *this);
}

int32_t CompositeFXCGO::drawInstanceCount() const {
    const double u = FXRandom::unit64();
    // The added 0.5 gives the largest count half a share. With 1 and 3 the value runs from 1 to
    // 3.5: u below 0.4 gives 1, below 0.8 gives 2, and the rest gives 3. With equal limits the
    // result is that number for every u.
    return static_cast<int32_t>(std::trunc((maxNumInstances + 0.5 - minNumInstances) * u + minNumInstances));
}

eng::Handle<FXController> CompositeFXCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType& attachment,
                                                    const eng::Handle<FXContext>& context) {
    // The draw is spread over -1 to 1, so delayVariance is a fraction of the delay: 0.2 with a
    // variance of 0.5 gives between 0.1 and 0.3.
    const double u = 2.0 * FXRandom::unit64() - 1.0;
    const float drawnDelay = static_cast<float>(delay * (1.0 + u * delayVariance));
    if (repeatCount != 0) {
        // Refused before any controller or sub-FX is created, so nothing has to be undone.
        if (withdrawType->kind == WithdrawType::Self)
            throw BuilderFailure(__FILE__, __LINE__, "self withdraw repeat composite is not supported");
        eng::Handle<RepeatCompositeFXController> repeat(new RepeatCompositeFXController(
            levelScene, name, CompositeFXCGOPtr(this), node, attachment, context, drawnDelay));
        // This fills in the first set. The controller's constructor was given the node, attachment
        // and context as well, which are what building another set takes.
        buildRepeatInstances(levelScene, node, attachment, context, repeat);
        return repeat;
    }
    eng::Handle<CompositeFXController> composite(
        new CompositeFXController(levelScene, node, name, CompositeFXCGOPtr(this), withdrawType, drawnDelay));
    buildInstances(levelScene, node, attachment, context, composite);
    return composite;
}

void CompositeFXCGO::buildInstances(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                    const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                                    const eng::Handle<CompositeFXController>& controller) {
    // Drawn once per call and applied to the whole list: a count of 2 with entries a and b builds
    // a, b, a, b. The withdraw entries are multiplied in the same way.
    const int32_t count = drawInstanceCount();
    for (int32_t i = 0; i < count; ++i) {
        for (const auto& entry : subFXs) {
            if (!entry.second) continue;
            const eng::Handle<FXController> built = entry.second->build(levelScene, node, attachment, context);
            // A sub-FX may decline to build by returning no controller; it is left out and the
            // others still play.
            if (!built) continue;
            if (entry.first == WITHDRAW_ENTRY) {
                // Deployed by the composite's withdraw, with nobody left to end it.
                built->setHintMustAutowithdraw();
                controller->addWithdrawFX(built);
            } else {
                controller->addChild(built, false);
            }
        }
    }
}

void CompositeFXCGO::buildRepeatInstances(const eng::Handle<LevelScene>& levelScene,
                                          const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                          const eng::Handle<FXContext>& context,
                                          const eng::Handle<RepeatCompositeFXController>& controller) {
    const int32_t count = drawInstanceCount();
    for (int32_t i = 0; i < count; ++i) {
        for (const auto& entry : subFXs) {
            if (!entry.second) continue;
            const eng::Handle<FXController> built = entry.second->build(levelScene, node, attachment, context);
            // Entry names are not looked at here, so a withdraw entry becomes an ordinary child.
            // Readiness is asked for each child as it is added.
            if (built) controller->addChild(built, controller->isReadyToFire());
        }
    }
}

} // namespace GameClient

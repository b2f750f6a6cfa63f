/*
 * Turns a definition into a controller that begins a keyed state on a being and ends it again on
 * withdrawal. buildImpl chooses the being, or answers an empty handle when there is none or the
 * main-character filter fails. Once deployed, the controller also listens to the being's health
 * and withdraws itself at 0. The active flag ties these paths together, so that each beginFX is
 * matched by one endFX whichever side ends the effect.
 */
#include "cgo/fx/StateFXCGO.h"

#include "fx/FXController.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"
#include "scene/node/StatListener.h"

namespace GameClient {

namespace {

CGOFactory<StateFXCGO> stateFactory("cgo/fx/statefx");

class StateFXController : public FXController, public StatListener {
public:
    // The base initialiser already dereferences being, so it must not be null; buildImpl tests it
    // before constructing.
    StateFXController(const eng::Handle<StateFXCGO>& definition, const eng::Handle<BeingNode>& being)
        : FXController(being->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          being(being), active(false) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // A dead being gets nothing: the controller stays deployed but inactive.
    void deployCallback() override {
        // Written as a negated comparison, so a NaN health is turned away as well as zero and
        // below.
        if (active || !(being->getHealth() > 0.0f)) return;
        being->beginFX(definition->state);
        // Must be set before the listener is added: registration can come straight back through
        // statChanged into withdrawCallback, which would return early on an inactive controller
        // and leave the state begun.
        active = true;
        // Hears every value at once; a being already at 0 health withdraws it right here.
        being->addHealthListener(StatListenerPtr(this));
    }

    void withdrawCallback() override {
        if (!active) return;
        // Cleared before the calls below, so a nested withdrawal finds nothing left to end.
        active = false;
        being->endFX(definition->state);
        being->removeHealthListener(StatListenerPtr(this));
    }

    void statsChanged(float, float, float, float) override {}

    void statChanged(int32_t kind, float value) override {
        // A health of 0.5 changes nothing, while 0 or a negative value withdraws. Other kinds of
        // stat are ignored whatever their value.
        if (kind == StatListener::HEALTH && value <= 0.0f) withdraw(true);
    }

private:
    eng::Handle<StateFXCGO> definition;
    eng::Handle<BeingNode> being;
    bool active;
};

} // namespace

StateFXCGO::StateFXCGO() { withdrawType = WithdrawType::external(); }

void StateFXCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readString("state", state);
    capsule.readBool("mainCharacter", mainCharacter);
}

eng::Handle<FXController> StateFXCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                                const AttachmentType& attachment,
                                                const eng::Handle<FXContext>& context) {
    if (mainCharacter) {
        // Only a target context is held to the local hero; a context of another kind passes.
        if (const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get())) {
            const eng::Handle<SceneSpatial> source = target->getSource();
            const eng::Handle<SceneSpatial> affected = target->getTarget();
            // One match is enough: a hero source with no target passes. An empty handle counts as
            // not being the hero, so a target context with neither end set builds nothing.
            if (!(source && source->isMainCharacter()) && !(affected && affected->isMainCharacter()))
                return eng::Handle<FXController>();
        }
    }
    // The being comes from the attachment and can differ from the node passed in; a resolved node
    // of another type becomes an empty handle here.
    const eng::Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(attachment.resolveNode(node, context));
    if (!being) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new StateFXController(eng::Handle<StateFXCGO>(this), being));
}

} // namespace GameClient

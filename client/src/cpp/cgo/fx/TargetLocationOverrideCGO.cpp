/*
 * Redirects a being's target-location attachment for as long as an FX is deployed. read fills the
 * replacement attachment, buildImpl accepts only a node that is itself a being, and the controller
 * applies the replacement on deploy and resets it on withdraw. The controller holds handles to
 * both the definition and the being, because each callback needs them after buildImpl has
 * returned.
 */
#include "cgo/fx/TargetLocationOverrideCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/fx/FXKindSupport.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/BeingNode.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger targetLocationLogger("com.corvane.client.cgo.fx.TargetLocationOverrideCGO", __FILE__);

CGOFactory<TargetLocationOverrideCGO> targetLocationFactory("cgo/fx/targetLocationOverride");

class TargetLocationOverrideController : public FXController {
public:
    // Needs a non-null being, since the level scene is fetched from it for the base class;
    // buildImpl has checked this.
    TargetLocationOverrideController(const TargetLocationOverrideCGOPtr& definition,
                                     const eng::Handle<BeingNode>& being)
        : FXController(being->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          being(being) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // The attachment is read from the definition at deploy time, not copied when the controller is
    // built.
    void deployCallback() override { being->setTargetAttachment(definition->targetLocationAttachment); }

    // No earlier attachment is saved on deploy; the reset takes no argument and leaves it to the
    // being to know its own.
    void withdrawCallback() override { being->resetTargetAttachment(); }

private:
    TargetLocationOverrideCGOPtr definition;
    eng::Handle<BeingNode> being;
};

} // namespace

TargetLocationOverrideCGO::TargetLocationOverrideCGO() { withdrawType = WithdrawType::external(); }

void TargetLocationOverrideCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    AttachmentDefinition attachment;
    // Preset so that a table that names no kind still converts to None and is dropped below.
    attachment.kind = "None";
    if (capsule.readNested("targetLocationAttachment", attachment)) {
        const AttachmentType read = attachment.toAttachmentType();
        // A None result leaves the field as it was instead of overwriting it.
        if (read.kind != AttachmentType::None) targetLocationAttachment = read;
    }
}

eng::Handle<FXController> TargetLocationOverrideCGO::buildImpl(const eng::Handle<LevelScene>&,
                                                              const eng::Handle<SceneSpatial>& node,
                                                              const AttachmentType&, const eng::Handle<FXContext>&) {
    // The node itself is cast; the attachment argument is not used to look for a being elsewhere.
    const eng::Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(node);
    if (!being) {
        ENG_LOG_WARN(targetLocationLogger, "TargetLocationOverrideCGO must be used with a BeingNode parent");
        return eng::Handle<FXController>();
    }
    return eng::Handle<FXController>(new TargetLocationOverrideController(TargetLocationOverrideCGOPtr(this), being));
}

} // namespace GameClient

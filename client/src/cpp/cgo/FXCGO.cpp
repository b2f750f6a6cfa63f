/*
 * Reads the settings shared by effect definitions and wraps the start of an effect in common
 * checks. The shorter build overloads fill in the none attachment and the shared empty context,
 * then end in the full one. That one refuses a closing scene, picks the attachment and calls the
 * virtual buildImpl, turning foreign exceptions into BuilderFailure.
 */
#include "cgo/FXCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Format>

#include <exception>

namespace GameClient {

// Set before any read, because isAutoWithdrawn dereferences the handle without a null check.
FXCGO::FXCGO() : withdrawType(WithdrawType::self()) {}

void FXCGO::read(LuaInputCapsule& capsule) {
    CGO::read(capsule);
    AttachmentDefinition attachment;
    // Preset so that a missing table converts to the none attachment, which lets the caller's
    // attachment through in build.
    attachment.kind = "None";
    capsule.readNested("attachmentTypeOverride", attachment);
    attachmentTypeOverride = attachment.toAttachmentType();
    capsule.getState().getWithdrawType(withdrawType);
}

bool FXCGO::isAutoWithdrawn() const {
    return withdrawType->kind == WithdrawType::Self || withdrawType->kind == WithdrawType::Time;
}

eng::Handle<FXController> FXCGO::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                       const AttachmentType& attachment, const eng::Handle<FXContext>& context) {
    // Nothing new may join a scene that is being torn down: its manager is destroying everything.
    if (levelScene && levelScene->isDestroying()) return eng::Handle<FXController>();
    // Binds to the member or the caller's object without a copy; both outlive the call to
    // buildImpl.
    const AttachmentType& used = attachmentTypeOverride.kind != AttachmentType::None ? attachmentTypeOverride : attachment;
    try {
        return buildImpl(levelScene, node, used, context);
    } catch (const BuilderFailure&) {
        // This handler must stay first: a later one would wrap the failure again and bury the
        // message that names the definition that failed.
        throw;
    } catch (const std::exception& e) {
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("%s: failed to build: %s", this, e.what()));
    } catch (...) {
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("%s: failed to build: unknown exception", this));
    }
}

eng::Handle<FXController> FXCGO::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                       const eng::Handle<FXContext>& context) {
    return build(levelScene, node, AttachmentType::NONE, context);
}

eng::Handle<FXController> FXCGO::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node) {
    return build(levelScene, node, AttachmentType::NONE, emptyContext());
}

const eng::Handle<FXContext>& FXCGO::emptyContext() {
    // Created at the first call and then shared by all builds that name no context, so it must not
    // be changed for one of them.
    static const eng::Handle<FXContext> context(new FXContext(eng::Handle<SceneSpatial>()));
    return context;
}

eng::Handle<FXController> FXCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>&,
                                           const AttachmentType&, const eng::Handle<FXContext>&) {
    // A kind that does not override this builds nothing, and its callers get null.
    return eng::Handle<FXController>();
}

} // namespace GameClient

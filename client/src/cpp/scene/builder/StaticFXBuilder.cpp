/*
 * Turns the text parameters of a placed effect into a definition once, then starts effect
 * controllers from it. loadResources has to run before build, and an attachment must be set by
 * then.
 */
#include "scene/builder/StaticFXBuilder.h"

#include "cgo/FXCGO.h"
#include "fx/FXController.h"
#include "fx/StaticFXContext.h"
#include "fx/WithdrawType.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/DefinitionText.h"
#include "scene/node/LevelScene.h"

#include <eng/Format>

#include <ostream>

namespace GameClient {

StaticFXBuilder::StaticFXBuilder(ResourceManager* context, const std::string& id)
    : global(false), id(id), context(context) {}

StaticFXBuilder::~StaticFXBuilder() {}

void StaticFXBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    // The parameters are used up by a successful load, so a second call without new ones throws
    // here.
    if (parameters.empty()) throw BuilderFailure(__FILE__, __LINE__, "parameters are not configured");
    // Text that yields a definition of another class leaves this empty, and build then returns no
    // controller.
    cgo = eng::dynamicHandleCast<FXCGO>(createDefinitionFromText(bucket, id, parameters));
    // The tile or grid that holds the FX ends it, never the definition.
    if (cgo) cgo->withdrawType = WithdrawType::external();
    parameters.clear();
}

eng::Handle<FXController> StaticFXBuilder::build(const eng::Handle<LevelScene>& levelScene,
                                                 const eng::Handle<SceneSpatial>& target,
                                                 const eng::Handle<SceneSpatial>& owner) {
    if (!cgo) return eng::Handle<FXController>();
    // Tested after the definition, so an effect without one is skipped quietly even when its
    // attachment is also missing.
    if (attachment.kind == AttachmentType::None)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("%s no attachment specified", id));
    const eng::Handle<FXContext> context(new StaticFXContext(target, eng::Handle<StaticFXBuilder>(this)));
    return cgo->build(levelScene, owner, attachment, context);
}

void StaticFXBuilder::print(std::ostream& os) const {
    if (cgo) {
        cgo->print(os);
        os << " ";
    }
    os << id;
}

} // namespace GameClient

// The base of every FX definition: what every kind of effect has (an attachment that may override
// the caller's, and the withdraw type that decides how the running FX ends) and the one way an FX
// is started: build turns the definition into a new, not yet deployed FX controller through the
// kind's buildImpl.
//
//     FXControllerPtr fx = definition->build(levelScene, node, context);
//     if (fx) fx->deploy();          // null: nothing to show (or the scene is closing)
//
// Definitions are immutable once loaded and can build any number of controllers; building runs on
// the main thread.
#ifndef GAMECLIENT_CGO_FXCGO_H
#define GAMECLIENT_CGO_FXCGO_H

#include "cgo/CGO.h"
#include "fx/WithdrawType.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <map>
#include <string>

namespace GameClient {

class FXContext;
class FXController;
class LevelScene;
class SceneSpatial;

class FXCGO : public CGO {
public:
    FXCGO();

    // "attachmentTypeOverride" (a missing table is the none attachment) and "withdrawType".
    void read(LuaInputCapsule& capsule) override;

    // True when the FX ends by itself: its withdraw type is Self or Time.
    bool isAutoWithdrawn() const;

    // The kind's controller for one use, not yet deployed; null when there is nothing to show, and
    // always null once the level scene is closing (buildImpl is then not called). The override
    // attachment is used when its kind is not none, otherwise the one given. A BuilderFailure of
    // the kind passes unchanged; any other exception becomes a BuilderFailure
    // "DEFINITION: failed to build: WHAT".
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                    const AttachmentType& attachment, const eng::Handle<FXContext>& context);
    // With the none attachment.
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                    const eng::Handle<FXContext>& context);
    // With the none attachment and the program's shared empty context.
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node);

    // The one context without scene, source or target, shared by every build that names none.
    static const eng::Handle<FXContext>& emptyContext();

    AttachmentType attachmentTypeOverride;
    // Never null: the shared Self instance unless the definition or its kind sets another.
    eng::Handle<WithdrawType> withdrawType;

protected:
    // The controller of this kind; the base has none.
    virtual eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                                const eng::Handle<FXContext>& context);
};
typedef eng::Handle<FXCGO> FXCGOPtr;

// FX definitions filed under keyframe names; equal names keep the order they were added in.
typedef std::multimap<std::string, FXCGOPtr> KeyframeFXTable;

} // namespace GameClient

#endif

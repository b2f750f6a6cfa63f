// The group FX ("cgo/fx/GroupFX"): a set of FX applied to every player character of the level at
// once (a heal that flashes on all living heroes, a marker over every fallen one). It builds its
// members once per selected character, each with a context whose target is that character, as
// children of one composite controller. The selection is made once, when the group is built.
//
//     parameters = { healthType = "Alive", subFXs = { [1] = { name = "glow", cgo = "fx.heal.glow.01" } } }
#ifndef GAMECLIENT_CGO_FX_GROUPFXCGO_H
#define GAMECLIENT_CGO_FX_GROUPFXCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class CompositeFXController;
struct LuaEnumTable;

class GroupFXCGO : public FXCGO {
public:
    // Which characters get the members.
    enum HealthType { Alive = 0, Any = 1, Dead = 2 };
    static const LuaEnumTable& healthTypes();

    GroupFXCGO();

    // "subFXs", then "healthType" (an unknown name throws eng::IllegalArgumentException).
    void read(LuaInputCapsule& capsule) override;

    // Builds every member for every selected character, in the order of the scene's characters,
    // as children of the composite that its deploy deploys. A member that fails to build fails
    // the whole group.
    virtual void buildMembers(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                              const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                              const eng::Handle<CompositeFXController>& composite);

    KeyframeFXTable subFXs;
    HealthType healthType = Any;

protected:
    // The composite, also when no character was selected.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<GroupFXCGO> GroupFXCGOPtr;

} // namespace GameClient

#endif

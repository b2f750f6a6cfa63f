// "cgo/fx/statefx": puts a being into a named state (its own FX registered under the key) while
// the being lives; ends by itself when the being's health reaches 0.
#ifndef GAMECLIENT_CGO_FX_STATEFXCGO_H
#define GAMECLIENT_CGO_FX_STATEFXCGO_H

#include "cgo/FXCGO.h"

#include <string>

namespace GameClient {

class StateFXCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    StateFXCGO();
    // "state", "mainCharacter".
    void read(LuaInputCapsule& capsule) override;

    // The key of the being's state FX.
    std::string state;
    // Only when the local player's hero is the source or the target of a target context.
    bool mainCharacter = false;

protected:
    // Nothing unless the attachment names a being.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif

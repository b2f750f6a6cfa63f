// "cgo/fx/visibility": fades a scene node out or in when deployed, and (for the two-way styles)
// back when withdrawn.
#ifndef GAMECLIENT_CGO_FX_VISIBILITYCGO_H
#define GAMECLIENT_CGO_FX_VISIBILITYCGO_H

#include "cgo/FXCGO.h"
#include "lua/LuaInputCapsule.h"

#include <cstdint>

namespace GameClient {

class VisibilityCGO : public FXCGO {
public:
    // What deploy and withdraw do: hide, show, or one and then the other.
    enum class Style : int32_t { Hide = 0, HideShow = 1, Show = 2, ShowHide = 3 };
    // "Hide", "HideShow", "Show", "ShowHide", matched exactly.
    static const LuaEnumTable& styleNames();

    // "fadeIn", "fadeOut", "style" (another name throws eng::IllegalArgumentException
    // "unknown enumeration value NAME").
    void read(LuaInputCapsule& capsule) override;

    // Seconds.
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    Style style = Style::Hide;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif

// "cgo/fx/groundMarker": a decal under a character, tinted with its player's colour. Under the
// local player's own character it also shows whether the character's energy has reached its
// special-ability threshold: full colour and a "flash" keyframe when it does, a faded colour
// while it does not.
#ifndef GAMECLIENT_CGO_FX_GROUNDMARKERCGO_H
#define GAMECLIENT_CGO_FX_GROUNDMARKERCGO_H

#include "cgo/fx/DecalCGO.h"

#include <eng/ColorRGBA>

#include <string>

namespace GameClient {

class GroundMarkerCGO : public DecalCGO {
public:
    // The keyframe the marker signals when the threshold is reached.
    static const std::string KEYFRAME_FLASH; // "flash"

    // The faded form of a player colour.
    static eng::ColorRGBA fadedColour(const eng::ColorRGBA& colour);

protected:
    // A marker that tracks the energy under the local player's character, a plain decal under any
    // other; under a character with a player index the meshes take that player's colour. A missing
    // parent throws eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<GroundMarkerCGO> GroundMarkerCGOPtr;

} // namespace GameClient

#endif

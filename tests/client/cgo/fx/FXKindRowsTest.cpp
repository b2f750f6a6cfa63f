// The rows of the FX kind table (KindTableTest.cpp) for the quad, light, ground, screen, look and
// HUD kinds: their type keys, classes, withdraw defaults and what an empty definition builds.
#include "cgo/fx/AttenuationCGO.h"
#include "cgo/fx/BillboardPlaneCGO.h"
#include "cgo/fx/ColorRampCGO.h"
#include "cgo/fx/ColoredGlowCGO.h"
#include "cgo/fx/ComicOverlayCGO.h"
#include "cgo/fx/CountDownMessageCGO.h"
#include "cgo/fx/DecalCGO.h"
#include "cgo/fx/DirectionalLightCGO.h"
#include "cgo/fx/DisableCollisionCGO.h"
#include "cgo/fx/FogCGO.h"
#include "cgo/fx/GroundMarkerCGO.h"
#include "cgo/fx/MaterialSwapCGO.h"
#include "cgo/fx/PointLightCGO.h"
#include "cgo/fx/PromptCGO.h"
#include "cgo/fx/QuadCGO.h"
#include "cgo/fx/ScreenMessageCGO.h"
#include "cgo/fx/ScreenOverlayCGO.h"
#include "cgo/fx/SoundCGO.h"
#include "cgo/fx/StatHealthMeterCGO.h"
#include "cgo/fx/TaskTrackerCGO.h"
#include "cgo/fx/TextureSwapCGO.h"
#include "cgo/fx/TorchLightCGO.h"

#include "client/cgo/fx/support/KindTable.h"

namespace fxkindrows {

using namespace GameClient;
using fxstage::KindRow;
using fxstage::kindRow;

// Nothing here reads this object by name; it does its work by being constructed during static
// initialization. The last column tells three outcomes of an empty definition apart: Controller
// when the defaults are enough to build an FX, Nothing when the build gives no controller without
// that being an error, and Failure when something required is absent. A missing text is thus
// Nothing, but a missing texture or sound is a Failure. Keys are plain strings and must be spelled
// as the definitions spell them: billboardplane is all lower case, although its class name is not.
// A new kind of these groups needs its own row.
const fxstage::KindRows rows({
    kindRow<QuadCGO>("cgo/fx/quad", "QuadCGO", WithdrawType::External, KindRow::Controller),
    kindRow<PointLightCGO>("cgo/fx/pointLight", "PointLightCGO", WithdrawType::Time, KindRow::Controller),
    kindRow<DecalCGO>("cgo/fx/decal", "DecalCGO", WithdrawType::External, KindRow::Controller),
    kindRow<GroundMarkerCGO>("cgo/fx/groundMarker", "GroundMarkerCGO", WithdrawType::External, KindRow::Controller),
    // No text: nothing to show.
    kindRow<ScreenMessageCGO>("cgo/fx/screenMessage", "ScreenMessageCGO", WithdrawType::Time, KindRow::Nothing),
    kindRow<AttenuationCGO>("cgo/fx/attenuation", "AttenuationCGO", WithdrawType::Self, KindRow::Controller),
    kindRow<ColorRampCGO>("cgo/fx/colorRamp", "ColorRampCGO", WithdrawType::External, KindRow::Controller),
    kindRow<ColoredGlowCGO>("cgo/fx/coloredGlow", "ColoredGlowCGO", WithdrawType::External, KindRow::Controller),
    kindRow<MaterialSwapCGO>("cgo/fx/materialSwap", "MaterialSwapCGO", WithdrawType::External, KindRow::Controller),
    kindRow<ScreenOverlayCGO>("cgo/fx/screenOverlay", "ScreenOverlayCGO", WithdrawType::External, KindRow::Controller),
    kindRow<BillboardPlaneCGO>("cgo/fx/billboardplane", "BillboardPlaneCGO", WithdrawType::External,
                               KindRow::Controller),
    // No picture: nothing to show.
    kindRow<ComicOverlayCGO>("cgo/fx/comicOverlay", "ComicOverlayCGO", WithdrawType::External, KindRow::Nothing),
    kindRow<CountDownMessageCGO>("cgo/fx/countDownMessage", "CountDownMessageCGO", WithdrawType::External,
                                 KindRow::Controller),
    kindRow<DirectionalLightCGO>("cgo/fx/directionalLight", "DirectionalLightCGO", WithdrawType::External,
                                 KindRow::Nothing),
    kindRow<FogCGO>("cgo/fx/fog", "FogCGO", WithdrawType::External, KindRow::Controller),
    // The monster is not the player's character.
    kindRow<DisableCollisionCGO>("cgo/fx/disableCollision", "DisableCollisionCGO", WithdrawType::External,
                                 KindRow::Nothing),
    kindRow<StatHealthMeterCGO>("cgo/fx/statHealthMeter", "StatHealthMeterCGO", WithdrawType::External,
                                KindRow::Controller),
    // No texture named.
    kindRow<TextureSwapCGO>("cgo/fx/textureSwap", "TextureSwapCGO", WithdrawType::External, KindRow::Failure),
    kindRow<TorchLightCGO>("cgo/fx/torchLight", "TorchLightCGO", WithdrawType::Time, KindRow::Nothing),
    // No sound named.
    kindRow<SoundCGO>("cgo/fx/sound", "SoundCGO", WithdrawType::Self, KindRow::Failure),
    kindRow<TaskTrackerCGO>("cgo/fx/taskTracker", "TaskTrackerCGO", WithdrawType::Self, KindRow::Controller),
    kindRow<PromptCGO>("cgo/fx/prompt", "PromptCGO", WithdrawType::Self, KindRow::Controller),
});

} // namespace fxkindrows

// The type keys of the quad, light, ground, screen, look and HUD kinds: each names its class, and
// a definition with an empty parameter table loads with every default.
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

#include "FXKindWorld.h"

#include <gtest/gtest.h>

#include <functional>

namespace kindtabletest {

using namespace GameClient;

template <class T>
bool is(const eng::Handle<FXCGO>& definition) {
    return dynamic_cast<const T*>(definition.get()) != nullptr;
}

TEST(FXKindTable, EachTypeKeyNamesItsKindAndLoadsWithItsDefaults) {
    fxkinds::KindWorld world;
    struct Row {
        const char* key;
        std::function<bool(const eng::Handle<FXCGO>&)> kind;
        WithdrawType::Kind withdraw;
    } rows[] = {
        {"cgo/fx/quad", is<QuadCGO>, WithdrawType::External},
        {"cgo/fx/pointLight", is<PointLightCGO>, WithdrawType::Time},
        {"cgo/fx/decal", is<DecalCGO>, WithdrawType::External},
        {"cgo/fx/groundMarker", is<GroundMarkerCGO>, WithdrawType::External},
        {"cgo/fx/screenMessage", is<ScreenMessageCGO>, WithdrawType::Time},
        {"cgo/fx/attenuation", is<AttenuationCGO>, WithdrawType::Self},
        {"cgo/fx/colorRamp", is<ColorRampCGO>, WithdrawType::External},
        {"cgo/fx/coloredGlow", is<ColoredGlowCGO>, WithdrawType::External},
        {"cgo/fx/materialSwap", is<MaterialSwapCGO>, WithdrawType::External},
        {"cgo/fx/screenOverlay", is<ScreenOverlayCGO>, WithdrawType::External},
        {"cgo/fx/billboardplane", is<BillboardPlaneCGO>, WithdrawType::External},
        {"cgo/fx/comicOverlay", is<ComicOverlayCGO>, WithdrawType::External},
        {"cgo/fx/countDownMessage", is<CountDownMessageCGO>, WithdrawType::External},
        {"cgo/fx/directionalLight", is<DirectionalLightCGO>, WithdrawType::External},
        {"cgo/fx/fog", is<FogCGO>, WithdrawType::External},
        {"cgo/fx/disableCollision", is<DisableCollisionCGO>, WithdrawType::External},
        {"cgo/fx/statHealthMeter", is<StatHealthMeterCGO>, WithdrawType::External},
        {"cgo/fx/textureSwap", is<TextureSwapCGO>, WithdrawType::External},
        {"cgo/fx/torchLight", is<TorchLightCGO>, WithdrawType::Time},
        {"cgo/fx/sound", is<SoundCGO>, WithdrawType::Self},
        {"cgo/fx/taskTracker", is<TaskTrackerCGO>, WithdrawType::Self},
        {"cgo/fx/prompt", is<PromptCGO>, WithdrawType::Self},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        eng::Handle<FXCGO> definition = world.make<FXCGO>(row.key, "", "fx.kind." + std::to_string(n++));
        ASSERT_TRUE(definition);
        EXPECT_TRUE(row.kind(definition));
        EXPECT_EQ(row.withdraw, definition->withdrawType->kind);
    }
}

} // namespace kindtabletest

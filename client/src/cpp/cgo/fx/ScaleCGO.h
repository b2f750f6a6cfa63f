// "cgo/fx/scale": changes the scale of the node the FX is built for, from a start scale to a
// mature scale between a start time and a mature time, on chosen axes.
#ifndef GAMECLIENT_CGO_FX_SCALECGO_H
#define GAMECLIENT_CGO_FX_SCALECGO_H

#include "cgo/FXCGO.h"
#include "lua/LuaInputCapsule.h"

#include <cstdint>

namespace GameClient {

class ScaleCGO : public FXCGO {
public:
    // The axes of the target's scale that change.
    enum class Axes : int32_t { X = 0, Y = 1, Z = 2, XY = 3, XZ = 4, YZ = 5, XYZ = 6 };
    // "X", "Y", "Z", "XY", "XZ", "YZ", "XYZ", matched exactly.
    static const LuaEnumTable& axesNames();
    static bool changesX(Axes axes) { return axes == Axes::X || axes == Axes::XY || axes == Axes::XZ || axes == Axes::XYZ; }
    static bool changesY(Axes axes) { return axes == Axes::Y || axes == Axes::XY || axes == Axes::YZ || axes == Axes::XYZ; }
    static bool changesZ(Axes axes) { return axes == Axes::Z || axes == Axes::XZ || axes == Axes::YZ || axes == Axes::XYZ; }

    // "startScale", "matureScale", "matureScaleMax", "startTime", "matureTime", "axes" (another
    // name throws eng::IllegalArgumentException "unknown enumeration value NAME").
    void read(LuaInputCapsule& capsule) override;

    // Negative: the target's own scale when the change starts.
    float startScale = 0.0f;
    float matureScale = 0.0f;
    // Above 0: the mature scale is drawn from ["matureScale", "matureScaleMax") (or is
    // "matureScaleMax" when that range is empty).
    float matureScaleMax = 0.0f;
    // Seconds after deploy; "matureTime" is also the controller's time to live.
    float startTime = 0.0f;
    float matureTime = 0.0f;
    Axes axes = Axes::XYZ;

protected:
    // For the node given to build; a missing node throws eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

// The progress of a change from `startTime` to `matureTime` at `elapsed` seconds, in [0, 1]. A
// mature time of 0 is at once; so is one not after the start time (from the start time on).
float scaleProgress(float elapsed, float startTime, float matureTime);

} // namespace GameClient

#endif

/*
 * Blends between two colours and paints the result on the meshes under a scene node. The
 * definition reads the colours from Lua and keeps them as hue, saturation and value too; buildImpl
 * pairs it with a node in a controller. On deploy the controller saves the mesh colours and joins
 * the manager's timed list. Each update then advances a clock, which blendAt turns into a blend
 * factor and colourAt into a colour, and withdraw puts the saved colours back. The clock and the
 * saved colours belong to the controller, so controllers built from one definition run
 * independently.
 */
#include "cgo/fx/ColorRampCGO.h"

#include "cgo/fx/MeshColour.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Mesh>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace GameClient {

namespace {

eng::Logger colorRampCGOLogger("com.corvane.client.cgo.fx.ColorRampCGO", __FILE__);

CGOFactory<ColorRampCGO> colorRampFactory("cgo/fx/colorRamp");

class ColorRampController : public FXController {
public:
    ColorRampController(const eng::Handle<ColorRampCGO>& definition, const eng::Handle<SceneSpatial>& node)
        : FXController(node->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          node(node), t(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // The colours are saved before the controller joins the timed list, because the first update
    // paints over them.
    void deployCallback() override {
        for (const eng::Handle<eng::Mesh>& mesh : gatherMeshes(node->getSpatial())) {
            eng::ColorRGBA colour;
            if (getMeshColour(*mesh, colour)) before[mesh] = colour;
        }
        if (getManager()) getManager()->addTimed(this);
    }

    void withdrawCallback() override {
        if (before.empty()) return;
        // The meshes are gathered afresh: one that has left the node since deploy is not touched,
        // and one that has joined has no saved colour to go back to.
        for (const eng::Handle<eng::Mesh>& mesh : gatherMeshes(node->getSpatial())) {
            const auto it = before.find(mesh);
            if (it != before.end()) setMeshColour(*mesh, it->second);
        }
        // An empty map makes a second withdraw do nothing, so it cannot undo a colour set in the
        // meantime.
        before.clear();
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Only a time to live that was set runs out: these controllers are on the timed list for
        // their own per-frame work, with none when they end from outside.
        if (countDownTimeToLive(dt, result)) return result;
        // The speed scales the clock, not the period: with speed 2 and period 1 a Linear ramp ends
        // once the dt values add up to 0.5.
        t += definition->speed * dt;
        // Sawtooth and Sin leave this false, so those ramps go on until a time to live runs out or
        // they are withdrawn.
        bool ended = false;
        const eng::ColorRGBA colour = definition->colourAt(definition->blendAt(t, ended));
        // The last colour is still shown in this frame; the ramp goes at the next.
        if (ended) setTimeToLive(0.0f);
        for (const eng::Handle<eng::Mesh>& mesh : gatherMeshes(node->getSpatial())) setMeshColour(*mesh, colour);
        return FXUpdateResult::Keep;
    }

private:
    eng::Handle<ColorRampCGO> definition;
    eng::Handle<SceneSpatial> node;
    float t;
    std::map<eng::Handle<eng::Mesh>, eng::ColorRGBA> before;
};

// This form gives exactly `to` at e = 1, where `from` is multiplied by 0.
float rampLerp(float from, float to, float e) { return from * (1.0f - e) + to * e; }

} // namespace

ColorRampCGO::ColorRampCGO() { withdrawType = WithdrawType::external(); }

void ColorRampCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    LuaState& state = capsule.getState();
    eng::ColorRGBA colour;
    if (state.getColor("colorStart", colour)) colorStart = colour;
    if (state.getColor("colorEnd", colour)) colorEnd = colour;
    // Converted after both reads, so that the HSV copies match the colours whether these were read
    // or kept. Code that changes colorStart or colorEnd later must convert again, since colourAt
    // takes only the alpha from them.
    hsvStart = toHSV(colorStart);
    hsvEnd = toHSV(colorEnd);
    capsule.readFloat("period", period, period);
    readFXForm(capsule, "form", form);
    capsule.readFloat("speed", speed, speed);
}

float ColorRampCGO::blendAt(float t, bool& ended) const {
    ended = false;
    switch (form) {
    case FXForm::Linear: {
        const float e = period > 0.0f ? t / period : 1.0f;
        ended = e >= 1.0f;
        return e;
    }
    case FXForm::Sawtooth: {
        // Written as a negated test so that a NaN period also stops here, before the division.
        if (!(period > 0.0f)) return 1.0f;
        const float q = t / period;
        // The fraction of the period climbs to 1 in the first half and falls back in the second.
        // With period 2, t = 0.5 gives f = 0.25 and t = 1.5 gives f = 0.75, and both return 0.5.
        const float f = q - std::trunc(q);
        return f < 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
    }
    case FXForm::Sin:
        if (!(period > 0.0f)) return 1.0f;
        // The sine is moved from -1..1 to 0..1, so the ramp starts half-way at 0.5, peaks a
        // quarter into the period and is lowest at three quarters.
        return (fastSin(glm::two_pi<float>() * t / period) + 1.0f) * 0.5f;
    default: return 0.0f;
    }
}

// From hue 350 to hue 10 the half-way hue is therefore 180, not 0.
eng::ColorRGBA ColorRampCGO::colourAt(float e) const {
    // The hue is blended as a number, without going the short way round.
    const glm::vec4 hsv(rampLerp(hsvStart.x, hsvEnd.x, e), rampLerp(hsvStart.y, hsvEnd.y, e), rampLerp(hsvStart.z, hsvEnd.z, e),
                        rampLerp(colorStart.a, colorEnd.a, e));
    return fromHSV(hsv);
}

glm::vec4 ColorRampCGO::toHSV(const eng::ColorRGBA& c) {
    const float largest = std::max(c.r, std::max(c.g, c.b));
    const float smallest = std::min(c.r, std::min(c.g, c.b));
    // Black is answered first because the saturation below divides by the largest channel.
    if (largest <= 0.0f) return glm::vec4(0.0f, 0.0f, 0.0f, c.a);
    const float delta = largest - smallest;
    const float saturation = delta / largest;
    float hue = 0.0f;
    // A grey has equal channels and no hue; it keeps hue 0 and skips a division by zero.
    if (delta > 0.0f) {
        if (largest == c.r)
            hue = 60.0f * ((c.g - c.b) / delta);
        else if (largest == c.g)
            hue = 60.0f * ((c.b - c.r) / delta + 2.0f);
        else
            hue = 60.0f * ((c.r - c.g) / delta + 4.0f);
        // Only the red branch can go below zero: (1, 0, 0.5) gives 60 * -0.5 = -30, which becomes
        // 330.
        if (hue < 0.0f) hue += 360.0f;
    }
    return glm::vec4(hue, saturation, largest, c.a);
}

eng::ColorRGBA ColorRampCGO::fromHSV(const glm::vec4& hsva) {
    const float v = hsva.z;
    if (hsva.y <= 0.0f) return eng::ColorRGBA(v, v, v, hsva.w);
    const float h = hsva.x / 60.0f;
    const float sector = std::floor(h);
    const float f = h - sector;
    const float p = v * (1.0f - hsva.y);
    const float q = v * (1.0f - hsva.y * f);
    const float u = v * (1.0f - hsva.y * (1.0f - f));
    // Each sixth of the colour circle has its own order of channels. Hue 120 at full saturation
    // and value gives sector 2 with p and u at 0, so pure green; hue 360 gives sector 6, which the
    // remainder takes back to 0, red.
    switch (static_cast<int>(sector) % 6) {
    case 0: return eng::ColorRGBA(v, u, p, hsva.w);
    case 1: return eng::ColorRGBA(q, v, p, hsva.w);
    case 2: return eng::ColorRGBA(p, v, u, hsva.w);
    case 3: return eng::ColorRGBA(p, q, v, hsva.w);
    case 4: return eng::ColorRGBA(u, p, v, hsva.w);
    default: return eng::ColorRGBA(v, p, q, hsva.w);
    }
}

eng::Handle<FXController> ColorRampCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                                  const AttachmentType&, const eng::Handle<FXContext>&) {
    // Checked here because the controller's constructor already reads the scene from the node.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new ColorRampController(eng::Handle<ColorRampCGO>(this), node));
}

} // namespace GameClient

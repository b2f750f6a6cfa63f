/*
 * Writes the per-frame uniform values of materials: a factory builds an updater for one material,
 * and update then derives the values from the spatial and the time step it is given. The general
 * updater keeps uniform indices and goes through readOnly or writable, so a copied material shares
 * its values until one has to differ. The flipbook and animated-UV updaters fetch uniform pointers
 * once, when they are made, and turn a running time into a sheet cell or into an offset and a
 * rotation. A uniform that was not found is held as -1 or null and skipped. Updaters refer to
 * their material, which must outlive them.
 */
#include "cgo/MaterialUpdaters.h"

#include "cgo/MaterialTypes.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/Mesh>

#include <glm/vec4.hpp>

#include <cmath>
#include <vector>

namespace GameClient {

using namespace MaterialNames;

namespace {

// Only a mesh carries an opacity here; for another kind of spatial the uniform keeps its value. A
// null uniform is accepted, so callers need no test.
void setOpacityFrom(eng::MaterialUniform* uniform, eng::Spatial& spatial) {
    if (!uniform) return;
    if (const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(&spatial)) setUniformFloat(*uniform, mesh->getOpacity());
}

// The index of the material's uniform of that name, or -1.
int32_t uniformIndex(const eng::Material& material, const eng::Handle<eng::MaterialUniformName>& name) {
    const int32_t index = material.getType()->indexOfUniform(name);
    // An index past the end of the material's own array counts as not found too, so the updater
    // can index the array later without a bounds check.
    return index < 0 || static_cast<size_t>(index) >= material.uniforms.size() ? -1 : index;
}

// The values for reading, which leaves values shared with a prototype shared.
const eng::MaterialUniformArray& readOnly(const eng::Material& material) { return material.uniforms; }

} // namespace

// The row is subtracted because the first row has the largest v. With width 4, frame 5 is column 1
// of row 1: u = 1/4 = 0.25 and v = 3/4 - 1/4 = 0.5. The width must not be 0, since it divides
// integers.
void flipbookCell(int64_t frame, int32_t width, float& u, float& v) {
    const float w = static_cast<float>(width);
    u = static_cast<float>(frame % width) / w;
    v = (w - 1.0f) / w - static_cast<float>(frame / width) / w;
}

ClientMaterialUpdater::ClientMaterialUpdater(GameWindow* window, eng::Material& material)
    : window(window),
      material(material),
      time(0.0f),
      timeIndex(uniformIndex(material, MaterialNames::time())),
      opacityIndex(uniformIndex(material, opacity())),
      grayScaleIndex(uniformIndex(material, grayScale())),
      gammaIndex(uniformIndex(material, gamma())),
      grayScaleOn(false),
      lastGrayScale(0.0f),
      gammaOn(eng::gammaEnabled),
      fogColorIndex(-1),
      fogStartIndex(-1),
      fogEndIndex(-1) {
    const int32_t fog = uniformIndex(material, fogEnabled());
    // Fog is decided once, here: a material whose fog uniform is switched on later gets no fog
    // values from this updater.
    if (fog >= 0 && readOnly(material)[static_cast<size_t>(fog)].getFloat() > 0.0f) {
        fogColorIndex = uniformIndex(material, fogColor());
        fogStartIndex = uniformIndex(material, fogStart());
        fogEndIndex = uniformIndex(material, fogEnd());
        // The three come together; a type with only some of them gets none.
        if (fogColorIndex < 0 || fogStartIndex < 0 || fogEndIndex < 0) fogColorIndex = fogStartIndex = fogEndIndex = -1;
    }
    writeGamma();
}

// The copy takes over the indices and the fog decision, but its clock starts at 0 and the gamma
// setting is read afresh.
ClientMaterialUpdater::ClientMaterialUpdater(const ClientMaterialUpdater& pattern, eng::Material& copy)
    : window(pattern.window),
      material(copy),
      time(0.0f),
      // makeForCopy made sure that both materials are of one type: the same indices.
      timeIndex(pattern.timeIndex),
      opacityIndex(pattern.opacityIndex),
      grayScaleIndex(pattern.grayScaleIndex),
      gammaIndex(pattern.gammaIndex),
      grayScaleOn(false),
      lastGrayScale(0.0f),
      gammaOn(eng::gammaEnabled),
      fogColorIndex(pattern.fogColorIndex),
      fogStartIndex(pattern.fogStartIndex),
      fogEndIndex(pattern.fogEndIndex) {
    writeGamma();
}

// Indexing for writing is what ends the sharing of values, so call this only when a write follows
// and use readOnly to compare.
eng::MaterialUniform* ClientMaterialUpdater::writable(int32_t index) {
    return index < 0 ? nullptr : &material.uniforms[static_cast<size_t>(index)];
}

void ClientMaterialUpdater::writeGamma() {
    if (gammaIndex < 0) return;
    const float value = gammaOn ? eng::gamma : 1.0f;
    // A copy whose shared values already hold it keeps sharing them.
    const eng::MaterialUniform& current = readOnly(material)[static_cast<size_t>(gammaIndex)];
    if (current.type == eng::UniformType::Float && current.getFloat() == value) return;
    setUniformFloat(*writable(gammaIndex), value);
}

eng::Handle<eng::MaterialUpdater> ClientMaterialUpdater::makeForCopy(eng::Material& copy) const {
    // The copy's uniforms are where this material's are only when both are of one type.
    if (copy.getType().get() != material.getType().get()) return eng::Handle<eng::MaterialUpdater>();
    return eng::Handle<eng::MaterialUpdater>(new ClientMaterialUpdater(*this, copy));
}

void ClientMaterialUpdater::update(eng::Spatial& spatial, float dt) {
    // Without a session the clock stands still as well, because the return comes before the time
    // step.
    if (!window || !window->getSession()) return;
    const LevelPtr& level = window->getSession()->getLevel();
    if (opacityIndex >= 0) {
        if (const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(&spatial))
            setUniformFloat(*writable(opacityIndex), mesh->getOpacity());
    }
    if (timeIndex >= 0) {
        // The time before this frame's step.
        setUniformFloat(*writable(timeIndex), time);
        time += dt;
    }
    // The level or its scene may be absent; grey-out and fog then keep their last values, while
    // opacity, time and gamma are still updated.
    const LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (scene && grayScaleIndex >= 0) {
        const float g = scene->greyscaleFade;
        // The define changes only when the fade crosses 0, the uniform at every change. For fades
        // 0, 0.3, 0.6, 0 the define is set at 0.3, left alone at 0.6 and cleared at the final 0.
        if (g != lastGrayScale) {
            lastGrayScale = g;
            if (g > 0.0f && !grayScaleOn) {
                material.setDefine(GRAYSCALE(), true);
                grayScaleOn = true;
            } else if (!(g > 0.0f) && grayScaleOn) {
                material.setDefine(GRAYSCALE(), false);
                grayScaleOn = false;
            }
            setUniformFloat(*writable(grayScaleIndex), g);
        }
    }
    if (gammaIndex >= 0) {
        if (eng::gammaEnabled != gammaOn) {
            gammaOn = eng::gammaEnabled;
            // Switching correction off writes the neutral 1 once; while it is on, the line below
            // writes every frame and so follows a changed gamma value.
            if (!gammaOn) setUniformFloat(*writable(gammaIndex), 1.0f);
        }
        if (gammaOn) setUniformFloat(*writable(gammaIndex), eng::gamma);
    }
    // Testing the colour index is enough, since the three fog indices are valid together or all
    // -1.
    if (scene && fogColorIndex >= 0 && scene->fogController) {
        const FogController& fog = *scene->fogController;
        writable(fogColorIndex)->setVec4(fog.color);
        setUniformFloat(*writable(fogStartIndex), fog.start);
        setUniformFloat(*writable(fogEndIndex), fog.end);
    }
}

eng::Handle<eng::MaterialUpdater> ClientMaterialUpdaterFactory::createUpdater(eng::Material& material) {
    return eng::Handle<eng::MaterialUpdater>(new ClientMaterialUpdater(window, material));
}

FlipbookMaterialUpdater::FlipbookMaterialUpdater(const FlipbookSettings& settings, eng::Material& material)
    : width(settings.width),
      period(settings.period),
      loop(settings.loop),
      material(material),
      elapsed(0.0f),
      frameTime(static_cast<float>(static_cast<double>(settings.period) /
                                   static_cast<double>(static_cast<int64_t>(settings.width) * settings.width))),
      uvUniform(material.getUniform(flipbookUV())),
      previousUvUniform(material.getUniform(flipbookUV1())),
      blendRatioUniform(material.getUniform(flipbookBlendRatio())),
      opacityUniform(material.getUniform(opacity())) {}

void FlipbookMaterialUpdater::update(eng::Spatial& spatial, float dt) {
    // Comes before the early return, so a flipbook that stands still follows its mesh's opacity
    // too.
    setOpacityFrom(opacityUniform, spatial);
    // The factory is installed only for a width and a period above 0; anything else stays still.
    if (width < 1 || !(period > 0.0f) || !(frameTime > 0.0f)) return;
    float t = elapsed + dt;
    // Looping wraps the time into the period, which also absorbs a step longer than a whole cycle;
    // otherwise the time stops at the period.
    t = loop ? std::fmod(t, period) : std::min(t, period);
    elapsed = t;
    const int64_t frames = static_cast<int64_t>(width) * width;
    // With width 4 and period 2 a frame lasts 2/16 = 0.125, so t = 0.3 gives 2.4, frame 2, and the
    // blend ratio below becomes 0.05/0.125 = 0.4.
    int64_t frame = static_cast<int64_t>(static_cast<double>(t) / static_cast<double>(frameTime));
    // Without a loop the last frame stays on screen at the end.
    if (!loop && t == period) frame -= 1;
    // Keeps the cell inside the sheet even if the division rounds up to the frame count.
    frame = std::max<int64_t>(0, std::min(frame, frames - 1));
    float u, v;
    flipbookCell(frame, width, u, v);
    if (uvUniform) setUniformVec2(*uvUniform, u, v);
    int64_t previous = frame - 1;
    // Frame 0 is paired with the sheet's last cell, as in a running loop.
    if (previous < 0) previous = frames - 1;
    flipbookCell(previous, width, u, v);
    if (previousUvUniform) setUniformVec2(*previousUvUniform, u, v);
    if (blendRatioUniform) setUniformFloat(*blendRatioUniform, std::fmod(elapsed, frameTime) / frameTime);
}

eng::Handle<eng::MaterialUpdater> FlipbookMaterialUpdaterFactory::createUpdater(eng::Material& material) {
    // The settings are dereferenced here, so they must still exist whenever a material asks for an
    // updater.
    return eng::Handle<eng::MaterialUpdater>(new FlipbookMaterialUpdater(*settings, material));
}

AnimatedUVMaterialUpdater::AnimatedUVMaterialUpdater(GameWindow* window, const AnimatedUVSettings& settings,
                                                     eng::Material& material)
    : window(window),
      settings(settings),
      material(material),
      time(0.0f),
      translationUniform(material.getUniform(auvTranslation())),
      rotationUniform(material.getUniform(auvRotationMatrix())),
      opacityUniform(material.getUniform(opacity())) {}

void AnimatedUVMaterialUpdater::update(eng::Spatial& spatial, float dt) {
    setOpacityFrom(opacityUniform, spatial);
    // With global time, materials read one timer and stay in step; without it, or without a
    // window, each sums its own steps from 0.
    if (settings.useGlobalTime && window)
        time = window->getTimer()->getTimeInSeconds();
    else
        time += dt;
    float u = 0.0f;
    float v = 0.0f;
    // A period of 0 means no movement on that axis. With period 4 and time 5, u is 1.25, or 0.25
    // when repeating; period -4 gives -1.25, which floor turns into 0.75, so the scroll runs
    // backwards.
    if (settings.periodU != 0.0f) {
        u = time / settings.periodU;
        if (settings.repeating) u -= std::floor(u);
    }
    if (settings.periodV != 0.0f) {
        v = time / settings.periodV;
        if (settings.repeating) v -= std::floor(v);
    }
    if (settings.periodRotate != 0.0f && rotationUniform) {
        float a = time / settings.periodRotate;
        // Rotation wraps whether or not the scroll repeats, which keeps the angle within one turn.
        // Period 8 at time 10 gives 1.25, then 0.25, a quarter turn.
        a -= std::floor(a);
        const float angle = a * 6.2831855f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float matrix[4] = {c, s, -s, c};
        setUniformMatrix2(*rotationUniform, matrix);
    }
    if (translationUniform) setUniformVec2(*translationUniform, u, v);
}

eng::Handle<eng::MaterialUpdater> AnimatedUVMaterialUpdaterFactory::createUpdater(eng::Material& material) {
    return eng::Handle<eng::MaterialUpdater>(new AnimatedUVMaterialUpdater(window, *settings, material));
}

} // namespace GameClient

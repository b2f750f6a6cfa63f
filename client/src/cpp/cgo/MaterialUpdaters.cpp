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

void setOpacityFrom(eng::MaterialUniform* uniform, eng::Spatial& spatial) {
    if (!uniform) return;
    if (const eng::Mesh* mesh = dynamic_cast<const eng::Mesh*>(&spatial)) setUniformFloat(*uniform, mesh->getOpacity());
}

} // namespace

void flipbookCell(int64_t frame, int32_t width, float& u, float& v) {
    const float w = static_cast<float>(width);
    u = static_cast<float>(frame % width) / w;
    v = (w - 1.0f) / w - static_cast<float>(frame / width) / w;
}

ClientMaterialUpdater::ClientMaterialUpdater(GameWindow* window, eng::Material& material)
    : window(window),
      material(material),
      time(0.0f),
      timeUniform(material.getUniform(MaterialNames::time())),
      opacityUniform(material.getUniform(opacity())),
      grayScaleUniform(material.getUniform(grayScale())),
      gammaUniform(material.getUniform(gamma())),
      grayScaleOn(false),
      lastGrayScale(0.0f),
      gammaOn(eng::gammaEnabled),
      fogColorUniform(nullptr),
      fogStartUniform(nullptr),
      fogEndUniform(nullptr) {
    const eng::MaterialUniform* fog = material.getUniform(fogEnabled());
    if (fog && fog->getFloat() > 0.0f) {
        fogColorUniform = material.getUniform(fogColor());
        fogStartUniform = material.getUniform(fogStart());
        fogEndUniform = material.getUniform(fogEnd());
        // The three come together; a type with only some of them gets none.
        if (!fogColorUniform || !fogStartUniform || !fogEndUniform)
            fogColorUniform = fogStartUniform = fogEndUniform = nullptr;
    }
    writeGamma();
}

ClientMaterialUpdater::ClientMaterialUpdater(const ClientMaterialUpdater& pattern, eng::Material& copy)
    : window(pattern.window),
      material(copy),
      time(0.0f),
      grayScaleOn(false),
      lastGrayScale(0.0f),
      gammaOn(eng::gammaEnabled) {
    // The pattern's uniforms point into its material's array (or are null), and a copy of that
    // material has an array of the same length: each is found at the same offset, without a
    // lookup per uniform. Arrays of different lengths go through the checked lookup.
    const std::vector<eng::MaterialUniform>& from = pattern.material.uniforms;
    const bool sameLength = from.size() == copy.uniforms.size();
    const auto at = [&](eng::MaterialUniform* uniform) -> eng::MaterialUniform* {
        if (!uniform) return nullptr;
        if (sameLength) return copy.uniforms.data() + (uniform - from.data());
        const int32_t index = pattern.material.indexOf(uniform);
        return index < 0 || static_cast<size_t>(index) >= copy.uniforms.size() ? nullptr
                                                                                : &copy.uniforms[static_cast<size_t>(index)];
    };
    timeUniform = at(pattern.timeUniform);
    opacityUniform = at(pattern.opacityUniform);
    grayScaleUniform = at(pattern.grayScaleUniform);
    gammaUniform = at(pattern.gammaUniform);
    fogColorUniform = at(pattern.fogColorUniform);
    fogStartUniform = at(pattern.fogStartUniform);
    fogEndUniform = at(pattern.fogEndUniform);
    writeGamma();
}

void ClientMaterialUpdater::writeGamma() {
    if (gammaUniform) setUniformFloat(*gammaUniform, gammaOn ? eng::gamma : 1.0f);
}

eng::Handle<eng::MaterialUpdater> ClientMaterialUpdater::makeForCopy(eng::Material& copy) const {
    // The copy's uniforms are where this material's are only when both are of one type.
    if (copy.getType() != material.getType()) return eng::Handle<eng::MaterialUpdater>();
    return eng::Handle<eng::MaterialUpdater>(new ClientMaterialUpdater(*this, copy));
}

void ClientMaterialUpdater::update(eng::Spatial& spatial, float dt) {
    if (!window || !window->getSession()) return;
    const LevelPtr& level = window->getSession()->getLevel();
    setOpacityFrom(opacityUniform, spatial);
    if (timeUniform) {
        // The time before this frame's step.
        setUniformFloat(*timeUniform, time);
        time += dt;
    }
    const LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (scene && grayScaleUniform) {
        const float g = scene->greyscaleFade;
        if (g != lastGrayScale) {
            lastGrayScale = g;
            if (g > 0.0f && !grayScaleOn) {
                material.setDefine(GRAYSCALE(), true);
                grayScaleOn = true;
            } else if (!(g > 0.0f) && grayScaleOn) {
                material.setDefine(GRAYSCALE(), false);
                grayScaleOn = false;
            }
            setUniformFloat(*grayScaleUniform, g);
        }
    }
    if (gammaUniform) {
        if (eng::gammaEnabled != gammaOn) {
            gammaOn = eng::gammaEnabled;
            if (!gammaOn) setUniformFloat(*gammaUniform, 1.0f);
        }
        if (gammaOn) setUniformFloat(*gammaUniform, eng::gamma);
    }
    if (scene && fogColorUniform && scene->fogController) {
        const FogController& fog = *scene->fogController;
        fogColorUniform->setVec4(fog.color);
        setUniformFloat(*fogStartUniform, fog.start);
        setUniformFloat(*fogEndUniform, fog.end);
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
    setOpacityFrom(opacityUniform, spatial);
    // The factory is installed only for a width and a period above 0; anything else stays still.
    if (width < 1 || !(period > 0.0f) || !(frameTime > 0.0f)) return;
    float t = elapsed + dt;
    t = loop ? std::fmod(t, period) : std::min(t, period);
    elapsed = t;
    const int64_t frames = static_cast<int64_t>(width) * width;
    int64_t frame = static_cast<int64_t>(static_cast<double>(t) / static_cast<double>(frameTime));
    // Without a loop the last frame stays on screen at the end.
    if (!loop && t == period) frame -= 1;
    frame = std::max<int64_t>(0, std::min(frame, frames - 1));
    float u, v;
    flipbookCell(frame, width, u, v);
    if (uvUniform) setUniformVec2(*uvUniform, u, v);
    int64_t previous = frame - 1;
    if (previous < 0) previous = frames - 1;
    flipbookCell(previous, width, u, v);
    if (previousUvUniform) setUniformVec2(*previousUvUniform, u, v);
    if (blendRatioUniform) setUniformFloat(*blendRatioUniform, std::fmod(elapsed, frameTime) / frameTime);
}

eng::Handle<eng::MaterialUpdater> FlipbookMaterialUpdaterFactory::createUpdater(eng::Material& material) {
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
    if (settings.useGlobalTime && window)
        time = window->getTimer()->getTimeInSeconds();
    else
        time += dt;
    float u = 0.0f;
    float v = 0.0f;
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

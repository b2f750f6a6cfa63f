// What moves the client's materials each frame. Every shared material type starts with the one
// ClientMaterialUpdaterFactory, whose updaters follow the scene time, the mesh's opacity, the
// level's grey-out and fog, and the gamma setting; flipbook and animated-UV definitions add a
// factory of their own to their private type copy. Factories and updaters point at their window,
// settings and material without owning them: the material owns its updaters, the type its
// factories and the definition its type copy. Main thread only.
#ifndef GAMECLIENT_CGO_MATERIALUPDATERS_H
#define GAMECLIENT_CGO_MATERIALUPDATERS_H

#include <eng/Handle>
#include <eng/MaterialType>

#include <cstdint>

namespace GameClient {

class GameWindow;

// The values a flipbook definition read; its updaters copy them when they are made.
struct FlipbookSettings {
    int32_t width = 4;
    float period = 0.0f;
    bool frameBlend = true;
    bool loop = true;
};

// The values an animated-UV definition read.
struct AnimatedUVSettings {
    bool repeating = true;
    bool useGlobalTime = false;
    float periodU = 0.0f;
    float periodV = 0.0f;
    float periodRotate = 0.0f;
};

class ClientMaterialUpdater : public eng::MaterialUpdater {
public:
    // Sets "gamma" (when the type has it) to the gamma value while correction is on, else 1.
    ClientMaterialUpdater(GameWindow* window, eng::Material& material);
    // Nothing without a session; see the source for the order of the steps.
    void update(eng::Spatial& spatial, float dt) override;
    // The updater this kind's factory made for this material, for the copy, finding the copy's
    // uniforms at the indices of this material's without looking their names up.
    eng::Handle<eng::MaterialUpdater> makeForCopy(eng::Material& copy) const override;

    GameWindow* const window;
    eng::Material& material;
    // The material's own time, sent as "eng_Time" before each step.
    float time;
    // The uniforms' indices in the material's array, -1 for one the type lacks. Indices rather
    // than pointers: a copy sharing its prototype's values gets values of its own at its first
    // write, and only then.
    int32_t timeIndex;
    int32_t opacityIndex;
    int32_t grayScaleIndex;
    int32_t gammaIndex;
    bool grayScaleOn;
    float lastGrayScale;
    bool gammaOn;
    // Only for materials made with fog enabled; all three or none.
    int32_t fogColorIndex;
    int32_t fogStartIndex;
    int32_t fogEndIndex;

private:
    // For a copy of pattern's material: the same uniforms at the same indices, fog or not as the
    // pattern decided (a copy is what the pattern's material was made as).
    ClientMaterialUpdater(const ClientMaterialUpdater& pattern, eng::Material& copy);
    // The material's uniform at index for writing, or null for -1.
    eng::MaterialUniform* writable(int32_t index);
    void writeGamma();
};

class ClientMaterialUpdaterFactory : public eng::MaterialUpdaterFactory {
public:
    explicit ClientMaterialUpdaterFactory(GameWindow* window) : window(window) {}
    eng::Handle<eng::MaterialUpdater> createUpdater(eng::Material& material) override;

    GameWindow* const window;
};

class FlipbookMaterialUpdater : public eng::MaterialUpdater {
public:
    FlipbookMaterialUpdater(const FlipbookSettings& settings, eng::Material& material);
    // Steps through the width x width sheet, left to right and top row first.
    void update(eng::Spatial& spatial, float dt) override;

    const int32_t width;
    const float period;
    const bool loop;
    eng::Material& material;
    float elapsed;
    // period / (width * width); the product in 64 bits, so no width overflows it.
    const float frameTime;
    eng::MaterialUniform* uvUniform;
    eng::MaterialUniform* previousUvUniform;
    eng::MaterialUniform* blendRatioUniform;
    eng::MaterialUniform* opacityUniform;
};

class FlipbookMaterialUpdaterFactory : public eng::MaterialUpdaterFactory {
public:
    explicit FlipbookMaterialUpdaterFactory(const FlipbookSettings* settings) : settings(settings) {}
    eng::Handle<eng::MaterialUpdater> createUpdater(eng::Material& material) override;

    const FlipbookSettings* const settings;
};

class AnimatedUVMaterialUpdater : public eng::MaterialUpdater {
public:
    AnimatedUVMaterialUpdater(GameWindow* window, const AnimatedUVSettings& settings, eng::Material& material);
    // Scrolls by time / period and turns by time / periodRotate, each as a fraction of a turn.
    void update(eng::Spatial& spatial, float dt) override;

    GameWindow* const window;
    const AnimatedUVSettings settings;
    eng::Material& material;
    float time;
    eng::MaterialUniform* translationUniform;
    eng::MaterialUniform* rotationUniform;
    eng::MaterialUniform* opacityUniform;
};

class AnimatedUVMaterialUpdaterFactory : public eng::MaterialUpdaterFactory {
public:
    AnimatedUVMaterialUpdaterFactory(GameWindow* window, const AnimatedUVSettings* settings)
        : window(window), settings(settings) {}
    eng::Handle<eng::MaterialUpdater> createUpdater(eng::Material& material) override;

    GameWindow* const window;
    const AnimatedUVSettings* const settings;
};

// The UV of frame `frame` of a width x width sheet: ((frame mod width) / width,
// (width - 1) / width - (frame div width) / width).
void flipbookCell(int64_t frame, int32_t width, float& u, float& v);

} // namespace GameClient

#endif

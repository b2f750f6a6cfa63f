/*
 * Holds the shared helpers behind the FX kinds: field readers that leave a default alone when a
 * key is missing, the cheap sine, the check for the player's living hero, and the random draws.
 * The draws all go through FXRandom::generator, which prefers a replacement generator over the
 * process-wide one.
 */
#include "cgo/fx/FXKindSupport.h"

#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/ColorRGBA>

#include <atomic>
#include <cmath>

namespace GameClient {

void readLowerCaseString(LuaInputCapsule& capsule, const char* key, std::string& out) {
    // A default kept here is not lower-cased. Below, the unsigned char parameter matters because
    // tolower is undefined for negative values.
    if (!capsule.readString(key, out)) return;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

const LuaEnumTable& fxFormNames() {
    static const char* const names[] = {"Linear", "Sawtooth", "Sin", "SinSquared", "Step"};
    static const int values[] = {0, 1, 2, 3, 4};
    // Static because field tables keep a reference to it. Names and values pair up by index and
    // must match FXForm.
    static const LuaEnumTable table = {names, values, 5};
    return table;
}

eng::Handle<MainCharacterNode> targetedLivingHero(const eng::Handle<LevelScene>& levelScene,
                                                  const eng::Handle<FXContext>& context) {
    // The cast also answers null for an empty context, so that case ends here too.
    const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get());
    if (!target) return eng::Handle<MainCharacterNode>();
    const eng::Handle<SceneSpatial> affected = target->getTarget();
    if (!affected || !affected->isMainCharacter()) return eng::Handle<MainCharacterNode>();
    const eng::Handle<MainCharacterNode>& hero = levelScene->getMainCharacter();
    if (!hero || !hero->isAlive()) return eng::Handle<MainCharacterNode>();
    return hero;
}

void readFXForm(LuaInputCapsule& capsule, const char* key, FXForm& out) { capsule.readEnum(key, out, fxFormNames()); }

void readFXColour(LuaInputCapsule& capsule, const char* key, glm::vec4& out) {
    eng::ColorRGBA colour(out.r, out.g, out.b, out.a);
    if (capsule.getState().getColor(key, colour)) out = glm::vec4(colour.r, colour.g, colour.b, colour.a);
}

float fastSin(float angle) {
    const float pi = 3.14159265f;
    const float twoPi = 6.28318531f;
    float shifted = (angle + pi) / twoPi;
    // Floor makes negative angles wrap as well. For 3/2 pi, shifted is 1.25, its fraction 0.25
    // gives a = -pi/2, and the result is -2 + 1 = -1.
    float a = (shifted - std::floor(shifted)) * twoPi - pi;
    return 1.2732395f * a - 0.40528470f * a * std::fabs(a);
}

float fastCos(float angle) { return fastSin(angle + 1.57079633f); }

namespace {

std::atomic<eng::RandomGen*>& replacement() {
    static std::atomic<eng::RandomGen*> generator(nullptr);
    return generator;
}

} // namespace

eng::RandomGen& FXRandom::generator() {
    // Acquire pairs with the exchange in replace, so a thread that sees the new pointer also sees
    // the generator's setup. The pointer is not owned.
    eng::RandomGen* replaced = replacement().load(std::memory_order_acquire);
    return replaced ? *replaced : eng::globalThreadSafeRandom();
}

eng::RandomGen* FXRandom::replace(eng::RandomGen* generator) {
    return replacement().exchange(generator, std::memory_order_acq_rel);
}

// The 53 bits left by the shift fit a double exactly, so the result stays below 1.
double FXRandom::unit64() { return static_cast<double>(generator().nextLong() >> 11) * (1.0 / 9007199254740992.0); }

float FXRandom::unit32() {
    // In double first: a float product would round values just below 2^32 up to 1.0.
    const float value = static_cast<float>(static_cast<double>(generator().nextInt()) * (1.0 / 4294967296.0));
    // Draws from 2^32 - 128 up still round to 1.0 as a float; they become the largest float below
    // 1.
    return value < 1.0f ? value : 0.99999994f;
}

// An n of 0 avoids the division and uses up no draw. A draw of 15 with n = 4 gives 7 % 4 = 3.
uint32_t FXRandom::index(uint32_t n) { return n == 0 ? 0 : (generator().nextInt() >> 1) % n; }

float FXRandom::randomizeByVariance(float value, float variance) {
    // A value of 10 with variance 0.2 runs from 8 at u = 0 through 10 at u = 0.5 towards 12.
    return static_cast<float>(value * (1.0 + (2.0 * unit64() - 1.0) * variance));
}

} // namespace GameClient

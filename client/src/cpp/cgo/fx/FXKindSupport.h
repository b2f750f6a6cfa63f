// What every FX definition kind shares, written once: the table a kind reads its own fields from,
// the "form" wave enumeration, the parabolic sine, the random draws over the shared thread-safe
// generator, and the rule that keeps an FX to the local player's own character.
//
//     const FXFieldTable<FlickerCGO>& flickerFields() {
//         static const FXFieldTable<FlickerCGO> table = FXFieldTable<FlickerCGO>()
//             .add("minAlpha", &FlickerCGO::minAlpha)
//             .add("form", &FlickerCGO::form, readFXForm);
//         return table;
//     }
//     void FlickerCGO::read(LuaInputCapsule& capsule) { FXCGO::read(capsule); flickerFields().read(capsule, *this); }
//
// A kind's controller derives from FXKindController<its base> for the time-to-live step that opens
// its updateTime.
#ifndef GAMECLIENT_CGO_FX_FXKINDSUPPORT_H
#define GAMECLIENT_CGO_FX_FXKINDSUPPORT_H

#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "fx/FXUpdateResult.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Handle>
#include <eng/Random>

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GameClient {

class MainCharacterNode;

// ---------------------------------------------------------------------------------------------
// A kind's own fields as one table of {field, member, reader}. Each entry reads its key into the
// member; an absent key keeps what the constructor set (the default). Entries read in table order.
template <class D>
class FXFieldTable {
public:
    typedef std::function<void(LuaInputCapsule&, D&)> Reader;

    FXFieldTable& add(const char* field, float D::*member) {
        m_readers.push_back([field, member](LuaInputCapsule& c, D& d) { c.readFloat(field, d.*member, d.*member); });
        return *this;
    }
    FXFieldTable& add(const char* field, int32_t D::*member) {
        m_readers.push_back([field, member](LuaInputCapsule& c, D& d) { c.readInt(field, d.*member, d.*member); });
        return *this;
    }
    FXFieldTable& add(const char* field, bool D::*member) {
        m_readers.push_back([field, member](LuaInputCapsule& c, D& d) { c.readBool(field, d.*member); });
        return *this;
    }
    FXFieldTable& add(const char* field, std::string D::*member) {
        m_readers.push_back([field, member](LuaInputCapsule& c, D& d) { c.readString(field, d.*member); });
        return *this;
    }
    // A name of the table; another name throws eng::IllegalArgumentException
    // "unknown enumeration value NAME".
    template <class E>
    FXFieldTable& add(const char* field, E D::*member, const LuaEnumTable& names) {
        m_readers.push_back([field, member, &names](LuaInputCapsule& c, D& d) { c.readEnum(field, d.*member, names); });
        return *this;
    }
    // Any member with a reader of its own (key, member).
    template <class T>
    FXFieldTable& add(const char* field, T D::*member, void (*reader)(LuaInputCapsule&, const char*, T&)) {
        m_readers.push_back([field, member, reader](LuaInputCapsule& c, D& d) { reader(c, field, d.*member); });
        return *this;
    }
    // Anything else a kind reads in its place in the order (a nested table, a definition).
    FXFieldTable& add(const Reader& reader) {
        m_readers.push_back(reader);
        return *this;
    }

    void read(LuaInputCapsule& capsule, D& definition) const {
        for (const Reader& reader : m_readers) reader(capsule, definition);
    }

private:
    std::vector<Reader> m_readers;
};

// A string stored lower-case ("animationName").
void readLowerCaseString(LuaInputCapsule& capsule, const char* key, std::string& out);

// ---------------------------------------------------------------------------------------------
// The wave forms of the attenuation, colour ramp and flicker kinds.
enum class FXForm : int32_t { Linear = 0, Sawtooth = 1, Sin = 2, SinSquared = 3, Step = 4 };

// "Linear", "Sawtooth", "Sin", "SinSquared", "Step", matched exactly.
const LuaEnumTable& fxFormNames();
// Absent: unchanged. Another name throws eng::IllegalArgumentException "unknown enumeration value NAME".
void readFXForm(LuaInputCapsule& capsule, const char* key, FXForm& out);

// A colour field: absent, unchanged.
void readFXColour(LuaInputCapsule& capsule, const char* key, glm::vec4& out);

// acos with its argument clamped into [-1, 1], which rounding can leave.
inline float clampedAcos(float d) { return std::acos(std::min(std::max(d, -1.0f), 1.0f)); }

// ---------------------------------------------------------------------------------------------
// The parabolic sine: the angle wrapped into [-pi, pi), then 4/pi a - 4/pi^2 a |a|. Cheap, and the
// same on every machine (the light, colour, camera and explosion kinds pin their results to it).
float fastSin(float angle);
// fastSin(angle + pi/2).
float fastCos(float angle);

// ---------------------------------------------------------------------------------------------
// Random draws of the FX. They come from the process-wide thread-safe generator; a test may put
// another generator in its place (ScopedFXRandom) to seed or script them.
class FXRandom {
public:
    // The generator draws come from: eng::globalThreadSafeRandom() unless a test replaced it.
    static eng::RandomGen& generator();
    // A unit value in [0, 1) from the next 64-bit value: (v >> 11) * 2^-53.
    static double unit64();
    // A unit value in [0, 1) from the next 32-bit value: v * 2^-32.
    static float unit32();
    // An index below n from the next 32-bit value: (v >> 1) % n; 0 when n is 0.
    static uint32_t index(uint32_t n);
    // value * (1 + (2u - 1) * variance), u from unit64.
    static float randomizeByVariance(float value, float variance);

private:
    friend class ScopedFXRandom;
    static eng::RandomGen* replace(eng::RandomGen* generator);
};

// Puts a generator in place of the shared one for its lifetime (tests); not thread-safe against
// draws running at the same time, so set it up before the FX run.
class ScopedFXRandom {
public:
    explicit ScopedFXRandom(eng::RandomGen& generator) : m_previous(FXRandom::replace(&generator)) {}
    ~ScopedFXRandom() { FXRandom::replace(m_previous); }
    ScopedFXRandom(const ScopedFXRandom&) = delete;
    ScopedFXRandom& operator=(const ScopedFXRandom&) = delete;

private:
    eng::RandomGen* m_previous;
};

// ---------------------------------------------------------------------------------------------
// The time-to-live step every kind's updateTime opens with, over the kind's controller base: a
// time to live that is set (0 or more) is counted down while the controller is deployed or destroy
// pending; at 0 or below the answer is Withdraw when deployed, Destroy otherwise. A controller on
// the timed list for work of its own and without a time to live is never ended by it.
//
//     FXUpdateResult updateTime(float dt) override {
//         FXUpdateResult result;
//         if (timeToLiveEnded(dt, result)) return result;
//         ... the kind's own work
//     }
template <class Base>
class FXKindController : public Base {
public:
    using Base::Base;

protected:
    bool timeToLiveEnded(float dt, FXUpdateResult& result) {
        return this->countDownTimeToLive(dt, result);
    }
};

// ---------------------------------------------------------------------------------------------
// The main-character restriction: with `mainCharacter` set, an FX is built only for a target
// context whose source, or else whose target, is the local player's character.
// The player's own hero when the context targets it and it is alive; empty otherwise, and the kinds
// that act on the player alone (the listener, the stagger) then build nothing.
eng::Handle<MainCharacterNode> targetedLivingHero(const eng::Handle<LevelScene>& levelScene,
                                                  const eng::Handle<FXContext>& context);

inline bool isBuiltForContext(bool mainCharacter, const eng::Handle<FXContext>& context) {
    if (!mainCharacter) return true;
    const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(context.get());
    if (!target) return false;
    const eng::Handle<SceneSpatial> source = target->getSource();
    if (source && source->isMainCharacter()) return true;
    const eng::Handle<SceneSpatial> affected = target->getTarget();
    return affected && affected->isMainCharacter();
}

} // namespace GameClient

#endif

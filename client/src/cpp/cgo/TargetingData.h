// How an ability picks its targets: how many, whether one may be hit twice, which candidates are
// preferred, and the area in which they are sought. Read from an ability definition's
// "targetingData"; immutable afterwards, its area shared with the player control.
#ifndef GAMECLIENT_CGO_TARGETINGDATA_H
#define GAMECLIENT_CGO_TARGETINGDATA_H

#include "lua/LuaReadable.h"

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

struct LuaEnumTable;

class AngleTargetArea;
class AreaTargetArea;
class WedgeTargetArea;
class DirectTargetArea;

// The area in which candidates are sought; one of four kinds, chosen by name in the definition.
class TargetArea : public LuaReadable {
public:
    virtual AngleTargetArea* asAngleTargetArea() { return nullptr; }
    virtual AreaTargetArea* asAreaTargetArea() { return nullptr; }
    virtual WedgeTargetArea* asWedgeTargetArea() { return nullptr; }
    virtual DirectTargetArea* asDirectTargetArea() { return nullptr; }
};
typedef eng::Handle<TargetArea> TargetAreaPtr;

// "angle": a sector of `angle` degrees around the aim direction.
class AngleTargetArea : public TargetArea {
public:
    AngleTargetArea* asAngleTargetArea() override { return this; }
    void read(LuaInputCapsule& capsule) override;
    float angle = 0.0f;
};

// "area": a full circle of `radius` around the performer.
class AreaTargetArea : public TargetArea {
public:
    AreaTargetArea* asAreaTargetArea() override { return this; }
    void read(LuaInputCapsule& capsule) override;
    float radius = 1.0f;
};

// "wedge": a band along the aim direction, `offset` ahead of the performer, `startWidth` wide
// where it starts and `endWidth` at the ability's range.
class WedgeTargetArea : public TargetArea {
public:
    WedgeTargetArea* asWedgeTargetArea() override { return this; }
    void read(LuaInputCapsule& capsule) override;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    float offset = 0.0f;
};

// "direct": no area, the ability's explicit target.
class DirectTargetArea : public TargetArea {
public:
    DirectTargetArea* asDirectTargetArea() override { return this; }
};

class TargetingData : public LuaReadable {
public:
    enum SelectionType : int32_t { CLOSEST = 0, FARTHEST = 1, RANDOM = 2, THREATS = 3 };
    enum TargetingOrigin : int32_t { ORIGIN_PERFORMER = 0, ORIGIN_TARGET = 1 };

    static const LuaEnumTable& selectionTypes();
    static const LuaEnumTable& targetingOrigins();

    TargetingData();
    // "allowRepeatTargets", "maxTargets" (whole, default 1), "selectionType" (an unknown name
    // throws eng::IllegalArgumentException), "targetArea" (default a wedge 1, 1, 0).
    void read(LuaInputCapsule& capsule) override;

    bool allowRepeatTargets;
    int32_t maxTargets;
    SelectionType selectionType;
    TargetAreaPtr targetArea;
};

} // namespace GameClient

#endif

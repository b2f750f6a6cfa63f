#include "level/CombatSlots.h"

#include "level/Character.h"
#include "level/Monster.h"
#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Random>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace LevelServer {

const float CombatSlots::SLOT_ANGLE = 1.0471976f;

namespace {

const float TWO_PI = 6.2831855f;
// A ring slot is usable when its ground lies within this height of the character.
const float RING_HEIGHT_TOLERANCE = 2.0f;
// A temporary point is usable when its ground lies within this height of the character.
const float TEMPORARY_HEIGHT_TOLERANCE = 1.0f;


bool usable(PathFinder& pathFinder, PathFinder::EntityType kind, const glm::vec3& point, float height,
            float tolerance) {
    const PathFinder::Cell cell = pathFinder.cellOf(point);
    if (pathFinder.isCellBlocked(cell, kind))
        return false;
    return !(std::fabs(height - pathFinder.getHeightAtCell(cell)) > tolerance);
}

} // namespace

SlotClaim::SlotClaim(const glm::vec3& position, bool taken, const eng::Handle<Monster>& monster, bool valid)
    : position(position), taken(taken), monster(monster), valid(valid), temporary(false) {}

SlotClaim::~SlotClaim() {}

CombatSlots::CombatSlots() : m_claimCount(0) {}

CombatSlots::~CombatSlots() {}

eng::Handle<SlotClaim> CombatSlots::findClaim(const std::string& monsterId) const {
    std::map<std::string, eng::Handle<SlotClaim> >::const_iterator it = m_slotClaims.find(monsterId);
    return it == m_slotClaims.end() ? eng::Handle<SlotClaim>() : it->second;
}

bool CombatSlots::claim(const Character& owner, PathFinder& pathFinder, PathFinder::EntityType ownerKind,
                        const eng::Handle<Monster>& monster, float range, const IceUtil::Time& now,
                        glm::vec3& position) {
    const glm::vec3 me = owner.getPosition();
    const glm::vec3 m = monster->getPosition();

    // A monster that attacks from a distance stands on the line to the character.
    if (range > 0.0f) {
        position = me + owner.directionOrFacing(m - me) * (owner.getSize() + range + monster->getSize());
        return true;
    }
    // The ring would be out of date before the monster got there.
    if (owner.isMoving()) {
        position = me;
        return true;
    }

    const std::string& id = monster->getId();
    std::map<std::string, eng::Handle<SlotClaim> >::iterator held = m_slotClaims.find(id);
    if (held != m_slotClaims.end()) {
        const eng::Handle<SlotClaim> claim = held->second;
        // A temporary point lapses at its expiry (also at once, when a release set it to now).
        if (claim->temporary && now >= claim->expiry) {
            m_slotClaims.erase(held);
            --m_claimCount;
        } else {
            if (!claim->valid)
                return false;
            position = claim->position;
            return true;
        }
    }

    const float radius = monster->getSize() + owner.getSize();
    if (m_claimCount == 0)
        buildRing(owner, pathFinder, me, m, radius);

    // The nearest free usable slot; on equal distances the lower slot number.
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < RING_SIZE; ++i) {
        const eng::Handle<SlotClaim>& slot = m_ring[i];
        if (!slot || slot->taken || !slot->valid)
            continue;
        const glm::vec3 d = slot->position - m;
        const float distance = glm::dot(d, d);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best >= 0) {
        const eng::Handle<SlotClaim>& slot = m_ring[best];
        slot->taken = true;
        slot->monster = monster;
        slot->temporary = false;
        ++m_claimCount;
        m_slotClaims[id] = slot;
        position = slot->position;
        return true;
    }

    // Every usable slot is held: a random point a little further out, for a while.
    const float a = TWO_PI * sharedUnitDraw();
    const float distance = (monster->getSize() + radius) * (1.0f + sharedUnitDraw());
    const glm::vec3 point(me.x + distance * std::cos(a), me.y, me.z + distance * std::sin(a));
    const bool valid = usable(pathFinder, ownerKind, point, me.y, TEMPORARY_HEIGHT_TOLERANCE);
    eng::Handle<SlotClaim> claim(new SlotClaim(point, true, monster, valid));
    claim->temporary = true;
    claim->expiry = now + IceUtil::Time::secondsDouble(10.0 + 10.0 * sharedUnitDraw());
    m_slotClaims[id] = claim;
    ++m_claimCount;
    if (!valid)
        return false;
    position = point;
    return true;
}

void CombatSlots::buildRing(const Character& owner, PathFinder& pathFinder, const glm::vec3& me,
                            const glm::vec3& towards, float radius) {
    const glm::quat turn = glm::angleAxis(SLOT_ANGLE, glm::vec3(0.0f, 1.0f, 0.0f));
    glm::vec3 offset = owner.directionOrFacing(towards - me) * radius;
    for (int i = 0; i < RING_SIZE; ++i) {
        if (i > 0)
            offset = turn * offset;
        const glm::vec3 point = me + offset;
        const bool valid = usable(pathFinder, PathFinder::MONSTER, point, me.y, RING_HEIGHT_TOLERANCE);
        m_ring[i] = new SlotClaim(point, false, eng::Handle<Monster>(), valid);
    }
}

void CombatSlots::release(const eng::Handle<Monster>& monster, const IceUtil::Time& now) {
    const std::string& id = monster->getId();
    std::map<std::string, eng::Handle<SlotClaim> >::iterator held = m_slotClaims.find(id);
    if (held != m_slotClaims.end()) {
        m_slotClaims.erase(held);
        --m_claimCount;
    }
    for (int i = 0; i < RING_SIZE; ++i) {
        const eng::Handle<SlotClaim>& slot = m_ring[i];
        if (!slot || !slot->monster || !slot->monster->equals(monster.get()))
            continue;
        slot->taken = false;
        slot->monster = nullptr;
        // The monsters on temporary points claim again, and one of them may take this slot.
        for (std::map<std::string, eng::Handle<SlotClaim> >::iterator it = m_slotClaims.begin();
             it != m_slotClaims.end(); ++it) {
            if (it->second->temporary)
                it->second->expiry = now;
        }
        return;
    }
}

void CombatSlots::reset() {
    if (m_claimCount <= 0)
        return;
    m_slotClaims.clear();
    for (int i = 0; i < RING_SIZE; ++i)
        m_ring[i] = nullptr;
    m_claimCount = 0;
}

} // namespace LevelServer

// The combat positions that a player character hands out to the monsters closing in on it, so
// that they spread around it instead of piling onto one point.
//
// A ring of six slots surrounds the character, 60 degrees apart, each held by at most one
// monster; the first slot faces the first monster that claims after a reset, at the sum of both
// sizes. A slot is usable (valid) when its cell is free for monsters and its ground lies within
// 2 units of the character's height. When no usable slot is free, the monster gets a random
// temporary point instead, 1 to 2 times (its size + the ring radius) away, usable when its cell
// is free for the character and within 1 unit of height; it lapses after 10 to 20 seconds
// (server clock), or at once when a ring slot is given back, and the monster then claims again.
//
//     claimCount   claims handed out since the last reset (ring and temporary)
//     slotClaims   monster id -> its claim; ring claims are also filed in the ring
//     ring         the six slots, empty before the first claim after a reset
//
// The ring is built around the character's position at the first claim after a reset and stays
// there while claims are outstanding; the character resets it whenever it moves or is moved.
// A claim with a range above 0 never touches the ring, and a moving character answers its own
// position. Temporary points and fallback directions draw from sharedRandom().
//
// Claims hold their monsters (a monster holds its victim), so the character resets its slots
// when it leaves the level. Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_COMBATSLOTS_H
#define LEVELSERVER_LEVEL_COMBATSLOTS_H

#include "pathfinder/PathFinder.h"

#include <eng/Handle>

#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace LevelServer {

class Character;
class Monster;

// One combat position: a ring slot (free or held) or a monster's temporary point.
class SlotClaim : public virtual EngObject {
public:
    SlotClaim(const glm::vec3& position, bool taken, const eng::Handle<Monster>& monster, bool valid);
    ~SlotClaim() override;

    glm::vec3 position;
    // Held by a monster.
    bool taken;
    // The holder; empty for a free ring slot.
    eng::Handle<Monster> monster;
    // Not blocked, and the ground close to the character's height.
    bool valid;
    // A random fallback point that lapses at `expiry` (server clock).
    bool temporary;
    IceUtil::Time expiry;
};

class CombatSlots {
public:
    static const int RING_SIZE = 6;
    // The angle between neighbouring ring slots, pi / 3.
    static const float SLOT_ANGLE;

    CombatSlots();
    ~CombatSlots();

    CombatSlots(const CombatSlots&) = delete;
    CombatSlots& operator=(const CombatSlots&) = delete;

    // Where `monster` should stand to attack `owner` from `range`; false (position untouched)
    // when its claim is not usable. `ownerKind` is the movement kind of the owner's path; the
    // grid gives blocked cells and ground heights. Coincident positions take the owner's facing
    // as direction (a random one when it faces nowhere). A missing monster raises the null-handle
    // failure.
    bool claim(const Character& owner, PathFinder& pathFinder, PathFinder::EntityType ownerKind,
               const eng::Handle<Monster>& monster, float range, const IceUtil::Time& now, glm::vec3& position);
    // Gives the monster's claim back; a ring slot freed this way makes every temporary claim
    // lapse at `now`. A missing monster raises the null-handle failure.
    void release(const eng::Handle<Monster>& monster, const IceUtil::Time& now);
    // Forgets every claim and the ring, when any claim is outstanding.
    void reset();

    int32_t getClaimCount() const { return m_claimCount; }
    // The ring slot `index` (0 to 5), empty before the first claim after a reset.
    const eng::Handle<SlotClaim>& getSlot(int index) const { return m_ring[index]; }
    // The claim of the monster with that id, or an empty handle.
    eng::Handle<SlotClaim> findClaim(const std::string& monsterId) const;

private:
    void buildRing(const Character& owner, PathFinder& pathFinder, const glm::vec3& me, const glm::vec3& towards,
                   float radius);

    int32_t m_claimCount;
    std::map<std::string, eng::Handle<SlotClaim> > m_slotClaims;
    eng::Handle<SlotClaim> m_ring[RING_SIZE];
};

} // namespace LevelServer

#endif

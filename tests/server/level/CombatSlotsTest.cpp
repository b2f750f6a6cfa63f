// Combat slots around a character: the ring of six, the slots never handed out, the temporary
// points of the monsters that find the ring full, releases and resets.
#include "CharacterFixture.h"

#include "level/Path.h"
#include "levelscene/LuaBatchRequest.h"

#include <eng/Buffer>

#include <gmock/gmock.h>

#include <glm/geometric.hpp>

#include <cstring>
#include <limits>

using namespace LevelServer;
using namespace chartest;

namespace {

class StandInBuilder : public EntityBuilder {
public:
    explicit StandInBuilder(const std::string& id) : EntityBuilder(nullptr) { m_id = id; }
    void onScriptLoaded(const eng::Handle<LuaValueProxy>&) override {}
    void onScriptError(const std::string&) override {}
    void requestScript(const eng::Handle<ScriptLoader>&) override {}
};

// A monster of size 0.5 that stands where the test puts it.
class SlotMonster : public Monster {
public:
    SlotMonster(const std::string& id, const glm::vec3& position) : Monster(StandInBuilder(id)), position(position) {}

    glm::vec3 getPosition() const override { return position; }
    glm::vec3 getHeading() const override { return glm::vec3(0.0f, 0.0f, 1.0f); }
    float getSize() const override { return 0.5f; }

    glm::vec3 position;
};

// A grid over [-20, 20) on both axes where the cell of (1, *, 0) is blocked for monsters and the
// ground of the cell of (-1, *, 0) lies 3 units up.
eng::Handle<PathFinder> gridWithBadSlots() {
    const int32_t size = 160;
    const size_t count = static_cast<size_t>(size) * size;
    eng::Handle<eng::Buffer<unsigned char> > cells(new eng::Buffer<unsigned char>((count + 1) / 2));
    std::memset(cells->data(), 0, cells->size());
    eng::Handle<eng::Buffer<unsigned short> > heights(new eng::Buffer<unsigned short>(count));
    for (size_t i = 0; i < count; ++i)
        (*heights)[i] = 32768;
    const size_t blocked = 84u * size + 80u;
    (*cells)[blocked / 2] |= static_cast<unsigned char>((blocked & 1) ? PathFinder::OBJECT : PathFinder::OBJECT << 4);
    (*heights)[76u * size + 80u] = 32768 + 3 * 32;
    return new PathFinder("slots", cells, heights, size, size, -20.0f, -20.0f);
}

class CombatSlotsTest : public CharacterFixture {
protected:
    ~CombatSlotsTest() override {
        for (const eng::Handle<SlotMonster>& monster : monsters)
            if (hero)
                hero->releaseCombatSlot(eng::Handle<Monster>(monster));
    }

    eng::Handle<SlotMonster> monster(const glm::vec3& at) {
        monsters.push_back(new SlotMonster("m" + std::to_string(monsters.size() + 1), at));
        return monsters.back();
    }

    // Claims a slot for `m`; the position answered, or NaN when the claim is not usable.
    glm::vec3 claim(const eng::Handle<SlotMonster>& m, float range = 0.0f) {
        glm::vec3 position(std::numeric_limits<float>::quiet_NaN());
        if (!hero->claimCombatSlot(m, range, position))
            return glm::vec3(std::numeric_limits<float>::quiet_NaN());
        return position;
    }

    const CombatSlots& slots() { return hero->getCombatSlots(); }
    IceUtil::Time now() { return clock->now(); }

    eng::Handle<Character> hero;
    std::vector<eng::Handle<SlotMonster> > monsters;
};

void expectNear(const glm::vec3& expected, const glm::vec3& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(CombatSlotsTest, TheFirstClaimBuildsARingOfSixFacingTheClaimer) {
    hero = build(record(), glm::vec3(2.0f, 0.0f, 2.0f));
    eng::Handle<SlotMonster> m1 = monster(glm::vec3(5.0f, 0.0f, 2.0f));
    // The sum of both sizes, towards the monster.
    expectNear(glm::vec3(3.0f, 0.0f, 2.0f), claim(m1));
    EXPECT_EQ(1, slots().getClaimCount());
    EXPECT_TRUE(slots().getSlot(0)->taken);
    EXPECT_EQ(m1.get(), slots().getSlot(0)->monster.get());

    // Six points a unit away, each a unit from the one before: 60 degrees apart.
    for (int i = 0; i < CombatSlots::RING_SIZE; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 p = slots().getSlot(i)->position;
        EXPECT_NEAR(1.0f, glm::length(p - glm::vec3(2.0f, 0.0f, 2.0f)), 1e-5f);
        EXPECT_NEAR(1.0f, glm::length(p - slots().getSlot((i + 5) % 6)->position), 1e-5f);
        EXPECT_TRUE(slots().getSlot(i)->valid);
    }
    // Asking again while the character stands still gives the same place.
    expectNear(glm::vec3(3.0f, 0.0f, 2.0f), claim(m1));
    EXPECT_EQ(1, slots().getClaimCount());

    // The next monster takes the free slot nearest to it.
    eng::Handle<SlotMonster> m2 = monster(glm::vec3(2.0f, 0.0f, 8.0f));
    const glm::vec3 second = claim(m2);
    EXPECT_NEAR(2.866025f, second.z, 1e-5f);
    EXPECT_EQ(2, slots().getClaimCount());
}

TEST_F(CombatSlotsTest, ARangedClaimStandsOnTheLineAndAMovingCharacterAnswersItsOwnPosition) {
    hero = enter();
    eng::Handle<SlotMonster> archer = monster(glm::vec3(5.0f, 0.0f, 0.0f));
    // Character size + range + monster size along the line to the monster.
    expectNear(glm::vec3(3.0f, 0.0f, 0.0f), claim(archer, 2.0f));
    EXPECT_EQ(0, slots().getClaimCount());

    hero->applyMove(glm::vec3(0.0f), 5.0f, GameContract::WALK, "", 0.0f, 5.0f);
    advance(IceUtil::Time::milliSeconds(100));
    expectNear(hero->getPosition(), claim(archer));
    EXPECT_EQ(0, slots().getClaimCount());
}

TEST_F(CombatSlotsTest, ACoincidentMonsterIsGivenTheCharactersFacing) {
    hero = build(record()); // facing +z
    eng::Handle<SlotMonster> onTop = monster(glm::vec3(0.0f));
    expectNear(glm::vec3(0.0f, 0.0f, 1.0f), claim(onTop));
    expectNear(glm::vec3(0.0f, 0.0f, 3.0f), claim(onTop, 2.0f));
}

TEST_F(CombatSlotsTest, BlockedAndSteepSlotsAreNeverHandedOut) {
    grid = gridWithBadSlots();
    hero = build(record()); // the ring is built towards the first monster, on +x
    std::vector<glm::vec3> given;
    for (int i = 0; i < 6; ++i)
        given.push_back(claim(monster(glm::vec3(4.0f, 0.0f, 0.0f))));

    EXPECT_FALSE(slots().getSlot(0)->valid); // blocked for monsters, at (1, 0, 0)
    EXPECT_FALSE(slots().getSlot(3)->valid); // 3 units below the ground there, at (-1, 0, 0)
    for (int i : {1, 2, 4, 5})
        EXPECT_TRUE(slots().getSlot(i)->taken) << i;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(1.0f, glm::length(given[i]), 1e-5f);
        EXPECT_GT(glm::length(given[i] - glm::vec3(1.0f, 0.0f, 0.0f)), 0.5f);
        EXPECT_GT(glm::length(given[i] - glm::vec3(-1.0f, 0.0f, 0.0f)), 0.5f);
    }
    // The last two find the usable slots held.
    EXPECT_TRUE(slots().findClaim("m5")->temporary);
    EXPECT_TRUE(slots().findClaim("m6")->temporary);
}

TEST_F(CombatSlotsTest, TheSeventhMonsterGetsATemporaryPointRenewedAfterItsTime) {
    hero = build(record());
    for (int i = 0; i < 6; ++i)
        claim(monster(glm::vec3(4.0f, 0.0f, 0.0f)));
    eng::Handle<SlotMonster> seventh = monster(glm::vec3(4.0f, 0.0f, 0.0f));

    const glm::vec3 point = claim(seventh);
    const eng::Handle<SlotClaim> first = slots().findClaim("m7");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->temporary);
    // Between 1 and 2 times (2 x monster size + character size) away, on flat free ground.
    EXPECT_GE(glm::length(point), 1.5f);
    EXPECT_LE(glm::length(point), 3.0f);
    EXPECT_GE(first->expiry, now() + IceUtil::Time::seconds(10));
    EXPECT_LE(first->expiry, now() + IceUtil::Time::seconds(20));
    EXPECT_EQ(7, slots().getClaimCount());

    advance(IceUtil::Time::seconds(5));
    expectNear(point, claim(seventh));
    EXPECT_EQ(first.get(), slots().findClaim("m7").get());

    advance(IceUtil::Time::seconds(16));
    claim(seventh);
    const eng::Handle<SlotClaim> renewed = slots().findClaim("m7");
    EXPECT_NE(first.get(), renewed.get());
    EXPECT_TRUE(renewed->temporary);
    EXPECT_GE(renewed->expiry, now() + IceUtil::Time::seconds(10));
    EXPECT_EQ(7, slots().getClaimCount());
}

TEST_F(CombatSlotsTest, ReleasingARingSlotMakesEveryTemporaryPointLapse) {
    hero = build(record());
    for (int i = 0; i < 8; ++i)
        claim(monster(glm::vec3(4.0f, 0.0f, 0.0f)));
    const glm::vec3 freed = slots().findClaim("m1")->position;

    hero->releaseCombatSlot(eng::Handle<Monster>(monsters[0]));
    EXPECT_EQ(7, slots().getClaimCount());
    EXPECT_FALSE(slots().getSlot(0)->taken);
    EXPECT_EQ(now(), slots().findClaim("m7")->expiry);
    EXPECT_EQ(now(), slots().findClaim("m8")->expiry);

    // The first to ask again takes the freed slot.
    expectNear(freed, claim(monsters[7]));
    EXPECT_FALSE(slots().findClaim("m8")->temporary);
    EXPECT_EQ(7, slots().getClaimCount());
}

TEST_F(CombatSlotsTest, MovingOrBeingPlacedResetsTheRing) {
    hero = enter();
    eng::Handle<SlotMonster> m1 = monster(glm::vec3(4.0f, 0.0f, 0.0f));
    claim(m1);
    ASSERT_EQ(1, slots().getClaimCount());
    advance(IceUtil::Time::seconds(1));
    EXPECT_TRUE(hero->placeAt(glm::vec3(0.0f, 0.0f, 2.0f)));
    EXPECT_EQ(0, slots().getClaimCount());
    // The ring is rebuilt around the new place.
    expectNear(glm::vec3(0.0f, 0.0f, 2.0f) + glm::normalize(glm::vec3(4.0f, 0.0f, -2.0f)), claim(m1));

    // A node update while the character moves.
    hero->applyMove(glm::vec3(0.0f, 0.0f, 2.0f), 5.0f, GameContract::WALK, "", 0.0f, 5.0f);
    hero->updateSpeed(nullptr, 0.25f);
    EXPECT_EQ(0, slots().getClaimCount());

    advance(IceUtil::Time::seconds(2));
    claim(m1);
    hero->knockBack(glm::vec3(3.0f, 0.0f, 3.0f));
    EXPECT_EQ(0, slots().getClaimCount());
}

} // namespace

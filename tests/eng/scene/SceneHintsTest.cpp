/*
 * Checks that PickType names convert to values and back by exact spelling only, and that copying
 * scene hints carries over every field set here.
 */
#include <eng/Exception>
#include <eng/SceneHints>

#include <gtest/gtest.h>

using eng::PickType;

namespace {

TEST(SceneHints, PickTypeNamesMatchExactly) {
    EXPECT_EQ(PickType::NotPickable, eng::enumFromName<PickType>("NotPickable"));
    EXPECT_EQ(PickType::Pickable, eng::enumFromName<PickType>("Pickable"));
    EXPECT_EQ(PickType::PickChildren, eng::enumFromName<PickType>("PickChildren"));
    EXPECT_EQ("PickChildren", eng::enumToName(PickType::PickChildren));
    EXPECT_TRUE(eng::isEnumTableSorted(eng::enumNameTable<PickType>()));

    // Before, between and after the table's names, and case-changed.
    for (const char* name : {"", "Alpha", "Pick", "pickable", "PICKABLE", "Pickables", "Zebra"}) {
        try {
            eng::enumFromName<PickType>(name);
            // Reached only when a wrong name is accepted. The failure is not fatal, so the
            // remaining names are still tried.
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + name, e.message());
        }
    }
}

TEST(SceneHints, CopyFromTakesEveryField) {
    // A field that copyFrom missed would keep the target's default, so each value here has to
    // differ from that default to prove anything. A new field needs a line in both halves.
    eng::SceneHints source;
    source.unnamed1 = 7;
    source.cullHint = eng::CullHint::Always;
    source.renderBucketType = eng::RenderBucketType::Ortho;
    source.orthoOrder = -2;
    source.collidable = false;
    source.pickType = PickType::PickChildren;
    source.unnamed2 = 9;
    source.unnamed3 = false;
    eng::SceneHints target;
    target.copyFrom(source);
    EXPECT_EQ(7, target.unnamed1);
    EXPECT_EQ(eng::CullHint::Always, target.cullHint);
    EXPECT_EQ(eng::RenderBucketType::Ortho, target.renderBucketType);
    EXPECT_EQ(-2, target.orthoOrder);
    EXPECT_FALSE(target.collidable);
    EXPECT_EQ(PickType::PickChildren, target.pickType);
    EXPECT_EQ(9, target.unnamed2);
    EXPECT_FALSE(target.unnamed3);
}

} // namespace

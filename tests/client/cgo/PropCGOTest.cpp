// Prop and power-up definitions over a model definition: their fields, the model they forward to,
// and the prop's own animations built against that model's rendering type.
#include "cgo/AnimationSpecification.h"
#include "cgo/ModelCGO.h"
#include "cgo/PowerUpCGO.h"
#include "cgo/PropCGO.h"
#include "resource/RenderingType.h"

#include "ModelFixtures.h"
#include "support/AnimationAssets.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace propcgotest {

using eng::Handle;
using GameClient::PowerUpCGO;
using GameClient::PropCGO;

// A model definition whose rendering type a test hands it.
class TypedModelCGO : public GameClient::ModelCGO {
public:
    // Sets the model's inherited field directly, so a test can choose the clips without a model
    // file.
    void setRenderingType(const Handle<GameClient::RenderingType>& type) { renderingType = type; }
};
// An object at namespace scope, so it exists before the tests run and their definition texts can
// name `test/typedModel' as a script.
GameClient::CGOFactory<TypedModelCGO> typedModelFactory("test/typedModel");

TEST(PropCGO, FieldsAndTheirDefaults) {
    modeltest::DefinitionWorld world;
    world.define("prop.bare", "cgo/prop/prop", "");
    world.define("prop.set", "cgo/prop/prop",
                 "name = \"Crate\", type = \"Quest\", lootType = \"LootHealth\", lootDistance = 3, allowPopOut = \"false\", "
                 "usageType = \"Inventory\", fadeInTime = 0.5, destructible = true, obstruct = true");
    world.define("prop.powerUp.bare", "cgo/prop/powerup", "iconName = \"bolt\"");
    const Handle<PropCGO> bare = world.load<PropCGO>("prop.bare");
    ASSERT_TRUE(bare);
    // A prop that names no type holds -1, which keeps it apart from the enumerated types.
    EXPECT_EQ(-1, bare->type);
    EXPECT_EQ(PropCGO::NotLootable, bare->lootType);
    EXPECT_FLOAT_EQ(2.0f, bare->lootDistance);
    EXPECT_TRUE(bare->allowPopOut);
    EXPECT_EQ(PropCGO::Immediate, bare->usageType);
    EXPECT_FLOAT_EQ(0.0f, bare->getDuration());
    EXPECT_FALSE(bare->asPowerUp());
    // Without a model definition the model, the instance and the rendering type come back null,
    // but getMaterial throws. A caller has to ask for the model first.
    EXPECT_FALSE(bare->getModel());
    EXPECT_FALSE(bare->createModel());
    EXPECT_FALSE(bare->getRenderingType());
    EXPECT_THROW(bare->getMaterial(), eng::NullHandleException);

    const Handle<PropCGO> set = world.load<PropCGO>("prop.set");
    ASSERT_TRUE(set);
    // The parameter `name' becomes the display name; the field `name' holds the id the definition
    // was loaded under.
    EXPECT_EQ("Crate", set->displayName);
    EXPECT_EQ("prop.set", set->name);
    EXPECT_EQ(PropCGO::Quest, set->type);
    EXPECT_EQ(PropCGO::LootHealth, set->lootType);
    // The text gives the string "false", which Lua itself would take as true; the reader turns it
    // into the boolean.
    EXPECT_FALSE(set->allowPopOut);
    EXPECT_EQ(PropCGO::Inventory, set->usageType);
    EXPECT_TRUE(set->destructible && set->obstruct);
    EXPECT_FLOAT_EQ(0.5f, set->fadeInTime);

    const Handle<PowerUpCGO> powerUp = world.load<PowerUpCGO>("prop.powerUp.bare");
    ASSERT_TRUE(powerUp);
    // A power-up that sets no duration lasts 10, where a plain prop reports 0.
    EXPECT_FLOAT_EQ(10.0f, powerUp->getDuration());
    // asPowerUp gives the object itself here and null for a plain prop, so it can serve as the
    // test of the kind.
    EXPECT_EQ(powerUp.get(), powerUp->asPowerUp());
    EXPECT_EQ("bolt", powerUp->iconName);
}

TEST(PropCGO, EnumerationNamesMustMatchExactly) {
    testsupport::CaptureAppender capture;
    modeltest::DefinitionWorld world;
    // One wrong name for each enumeration. `loothealth' differs from the valid `LootHealth' in
    // case alone, and that is enough for the whole definition to fail and load as null.
    for (const char* parameters : {"lootType = \"loothealth\"", "type = \"loot\"", "usageType = \"Use\""}) {
        SCOPED_TRACE(parameters);
        world.define("prop.wrong", "cgo/prop/prop", parameters);
        EXPECT_FALSE(world.load<PropCGO>("prop.wrong"));
    }
    EXPECT_TRUE(capture.contains("unknown enumeration value loothealth"));
}

// The sample coin: a prop over the sample coin model.
TEST(PropCGO, TheCoinDrawsTheCoinModel) {
    modeltest::DefinitionWorld world;
    const Handle<PropCGO> coin = world.load<PropCGO>("prop.coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(PropCGO::AlwaysLootable, coin->lootType);
    const GameClient::ModelCGOPtr model = world.load<GameClient::ModelCGO>("model.coin");
    ASSERT_TRUE(model);
    EXPECT_EQ(model.get(), coin->getModel().get()) << "one definition per name, through the cache";
    ASSERT_TRUE(coin->getRenderingType());
    // The prop hands out the model's own rendering type, and further down its material, rather
    // than copies; hence the comparison of addresses.
    EXPECT_EQ(model->getRenderingType().get(), coin->getRenderingType().get());
    const Handle<eng::Spatial> instance = coin->createModel();
    ASSERT_TRUE(instance);
    EXPECT_EQ("coin", instance->getName());
    EXPECT_EQ(model->getMaterial().get(), coin->getMaterial().get());
}

// A prop's own animation takes the clips numbered under its name in the model's rendering type.
TEST(PropCGO, ClipsGroupedUnderAnAnimationNameBecomeItsVariations) {
    modeltest::DefinitionWorld world;
    world.define("model.chest", "test/typedModel", "");
    world.define("prop.chest", "cgo/prop/prop",
                 "model = \"model.chest\", animations = { [1] = { name = \"open\", info = { animationName = \"open\" } } }");
    const Handle<TypedModelCGO> model = world.load<TypedModelCGO>("model.chest");
    ASSERT_TRUE(model);
    auto clip = [](const std::string& name) {
        testsupport::ClipSpec spec;
        spec.name = name;
        return spec;
    };
    // The prop refers to its model by id and finds this same cached object, so the type set here
    // is the one its animations see. It has to be set before createModel is called on the prop.
    model->setRenderingType(testsupport::animatedType("chest", {clip("open.1"), clip("open.2"), clip("close")}));
    const Handle<PropCGO> chest = world.load<PropCGO>("prop.chest");
    ASSERT_TRUE(chest);
    ASSERT_EQ(1u, chest->getAnimations().count("open"));
    const GameClient::AnimationSpecificationPtr open = chest->getAnimations().at("open");

    ASSERT_TRUE(chest->createModel());
    // A set, so the order of the variants does not matter to the comparison.
    std::set<std::string> clips;
    for (const auto& variation : open->variants) clips.insert(variation->clipName);
    // `open.1' and `open.2' carry the animation's name before their number and become variants;
    // `close' does not and stays out.
    EXPECT_EQ((std::set<std::string>{"open.1", "open.2"}), clips);
    // The specification's name joins the prop's id and the animation's name with a slash.
    EXPECT_EQ("prop.chest/open", open->name);
}

} // namespace propcgotest

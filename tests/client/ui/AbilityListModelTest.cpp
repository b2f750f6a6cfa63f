// The player's ability list model: six positions answered by reference (the empty handle past
// them), the case-sensitive look-up by definition id, and its listeners, who hear the name when
// they join and whenever it is set, and nothing once the level's teardown cleared the model.
#include "client/AbilityObject.h"
#include "ui/AbilityListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace abilitylistmodeltest {

using GameClient::AbilityListModel;
using GameClient::AbilityObject;
using GameClient::AttackAbilityCGO;

typedef eng::Handle<AbilityObject> AbilityPtr;

// The id goes into the definition's name, which findAbility compares. Two calls with the same id
// give two distinct abilities, so a test can tell which of them was found.
AbilityPtr abilityOf(const std::string& id) {
    eng::Handle<AttackAbilityCGO> definition(new AttackAbilityCGO);
    definition->name = id;
    return AbilityPtr(new AbilityObject(definition));
}

class NameListener : public GameClient::AbilityListModelListener {
public:
    // Keeps every name in the order heard, repeats included, so the size of heard is the number of
    // calls.
    void characterNameChanged(const std::string& name) override { heard.push_back(name); }
    std::vector<std::string> heard;
};

TEST(AbilityListModel, SixEmptyPositionsAndTheEmptyHandlePastThem) {
    const eng::Handle<AbilityListModel> model(new AbilityListModel);
    ASSERT_EQ(6u, model->abilities.size());
    for (uint32_t i = 0; i < 6; ++i) EXPECT_FALSE(model->at(i)) << i;

    const AbilityPtr relic = abilityOf("ability.relic.bomb");
    model->abilities[5] = relic;
    EXPECT_EQ(relic, model->at(5));
    // Compares addresses: at answers a reference into the array, so a later change of the position
    // shows through it.
    EXPECT_EQ(&model->abilities[5], &model->at(5)) << "the position itself, not a copy";
    // The first index past the end, the next, and the largest uint32_t, which is what -1 becomes
    // when converted.
    for (uint32_t index : {6u, 7u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(model->at(index)) << index;
        EXPECT_EQ(&model->at(6), &model->at(index)) << "one shared empty handle";
    }
    EXPECT_FALSE(model->getAbility(-1));
    EXPECT_EQ(relic, model->getAbility(5));
}

TEST(AbilityListModel, FindAbilityComparesTheDefinitionIdExactlyAndAnswersTheLowestPosition) {
    const eng::Handle<AbilityListModel> model(new AbilityListModel);
    const AbilityPtr slash = abilityOf("ability.knight.slash");
    const AbilityPtr shout = abilityOf("ability.knight.shout");
    const AbilityPtr secondShout = abilityOf("ability.knight.shout");
    model->abilities[1] = slash;
    model->abilities[2] = shout;
    model->abilities[4] = secondShout;
    // A relic whose ability did not load: no definition, found by nothing.
    model->abilities[3] = new AbilityObject();

    // The expected handle for the shout is the one at position 2, not its namesake at 4. The near
    // misses rule out looser matching: other case, a mere prefix, and a trailing space that would
    // have to be trimmed.
    const struct {
        const char* id;
        AbilityPtr expected;
    } cases[] = {
        {"ability.knight.slash", slash},
        {"ability.knight.shout", shout},
        {"ability.knight.SLASH", AbilityPtr()},
        {"Ability.knight.slash", AbilityPtr()},
        {"ability.knight.slas", AbilityPtr()},
        {"ability.knight.slash ", AbilityPtr()},
        {"", AbilityPtr()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, model->findAbility(c.id)) << c.id;
    EXPECT_EQ(&model->abilities[2], &model->findAbility("ability.knight.shout"));
    // The miss answers a reference too, but to a different object than the one at gives for an
    // index past the end.
    EXPECT_NE(&model->at(6), &model->findAbility("nothing")) << "each answer has its own empty handle";
}

TEST(AbilityListModel, ListenersHearTheNameAtOnceAndOnEverySetUntilClearDropsThem) {
    const eng::Handle<AbilityListModel> model(new AbilityListModel);
    const eng::Handle<NameListener> early(new NameListener), late(new NameListener);
    model->addListener(early);
    // Joining alone already counts as one heard name, before any was set; that is why early ends
    // with three entries and late, which joined after the first set, with two.
    EXPECT_EQ(std::vector<std::string>{""}, early->heard);
    model->setCharacterName("knight");
    model->addListener(late);
    EXPECT_EQ(std::vector<std::string>{"knight"}, late->heard) << "a late listener hears the name at once";
    model->setCharacterName("squire");
    EXPECT_EQ((std::vector<std::string>{"", "knight", "squire"}), early->heard);
    EXPECT_EQ((std::vector<std::string>{"knight", "squire"}), late->heard);

    model->abilities[0] = abilityOf("ability.squire.poke");
    // The array itself is emptied, from six positions to none, so at(0) now lies past the end and
    // answers the empty handle.
    model->clear();
    EXPECT_FALSE(model->at(0));
    EXPECT_TRUE(model->abilities.empty());
    EXPECT_EQ("squire", model->getCharacterName()) << "the name stays";
    model->setCharacterName("knight");
    EXPECT_EQ(3u, early->heard.size()) << "no listener hears a name after clear";
    EXPECT_EQ(2u, late->heard.size());
    // The one reference left is the test's own handle.
    EXPECT_EQ(1, early->getRefCount()) << "the model let go of its listeners";
}

} // namespace abilitylistmodeltest

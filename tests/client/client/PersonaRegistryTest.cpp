/*
 * Drives a persona registry through setName and rename and checks what its getters return and what
 * its listeners hear. The table-driven part replays each case on a fresh registry in three phases,
 * so a case can show how a rename affects a later setName. The listener part records callbacks in
 * one shared log, where their order and arguments can be compared. The last test ties the static
 * instance to the lifetime of a registry.
 */
#include "client/PersonaRegistry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include <string>
#include <vector>

namespace personaregistrytest {

using GameClient::PersonaRegistry;

// One step on a fresh registry, then what both getters answer for the id.
struct RegistryCase {
    // Serves as both the printed value and the test's name, so it must stay unique after its
    // punctuation and spaces become underscores.
    const char* what;
    std::vector<std::pair<std::string, std::string> > setNames; // (id, name), in order
    std::vector<std::pair<std::string, std::string> > renames;  // after the setNames
    std::vector<std::pair<std::string, std::string> > laterSetNames;
    std::string id;
    std::string name;
    std::string shortName;
};

const std::string ID = "s:76561198000000001"; // 19 characters
// Exactly the short form's limit, and also what remains of THIRTEEN once it is cut.
const std::string TWELVE = "Abcdefghijkl";
const std::string THIRTEEN = "Abcdefghijklm";

// Test names show the case, not its bytes.
void PrintTo(const RegistryCase& c, std::ostream* os) {
    *os << c.what;
}

class PersonaRegistryCases : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(PersonaRegistryCases, Lookup) {
    const RegistryCase& c = GetParam();
    PersonaRegistry registry;
    // The phases run in this fixed order. In the locking case "listed" is set, "renamed" replaces
    // it, and the later "again" is ignored.
    for (const auto& entry : c.setNames) registry.setName(entry.first, entry.second);
    for (const auto& entry : c.renames) registry.rename(entry.first, entry.second);
    for (const auto& entry : c.laterSetNames) registry.setName(entry.first, entry.second);
    EXPECT_EQ(c.name, registry.getName(c.id));
    EXPECT_EQ(c.shortName, registry.getShortName(c.id));
    // The flag picks the form: false must agree with getName, true with getShortName.
    EXPECT_EQ(c.name, registry.lookupName(c.id, false));
    EXPECT_EQ(c.shortName, registry.lookupName(c.id, true));
}

// Longer than the 12-character limit, so getting it back whole shows that the cut applies to names
// and not to an id standing in for one.
const std::string UNKNOWN20 = "s:123456789012345678";

INSTANTIATE_TEST_SUITE_P(
    PersonaRegistry, PersonaRegistryCases,
    ::testing::Values(
        RegistryCase{"unknown id of 20 characters is returned whole", {}, {}, {}, UNKNOWN20, UNKNOWN20, UNKNOWN20},
        RegistryCase{"twelve characters stay whole", {{ID, TWELVE}}, {}, {}, ID, TWELVE, TWELVE},
        RegistryCase{"thirteen are cut by the short getter only", {{ID, THIRTEEN}}, {}, {}, ID, THIRTEEN, TWELVE},
        RegistryCase{"setName replaces an unlocked name", {{ID, "first"}, {ID, "second"}}, {}, {}, ID, "second",
                     "second"},
        RegistryCase{"rename locks the entry against setName", {{ID, "listed"}}, {{ID, "renamed"}}, {{ID, "again"}},
                     ID, "renamed", "renamed"},
        RegistryCase{"rename of an unknown id creates nothing", {}, {{ID, "renamed"}}, {}, ID, ID, ID},
        RegistryCase{"after an ignored rename setName creates the entry", {}, {{ID, "renamed"}}, {{ID, "later"}},
                     ID, "later", "later"},
        RegistryCase{"ids are compared exactly", {{"s:1", "one"}}, {}, {}, "S:1", "S:1", "S:1"}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) {
        std::string name;
        // The cast matters because isalnum is undefined for negative char values. "ids are
        // compared exactly" becomes "ids_are_compared_exactly".
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// One callback's arguments in the order they are passed, short name before full name, the reverse
// of RegistryCase.
struct Heard {
    std::string id;
    std::string shortName;
    std::string name;
};

class Listener {
public:
    // The change object is bound to this very listener, so the listener must stay in place while
    // it is registered. The log is borrowed and must outlive it.
    explicit Listener(std::vector<std::pair<const Listener*, Heard> >* log) : log(log), change(this, &Listener::changed) {}
    void changed(const std::string& id, const std::string& shortName, const std::string& name) {
        log->push_back(std::make_pair(this, Heard{id, shortName, name}));
    }
    std::vector<std::pair<const Listener*, Heard> >* log;
    GameClient::PersonaNameChange<Listener> change;
};

TEST(PersonaRegistry, RenameTellsEveryListenerInAddressOrderWithShortAndFullName) {
    std::vector<std::pair<const Listener*, Heard> > log;
    // Addresses rise with the index in an array, which makes the expected calling order simply 0,
    // 1, 2.
    Listener listeners[3] = {Listener(&log), Listener(&log), Listener(&log)};
    PersonaRegistry registry;
    // Added out of address order: the set orders them.
    registry.addListener(&listeners[2].change);
    registry.addListener(&listeners[0].change);
    registry.addListener(&listeners[1].change);
    // The id must be known first, since renaming an unknown one does nothing.
    registry.setName(ID, "old");
    EXPECT_TRUE(log.empty()) << "setName tells nobody";

    registry.rename(ID, THIRTEEN);
    ASSERT_EQ(3u, log.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(&listeners[i], log[i].first);
        EXPECT_EQ(ID, log[i].second.id);
        EXPECT_EQ(TWELVE, log[i].second.shortName);
        EXPECT_EQ(THIRTEEN, log[i].second.name);
    }

    log.clear();
    // Taking out the middle listener leaves 0 and 2. The unknown id adds no entries, so the two
    // expected come from the last rename alone, which also shows that a locked entry can still be
    // renamed.
    registry.removeListener(&listeners[1].change);
    registry.rename("s:2", "nobody"); // unknown: no call
    registry.rename(ID, "x");
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(&listeners[0], log[0].first);
    EXPECT_EQ(&listeners[2], log[1].first);
}

TEST(PersonaRegistry, InstanceIsTheLivingRegistry) {
    EXPECT_EQ(nullptr, PersonaRegistry::instance());
    {
        // The handle is the only owner here, so leaving the block destroys the registry, and
        // instance() must then return null again.
        eng::Handle<PersonaRegistry> registry = new PersonaRegistry();
        EXPECT_EQ(registry.get(), PersonaRegistry::instance());
    }
    EXPECT_EQ(nullptr, PersonaRegistry::instance());
}

} // namespace personaregistrytest

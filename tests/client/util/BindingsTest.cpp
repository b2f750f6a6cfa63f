// Key and gamepad bindings of the player's actions: the built-in defaults, the stored forms and
// what is refused.
#include "ConfigurationFixture.h"

#include <eng/Exception>
#include <eng/GamepadState>
#include <eng/Key>

#include <gtest/gtest.h>

namespace configurationtest {

using GameClient::Configuration;
using GameClient::PlayerAction;

using BindingsTest = ConfigurationFixture;

// Checks how a player action turns into a key code and a list of gamepad controls. Each test
// builds a configuration in the fixture's temporary folder, and any file text has to be written
// before make(), because construction loads it. Bindings live as text under "bind." or
// "controller." plus the action's name, and the getters parse that text when called, so a property
// changed directly shows up in the next read. Absent text means the default, while "UNSET" and
// "NONE" are stored words for a deliberately empty binding.
TEST_F(BindingsTest, WithoutStoredBindingsEveryActionHasItsDefaults) {
    struct Row {
        PlayerAction action;
        const char* name;
        const char* key; // nullptr: no key
        std::vector<int32_t> controls;
    };
    const std::vector<Row> rows = {
        {PlayerAction::PRIMARY, "PRIMARY", nullptr, {}},
        {PlayerAction::SECONDARY, "SECONDARY", nullptr, {eng::XBOX_TRIGGER_RIGHT}},
        {PlayerAction::MOVE_UP, "MOVE_UP", "KEY_W", {}},
        {PlayerAction::MOVE_DOWN, "MOVE_DOWN", "KEY_S", {}},
        {PlayerAction::MOVE_LEFT, "MOVE_LEFT", "KEY_A", {}},
        {PlayerAction::MOVE_RIGHT, "MOVE_RIGHT", "KEY_D", {}},
        {PlayerAction::DASH, "DASH", "KEY_SPACE", {eng::XBOX_TRIGGER_LEFT}},
        {PlayerAction::HELP, "HELP", "KEY_Z", {eng::XBOX_DPAD_UP}},
        {PlayerAction::HELLO, "HELLO", "KEY_X", {eng::XBOX_DPAD_LEFT}},
        {PlayerAction::GATHER, "GATHER", "KEY_C", {eng::XBOX_DPAD_RIGHT}},
        {PlayerAction::CHEER, "CHEER", "KEY_V", {eng::XBOX_DPAD_DOWN}},
        {PlayerAction::RELIC1, "RELIC1", "KEY_ONE", {eng::XBOX_BUTTON_X}},
        {PlayerAction::RELIC2, "RELIC2", "KEY_TWO", {eng::XBOX_BUTTON_Y}},
        {PlayerAction::RELIC3, "RELIC3", "KEY_THREE", {eng::XBOX_BUTTON_B}},
        {PlayerAction::POWERUP, "POWERUP", "KEY_FOUR", {eng::XBOX_BUTTON_RSHOULDER}},
        {PlayerAction::USE, "USE", "KEY_E", {eng::XBOX_BUTTON_A}},
        {PlayerAction::SWAP, "SWAP", "KEY_TAB", {eng::XBOX_BUTTON_LSHOULDER}},
        {PlayerAction::PUSH_TO_TALK, "PUSH_TO_TALK", "KEY_G", {}},
        // Values outside the table.
        {static_cast<PlayerAction>(0), "UNSET", nullptr, {}},
        {static_cast<PlayerAction>(19), "UNSET", nullptr, {}},
    };
    eng::Handle<Configuration> config = make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, Configuration::getActionName(row.action));
        // An unbound action reads as key code 0, so a row without a key name expects 0 instead of
        // a name lookup.
        EXPECT_EQ(row.key ? eng::Key::fromName(row.key) : 0, config->getKeyBinding(row.action));
        EXPECT_EQ(row.controls, config->getControllerBinding(row.action));
    }
    EXPECT_TRUE(eng::isEnumTableSorted(eng::enumNameTable<PlayerAction>()));
    // The rows go from action to name; this goes back from name to action.
    EXPECT_EQ(PlayerAction::PUSH_TO_TALK, eng::enumFromName<PlayerAction>("PUSH_TO_TALK"));
}

TEST_F(BindingsTest, KeyBindingsAreStoredByTheKeysEngineNames) {
    writeFile("bind.USE=KEY_Q\n");
    eng::Handle<Configuration> config = make();
    EXPECT_EQ(eng::KEY_Q, config->getKeyBinding(PlayerAction::USE));

    config->setKeyBinding(PlayerAction::DASH, eng::KEY_LSHIFT);
    EXPECT_TRUE(dirty(*config));
    EXPECT_EQ("KEY_LSHIFT", config->getProperties()->getProperty("bind.DASH"));
    EXPECT_EQ(eng::KEY_LSHIFT, config->getKeyBinding(PlayerAction::DASH));

    // No key (and any code without a name) is stored as the engine's "UNSET" and reads as no key.
    config->setKeyBinding(PlayerAction::MOVE_UP, eng::KEY_UNSET);
    // The word is stored rather than the entry removed, since an absent entry would read as the
    // default, KEY_W.
    EXPECT_EQ("UNSET", config->getProperties()->getProperty("bind.MOVE_UP"));
    EXPECT_EQ(0, config->getKeyBinding(PlayerAction::MOVE_UP));

    config->resetKeyBinding(PlayerAction::MOVE_UP);
    EXPECT_EQ(eng::KEY_W, config->getKeyBinding(PlayerAction::MOVE_UP));

    // Set past the check made at loading, so the getter itself meets the bad name. It differs from
    // KEY_W only in case, which shows that key names are case-sensitive.
    config->getProperties()->setProperty("bind.HELP", "KEY_w");
    try {
        config->getKeyBinding(PlayerAction::HELP);
        ADD_FAILURE() << "no exception";
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("unknown enumeration value KEY_w", e.message());
    }
    // A refused read leaves the stored text as it was.
    EXPECT_EQ("KEY_w", config->getProperties()->getProperty("bind.HELP"));
}

TEST_F(BindingsTest, ControllerBindingsSplitAtBarsAndNoneIsAnEmptyList) {
    writeFile("controller.USE=NONE\n"
              "controller.SWAP=XBOX_BUTTON_A|XBOX_DPAD_UP\n"
              "controller.DASH=XBOX_BUTTON_B|\n"
              "controller.HELP=XBOX_BUTTON_B||XBOX_BUTTON_X\n");
    eng::Handle<Configuration> config = make();

    // USE has XBOX_BUTTON_A by default, so an empty list shows that NONE overrides the default.
    EXPECT_TRUE(config->getControllerBinding(PlayerAction::USE).empty());
    config->resetControllerBinding(PlayerAction::USE);
    EXPECT_EQ(std::vector<int32_t>{eng::XBOX_BUTTON_A}, config->getControllerBinding(PlayerAction::USE));

    // Vectors compare element by element, so the controls must come back in the order written.
    const std::vector<int32_t> pair = {eng::XBOX_BUTTON_A, eng::XBOX_DPAD_UP};
    EXPECT_EQ(pair, config->getControllerBinding(PlayerAction::SWAP));
    config->setControllerBinding(PlayerAction::SWAP, pair);
    EXPECT_EQ("XBOX_BUTTON_A|XBOX_DPAD_UP", config->getProperties()->getProperty("controller.SWAP"));

    // A bar at the end adds no empty name: "XBOX_BUTTON_B|" is one control.
    EXPECT_EQ(std::vector<int32_t>{eng::XBOX_BUTTON_B}, config->getControllerBinding(PlayerAction::DASH));
    // Loading dropped the binding with the empty name (with a Warn): the default.
    EXPECT_EQ("", config->getProperties()->getProperty("controller.HELP"));
    // The default is neither of the buttons in the dropped text, so a partly parsed list could not
    // pass here.
    EXPECT_EQ(std::vector<int32_t>{eng::XBOX_DPAD_UP}, config->getControllerBinding(PlayerAction::HELP));
    // Put on the settings directly, the empty name is refused and the text stays.
    config->getProperties()->setProperty("controller.HELP", "XBOX_BUTTON_B||XBOX_BUTTON_X");
    try {
        config->getControllerBinding(PlayerAction::HELP);
        ADD_FAILURE() << "no exception";
    } catch (const eng::IllegalArgumentException& e) {
        // The message ends in a blank because the name between the two bars is empty.
        EXPECT_EQ("unknown enumeration value ", e.message());
    }
    EXPECT_EQ("XBOX_BUTTON_B||XBOX_BUTTON_X", config->getProperties()->getProperty("controller.HELP"));

    // RELIC1 defaults to XBOX_BUTTON_X, so the empty list needs a stored form of its own to stay
    // empty.
    config->setControllerBinding(PlayerAction::RELIC1, {});
    EXPECT_EQ("NONE", config->getProperties()->getProperty("controller.RELIC1"));
    EXPECT_TRUE(config->getControllerBinding(PlayerAction::RELIC1).empty());
}

// Unlike a key code without a name, which is stored as "UNSET", a control without one makes the
// setter throw.
TEST_F(BindingsTest, AControlWithoutANameIsRefusedAndNothingIsStored) {
    eng::Handle<Configuration> config = make();
    // The nameless 20 follows a valid control, so this also covers a list that fails partway:
    // neither the dirty flag nor the property may show the first control.
    EXPECT_THROW(config->setControllerBinding(PlayerAction::USE, {eng::XBOX_BUTTON_A, 20}),
                 eng::IllegalArgumentException);
    EXPECT_FALSE(dirty(*config));
    EXPECT_EQ("", config->getProperties()->getProperty("controller.USE"));
}

} // namespace configurationtest

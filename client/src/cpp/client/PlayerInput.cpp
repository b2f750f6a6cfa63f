/*
 * Turns the player's key, mouse and gamepad bindings into the triggers of one input layer. A
 * trigger pairs a condition on two successive input states with an action, which the installed
 * maker builds from a kind and its arguments; the two push-to-talk actions are made here directly.
 * A rebuild first empties the layer and withdraws the old actions' registrations, then adds
 * keyboard, mouse and gamepad triggers, and last hands the layer to the level. The hover condition
 * also writes the pointer position back into the player input. Bindings that cannot be read fall
 * back to their defaults, so one bad text does not stop the build.
 */
#include "client/PlayerInput.h"

#include "client/ClientConstants.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/SWVOIP.h"
#include "client/TriggerActions.h"

#include <eng/Exception>
#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/Logger>
#include <eng/MouseState>

namespace GameClient {

namespace {

eng::Logger playerInputLogger("com.corvane.client.PlayerInput", __FILE__);

typedef eng::Handle<eng::InputCondition> InputConditionPtr;
typedef eng::Handle<eng::TriggerAction> TriggerActionPtr;

InputConditionPtr anyOfInputs(const std::vector<InputConditionPtr>& conditions) {
    return new eng::PredicateAny<eng::TwoInputStates>(conditions);
}
InputConditionPtr eitherInput(const InputConditionPtr& first, const InputConditionPtr& second) {
    return new eng::PredicateOr<eng::TwoInputStates>(first, second);
}

// A press (or, with releases, a press or release) of any control of the list: the last control's
// condition alone, each earlier one or-ed with the rest of the list.
InputConditionPtr gamepadListCondition(const std::vector<int32_t>& controls, bool withReleases, size_t from = 0) {
    // The list must hold at least one control, since this reads before any size check; the callers
    // skip empty lists. With controls {4, 5} and no releases the result is pressed(4) or
    // pressed(5), the second part coming from the call with from = 1.
    const uint32_t control = static_cast<uint32_t>(controls[from]);
    InputConditionPtr own(new eng::GamepadPressedCondition(control));
    if (withReleases) own = eitherInput(own, new eng::GamepadReleasedCondition(control));
    if (from + 1 == controls.size()) return own;
    return eitherInput(own, gamepadListCondition(controls, withReleases, from + 1));
}

// The push-to-talk key switches the platform's voice recording, unless "pushToTalk" is 0.
class PushToTalkAction : public eng::TriggerAction {
public:
    PushToTalkAction(Level* level, PlayerControl* control, VOIP* voice, bool on)
        : level(level), control(control), voice(voice), on(on) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override;

    Level* level;
    PlayerControl* control;
    VOIP* voice;
    bool on;
};

// Keeps the player input's pointer position on every evaluation and answers true at most once per
// 0.01 s of the level's clock, so that hovering runs no more often however fast input arrives.
class MouseHoverPredicate : public eng::Predicate<eng::TwoInputStates> {
public:
    MouseHoverPredicate(Level* level, PlayerInput* input) : level(level), input(input) {}
    // The position is kept before the time check, so it stays current even when the answer is
    // false. Only `lastTrue` is the predicate's own state, mutable because evaluation is const.
    bool evaluate(const eng::TwoInputStates& states) const override {
        const eng::Handle<eng::InputState>& current = states.getCurrent();
        if (current && current->getMouse()) {
            input->pointerX = static_cast<float>(current->getMouse()->getX());
            input->pointerY = static_cast<float>(current->getMouse()->getY());
        }
        const float now = level ? level->levelClock : 0.0f;
        // The step must be more than 0.01 s: after a true at 1.000 an evaluation at 1.008 answers
        // false and one at 1.012 true, which then becomes the new start. Without a level the time
        // stays 0 and the answer is false.
        if (!current || !(now - lastTrue > 0.01f)) return false;
        lastTrue = now;
        return true;
    }

    Level* level;
    PlayerInput* input;
    mutable float lastTrue = 0.0f;
};

} // namespace

// Returned by reference so that the installer can assign to it. It is empty until then, and
// setupTriggers copes with an empty maker.
TriggerActionMakerPtr& triggerActionMaker() {
    static TriggerActionMakerPtr maker;
    return maker;
}

void PushToTalkAction::perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) {
    // Comes before the checks below, so the talk key marks the keyboard as the device in use even
    // when push-to-talk is switched off or there is no voice service.
    if (control) control->usingGamepad = false;
    if (!level || !level->configuration) return;
    if (level->configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::PUSH_TO_TALK, 1) == 0) return;
    // Recording is switched only when its state differs from the wanted one, so a second press
    // without a release between changes nothing.
    if (!voice || voice->isRecording() == on) return;
    voice->setRecording(on);
}

PlayerInput::~PlayerInput() { unregisterActions(); }

// Gets the default by asking the configuration twice: the unreadable text is taken out of the
// property, the binding is read again, and the text is put back.
int32_t PlayerInput::readKeyBinding(Configuration& configuration, PlayerAction action) {
    try {
        return configuration.getKeyBinding(action);
    } catch (const eng::IllegalArgumentException&) {
        // The text names no key: the action keeps its default, the property is left as stored.
        const std::string key = "bind." + Configuration::getActionName(action);
        const Ice::PropertiesPtr properties = configuration.getProperties();
        const std::string stored = properties->getProperty(key);
        ENG_LOG_WARN(playerInputLogger, "%s: unknown key `%s', the default is used", key, stored);
        properties->setProperty(key, "");
        const int32_t fallback = configuration.getKeyBinding(action);
        // The player's own text has to return to the property, else the fallback would replace it
        // in the configuration for good.
        properties->setProperty(key, stored);
        return fallback;
    }
}

// Works as readKeyBinding does, but for a list: one unknown piece gives up the whole stored list,
// and its readable pieces are not merged with the default.
std::vector<int32_t> PlayerInput::readControllerBinding(Configuration& configuration, PlayerAction action) {
    try {
        return configuration.getControllerBinding(action);
    } catch (const eng::IllegalArgumentException&) {
        const std::string key = "controller." + Configuration::getActionName(action);
        const Ice::PropertiesPtr properties = configuration.getProperties();
        const std::string stored = properties->getProperty(key);
        ENG_LOG_WARN(playerInputLogger, "%s: unknown control in `%s', the default is used", key, stored);
        properties->setProperty(key, "");
        const std::vector<int32_t> fallback = configuration.getControllerBinding(action);
        properties->setProperty(key, stored);
        return fallback;
    }
}

void PlayerInput::addTrigger(const InputConditionPtr& condition, const TriggerActionPtr& action) {
    // An action the maker does not build leaves its trigger out.
    if (!action) return;
    // The layer gets the trigger and `actions` the same action, since unregisterActions goes
    // through that list and not through the layer.
    layer->registerTrigger(new eng::InputTrigger(condition, action, ""));
    actions.push_back(action);
}

// Only actions of the registered kind have something to withdraw; others, such as push-to-talk,
// are simply let go. The layer's triggers are not touched, so a rebuild has to remove them itself.
void PlayerInput::unregisterActions() {
    for (const TriggerActionPtr& action : actions) {
        if (RegisteredTriggerAction* registered = dynamic_cast<RegisteredTriggerAction*>(action.get()))
            registered->unregister();
    }
    actions.clear();
}

// With every gamepad list bound and every action built this adds 14 keyboard, 7 mouse and 14
// gamepad triggers. An empty controller list or an action the maker does not build takes its
// trigger away.
void PlayerInput::setupTriggers(Level* level, PlayerControl* control) {
    // Checked before anything is removed, so a failing call leaves the present triggers as they
    // were.
    if (!level || !level->configuration) throw eng::NullHandleException(__FILE__, __LINE__);
    Configuration& configuration = *level->configuration;

    // A copy of the set, because unregistering changes the layer's own set while the loop runs.
    const eng::TriggerSet previous = layer->getTriggers();
    for (const eng::Handle<eng::InputTrigger>& trigger : previous) layer->unregisterTrigger(trigger);
    // Must run before the first addTrigger below: it clears the whole action list and would drop
    // new actions too.
    unregisterActions();

    // Without a maker each `make` gives an empty action, addTrigger leaves those out, and just the
    // two push-to-talk triggers remain.
    const TriggerActionMakerPtr maker = triggerActionMaker();
    auto make = [&](TriggerActionKind kind, const TriggerActionArgs& args) {
        return maker ? maker->make(kind, args) : TriggerActionPtr();
    };
    TriggerActionArgs base;
    base.level = level;
    base.control = control;
    // Starts from a copy of `base`, so the arguments set for one action do not leak into the next.
    auto with = [&](bool gamepad, int32_t slot, const std::string& emote,
                    const std::vector<int32_t>& controls = std::vector<int32_t>()) {
        TriggerActionArgs args = base;
        args.gamepad = gamepad;
        args.slot = slot;
        args.emote = emote;
        args.controls = controls;
        return args;
    };
    auto key = [&](PlayerAction action) { return readKeyBinding(configuration, action); };
    auto held = [](int32_t k) { return InputConditionPtr(new eng::KeyHeldCondition(k)); };
    auto pressed = [](int32_t k) { return InputConditionPtr(new eng::KeyPressedCondition(k)); };
    auto released = [](int32_t k) { return InputConditionPtr(new eng::KeyReleasedCondition(k)); };

    // Keyboard.
    const int32_t up = key(PlayerAction::MOVE_UP), left = key(PlayerAction::MOVE_LEFT);
    const int32_t down = key(PlayerAction::MOVE_DOWN), right = key(PlayerAction::MOVE_RIGHT);
    const int32_t dash = key(PlayerAction::DASH);
    // One condition over all four directions and the dash key, so up and right held together run
    // one movement action, not two. The releases belong to it because letting go of the last key
    // would otherwise go unnoticed.
    addTrigger(anyOfInputs({held(up), released(up), held(left), released(left), held(down), released(down),
                            held(right), released(right), pressed(dash), held(dash), released(dash)}),
               make(TriggerActionKind::DirectionalMovement, base));
    // Shared by the keyboard loop below and the gamepad loop at the end, which keeps the emote
    // names of both devices the same.
    const std::pair<PlayerAction, const char*> emotes[] = {{PlayerAction::HELP, "Help"},
                                                           {PlayerAction::HELLO, "Hello"},
                                                           {PlayerAction::GATHER, "Gather"},
                                                           {PlayerAction::CHEER, "Cheer"}};
    for (const auto& emote : emotes)
        addTrigger(pressed(key(emote.first)), make(TriggerActionKind::Emote, with(false, 0, emote.second)));
    const PlayerAction relics[] = {PlayerAction::RELIC1, PlayerAction::RELIC2, PlayerAction::RELIC3};
    // Relic i sits in ability slot 3 + i: RELIC1 gives slot 3, RELIC3 slot 5. The gamepad relics
    // use the same sum.
    for (int32_t i = 0; i < 3; ++i)
        addTrigger(pressed(key(relics[i])), make(TriggerActionKind::KeyboardRelic, with(false, 3 + i, "")));
    addTrigger(pressed(key(PlayerAction::POWERUP)), make(TriggerActionKind::Powerup, with(false, 0, "")));
    const int32_t use = key(PlayerAction::USE);
    addTrigger(pressed(use), make(TriggerActionKind::Use, base));
    addTrigger(released(use), make(TriggerActionKind::UseRelease, base));
    const int32_t talk = key(PlayerAction::PUSH_TO_TALK);
    // The action copies the `voice` pointer now, so a voice service set later takes effect only
    // after another setupTriggers.
    addTrigger(pressed(talk), new PushToTalkAction(level, control, voice, true));
    addTrigger(released(talk), new PushToTalkAction(level, control, voice, false));
    addTrigger(pressed(key(PlayerAction::SWAP)), make(TriggerActionKind::Swap, with(false, 0, "")));

    // Mouse: the left button fires slot 0 and pivots, the right one slot 1; hovering aims.
    addTrigger(new eng::MouseButtonPressedCondition(1), make(TriggerActionKind::Fire, with(false, 0, "")));
    // The left button asks to fire on its press and again while it is held; the right button has
    // no held trigger and asks once per press.
    addTrigger(new eng::MouseButtonHeldCondition(1), make(TriggerActionKind::Fire, with(false, 0, "")));
    addTrigger(new eng::MouseButtonReleasedCondition(1), make(TriggerActionKind::FireFinished, with(false, 0, "")));
    addTrigger(new eng::MouseButtonPressedCondition(2), make(TriggerActionKind::Fire, with(false, 1, "")));
    addTrigger(new eng::MouseButtonReleasedCondition(2), make(TriggerActionKind::FireFinished, with(false, 1, "")));
    // If the maker builds no hover action, this condition is dropped with it and pointerX and
    // pointerY are no longer updated.
    addTrigger(new MouseHoverPredicate(level, this), make(TriggerActionKind::FireHover, base));
    addTrigger(new eng::MouseButtonHeldCondition(1), make(TriggerActionKind::Pivot, base));

    // Gamepad: the sticks, then the bound controls.
    auto stick = [](uint32_t x, uint32_t y, float threshold) {
        // The changed conditions catch motion, the held ones a stick kept still beyond the
        // threshold, where no value changes, and the released ones its return.
        return anyOfInputs({new eng::GamepadChangedCondition(x), new eng::GamepadChangedCondition(y),
                            new eng::GamepadHeldCondition(x, threshold), new eng::GamepadHeldCondition(y, threshold),
                            new eng::GamepadReleasedCondition(x), new eng::GamepadReleasedCondition(y)});
    };
    addTrigger(stick(0, 1, 0.1f), make(TriggerActionKind::GamepadMovement, base));
    addTrigger(stick(2, 3, 0.15f), make(TriggerActionKind::GamepadAim, base));
    auto controls = [&](PlayerAction action) { return readControllerBinding(configuration, action); };
    // Use and secondary: a press or release of the first control; their actions look at all.
    const std::pair<PlayerAction, TriggerActionKind> firstOnly[] = {
        {PlayerAction::USE, TriggerActionKind::GamepadInteract},
        {PlayerAction::SECONDARY, TriggerActionKind::GamepadSecondary}};
    for (const auto& entry : firstOnly) {
        const std::vector<int32_t> list = controls(entry.first);
        if (list.empty()) continue;
        // With a binding of {4, 5} only control 4 sets the trigger off, while the action is given
        // both, so it can check the others itself.
        const std::vector<int32_t> first(1, list.front());
        addTrigger(gamepadListCondition(first, true), make(entry.second, with(true, 0, "", list)));
    }
    // Here every control of the list sets the trigger off, unlike above. With releases a list {4,
    // 5} reacts to four events: the press and the release of each.
    auto listTrigger = [&](PlayerAction action, bool withReleases, TriggerActionKind kind, const TriggerActionArgs& args) {
        const std::vector<int32_t> list = controls(action);
        if (list.empty()) return;
        TriggerActionArgs withList = args;
        withList.controls = list;
        addTrigger(gamepadListCondition(list, withReleases), make(kind, withList));
    };
    listTrigger(PlayerAction::SWAP, false, TriggerActionKind::Swap, with(true, 0, ""));
    listTrigger(PlayerAction::DASH, false, TriggerActionKind::GamepadDash, base);
    for (int32_t i = 0; i < 3; ++i)
        listTrigger(relics[i], true, TriggerActionKind::GamepadRelic, with(true, 3 + i, ""));
    listTrigger(PlayerAction::POWERUP, false, TriggerActionKind::Powerup, with(true, 0, ""));
    for (const auto& emote : emotes) listTrigger(emote.first, false, TriggerActionKind::Emote, with(true, 0, emote.second));

    // Comes last, so that on the first build the level receives a complete layer. On a rebuild it
    // is the same layer object, refilled.
    level->setPlayerLayer(layer);
}

} // namespace GameClient

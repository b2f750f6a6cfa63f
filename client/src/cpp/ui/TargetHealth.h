// The HUD's target panel at the top centre of the screen: the boss portrait (the target monster's
// picture on its plate with a health fill) and the target's name in capitals above the fill.
//
// The target is the newest monster entering the scene whose definition asks for a health bar; it
// goes when that monster leaves or when the server hides its bar (setTarget with nothing). The
// panel fades in over a second when a target is set and out when it goes; damage drains the fill
// linearly over one second, a statsChanged jumps it; at 20 % health or less the portrait pulses
// between 0.4 and 1.0 with a period of 1.2 s.
//
// The UI manager builds it with the HUD and calls detach at the teardown, which takes the panel
// off the updaters, the scene's monster listeners and the target's stat listeners, so that no
// notice reaches a panel that has gone. Main thread only.
#ifndef GAMECLIENT_UI_TARGETHEALTH_H
#define GAMECLIENT_UI_TARGETHEALTH_H

#include "scene/node/MonsterListener.h"
#include "scene/node/StatListener.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class BossPortrait;
class EntityNode;
class Level;
class LevelScene;
class UIManager;

class TargetHealth : public eng::UIPanel, public StatListener, public MonsterListener, public RemovableUpdater {
public:
    // Below or at this share of the maximum the portrait pulses.
    static const double LOW_HEALTH;
    // Seconds of one pulse (0.4 at its middle).
    static const float PULSE_PERIOD;
    // Seconds a drain takes.
    static const float DRAIN_TIME;

    // The panel of a UI manager without HUD: it keeps its target, nothing more.
    TargetHealth();
    // The HUD's panel: label and portrait built, hidden, placed at the top centre of the inset
    // rectangle, registered as an updater and as the scene's monster listener. The level is not
    // used. Needs the text factory, the atlases and the target material type.
    TargetHealth(UIManager* uiManager, Level* level, LevelScene* scene);
    ~TargetHealth() override;

    // The node whose health shows; empty clears the target (the panel fades out). The same node
    // again changes nothing.
    virtual void setTarget(const eng::Handle<EntityNode>& node);
    const eng::Handle<EntityNode>& getTarget() const { return target; }
    // Takes the panel off the updaters, the scene's monster listeners and the target's stat
    // listeners.
    void detach();

    // Centred at the top of the inset rectangle.
    void doLayout() override;

    void statsChanged(float maxHealth, float health, float energyCapacity, float energy) override;
    void statChanged(int32_t kind, float value) override;
    void monsterAdded(const eng::Handle<BeingNode>& node) override;
    void monsterRemoved(const eng::Handle<BeingNode>& node) override;
    void reset() override {}
    // The fade, the pulse and the drain; never finished.
    bool update(float dt) override;

    const eng::Handle<eng::UILabel>& getNameLabel() const { return nameLabel; }
    const eng::Handle<BossPortrait>& getPortrait() const { return portrait; }
    bool isActive() const { return active; }
    bool isLowHealth() const { return lowHealth; }
    float getDisplayedFraction() const { return displayedFraction; }
    float getPulse() const { return pulse; }
    float getFade() const { return fade; }

private:
    void setHealth(float value, bool animated);
    void advance(float dt);
    void checkLowHealth();
    float fraction() const { return health / maximum; }
    void place();

    UIManager* uiManager;
    LevelScene* scene;
    eng::Handle<eng::UILabel> nameLabel;
    eng::Handle<BossPortrait> portrait;
    eng::Handle<EntityNode> target;
    float health;
    float maximum;
    float startFraction;
    float displayedFraction;
    float pulse;
    bool active;
    bool animating;
    float animationClock;
    float fade;
    float pulseClock;
    bool lowHealth;
    // Set while the panel is one of the scene's monster listeners.
    bool listening;
};
typedef eng::Handle<TargetHealth> TargetHealthPtr;

} // namespace GameClient

#endif

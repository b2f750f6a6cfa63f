// The player's use of the level's usable objects (interactives): ten times a second it asks the
// scene for the interactives near the main character, keeps the set of those in range for the
// HUD's overlay, and chooses the nearest usable one as the target; the use key starts its use and
// its release ends a use that does not go on by itself. The player control creates one and clears
// it when the level goes. Main thread only (its repeated task runs on the level's task queue).
#ifndef GAMECLIENT_CLIENT_PLAYERINTERACT_H
#define GAMECLIENT_CLIENT_PLAYERINTERACT_H

#include "scene/node/Interactive.h"
#include "util/GameTask.h"

#include <eng/Handle>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class Level;

// Told of the interaction target and its use.
class InteractListener : public virtual EngObject {
public:
    // At registration: the target now (empty when there is none).
    virtual void currentTarget(const InteractivePtr& target) { (void)target; }
    virtual void targetChanged(const InteractivePtr& target) { (void)target; }
    virtual void useStarted(const InteractivePtr& use) { (void)use; }
    virtual void useEnded(const InteractivePtr& use) { (void)use; }
};
typedef eng::Handle<InteractListener> InteractListenerPtr;

// Told of the interactives that come into range and leave it.
class InteractivesListener : public virtual EngObject {
public:
    virtual void added(const std::vector<InteractivePtr>& interactives) = 0;
    virtual void removed(const std::vector<InteractivePtr>& interactives) = 0;
};
typedef eng::Handle<InteractivesListener> InteractivesListenerPtr;

class PlayerInteract : public virtual EngObject {
public:
    // Interactives are looked for within this distance of the main character.
    static constexpr float SEARCH_RADIUS = 15.0f;

    // Schedules its update every 0.1 s on the level's task queue (none without one: a test then
    // calls update itself).
    explicit PlayerInteract(Level* level);
    ~PlayerInteract() override;

    // The repeated update: drops a target that stopped being usable, renews the set in range
    // and chooses the nearest usable interactive within its radius (the first of equal distances
    // in the scene's order). Nothing when cancelled or once the level is destroyed.
    void update(bool cancelled);
    // The use key went down: the target, when usable now, is used.
    void usePressed();
    // The use key went up: a use that ends on release ends.
    void useReleased();

    // Tells the listener at once every interactive in range.
    void addRangeListener(const InteractivesListenerPtr& listener);
    void removeRangeListener(const InteractivesListenerPtr& listener) { rangeListeners.erase(listener); }
    // Tells the listener at once the current target.
    void addInteractListener(const InteractListenerPtr& listener);
    void removeInteractListener(const InteractListenerPtr& listener) { interactListeners.erase(listener); }

    // Takes the task off the queue and forgets the target, the set and the listeners.
    void clear();

    const InteractivePtr& getTarget() const { return target; }
    const InteractivePtr& getActiveUse() const { return activeUse; }
    const std::map<std::string, InteractivePtr>& getInRange() const { return inRange; }

private:
    PlayerInteract(const PlayerInteract&) = delete;
    PlayerInteract& operator=(const PlayerInteract&) = delete;

    // The id an interactive is known by in the set (its node's name, the entity id).
    static std::string idOf(const Interactive& interactive);
    void setTarget(const InteractivePtr& next);

    Level* level;
    GameTaskPtr task;
    InteractivePtr target;
    InteractivePtr activeUse;
    std::map<std::string, InteractivePtr> inRange;
    std::set<InteractListenerPtr> interactListeners;
    std::set<InteractivesListenerPtr> rangeListeners;
};
typedef eng::Handle<PlayerInteract> PlayerInteractPtr;

} // namespace GameClient

#endif

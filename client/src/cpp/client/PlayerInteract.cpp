/*
 * Tracks which interactive objects are near the player and which one the use key would act on. A
 * task on the level's queue runs the update every 100 ms: it brings the map of listed objects in
 * line with the scene, tells the range listeners what came and went, and then moves the target to
 * the nearest usable one. Press and release of the use key work on that target between updates.
 * Listener sets are copied before they are called, so a listener may add or remove listeners
 * meanwhile.
 */
#include "client/PlayerInteract.h"

#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <limits>

namespace GameClient {

PlayerInteract::PlayerInteract(Level* level) : level(level) {
    if (!level || !level->taskQueue) return;
    task = new GameTaskImpl<PlayerInteract, PlayerInteract>(this, &PlayerInteract::update);
    level->taskQueue->scheduleRepeated(task, IceUtil::Time::milliSeconds(100));
}

PlayerInteract::~PlayerInteract() {}

// The node's name is the key of `inRange`, so objects need distinct names to be listed separately.
std::string PlayerInteract::idOf(const Interactive& interactive) {
    const eng::Handle<SceneSpatial> node = interactive.getNode();
    return node ? node->getName() : std::string();
}

void PlayerInteract::setTarget(const InteractivePtr& next) {
    target = next;
    const std::set<InteractListenerPtr> listeners = interactListeners;
    for (const InteractListenerPtr& listener : listeners) listener->targetChanged(target);
}

void PlayerInteract::update(bool cancelled) {
    if (cancelled || !level || level->isDestroyed()) return;
    // Done before the scene is asked for, so a target that became unusable is dropped even when
    // there is no scene.
    if (target && !target->canInteract(false)) setTarget(InteractivePtr());
    LevelScene* scene = level->getLevelScene().get();
    if (!scene) return;

    std::vector<std::pair<Interactive*, float> > found;
    scene->findInteractables(SEARCH_RADIUS, found);
    std::vector<InteractivePtr> added;
    std::vector<InteractivePtr> removed;
    InteractivePtr candidate;
    if (found.empty()) {
        // With nothing found every listed object leaves, and the empty candidate clears the target
        // at the end.
        for (const auto& entry : inRange) removed.push_back(entry.second);
        inRange.clear();
    } else {
        float best = std::numeric_limits<float>::max();
        std::set<std::string> seen;
        for (const auto& entry : found) {
            const InteractivePtr interactive(entry.first);
            const float d = entry.second;
            const float radius = interactive->getInteractRange();
            // The scene's distances are compared as squares: with a range of 3 an entry of 9 is
            // within, one of 9.5 is not.
            const bool withinRadius = d <= radius * radius;
            // A marker mode of 0 lists the interactive only within its radius.
            const bool listed = interactive->getMarkerMode() != 0 || withinRadius;
            if (!listed || !interactive->canInteract(false)) continue;
            const std::string id = idOf(*interactive);
            // The insert fails for an id already listed, so an object is reported as added only
            // when it newly appears.
            if (inRange.insert(std::make_pair(id, interactive)).second) added.push_back(interactive);
            seen.insert(id);
            // Strictly nearer only: of equal distances the scene's first stays.
            if (d < best && withinRadius) {
                candidate = interactive;
                best = d;
            }
        }
        // Whatever was listed before but not seen in this round goes; erase returns the next
        // entry, so the loop does not step there.
        for (auto it = inRange.begin(); it != inRange.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            removed.push_back(it->second);
            it = inRange.erase(it);
        }
    }
    const std::set<InteractivesListenerPtr> listeners = rangeListeners;
    if (!added.empty())
        for (const InteractivesListenerPtr& listener : listeners) listener->added(added);
    if (!removed.empty())
        for (const InteractivesListenerPtr& listener : listeners) listener->removed(removed);
    // Comes after the range listeners, and only on a change, so listeners hear of a new target
    // once its object has been reported as added.
    if (candidate != target) setTarget(candidate);
}

void PlayerInteract::usePressed() {
    if (!target || !target->canInteract(true)) return;
    // Keeps the object through the call, as interact may lead to another target being set.
    const InteractivePtr used = target;
    used->interact();
    activeUse = used;
    const std::set<InteractListenerPtr> listeners = interactListeners;
    for (const InteractListenerPtr& listener : listeners) listener->useStarted(activeUse);
}

void PlayerInteract::useReleased() {
    // A use complete at its press goes on by itself; one that lasts while held ends here.
    if (!activeUse || activeUse->completesOnPress()) return;
    const InteractivePtr ended = activeUse;
    const std::set<InteractListenerPtr> listeners = interactListeners;
    for (const InteractListenerPtr& listener : listeners) listener->useEnded(ended);
    // Cleared after the listeners were told, so a second release ends nothing twice.
    activeUse = nullptr;
}

void PlayerInteract::addRangeListener(const InteractivesListenerPtr& listener) {
    if (!listener) return;
    rangeListeners.insert(listener);
    std::vector<InteractivePtr> now;
    for (const auto& entry : inRange) now.push_back(entry.second);
    // Called even with an empty list, so a new listener knows the present state without waiting
    // for a change.
    listener->added(now);
}

void PlayerInteract::addInteractListener(const InteractListenerPtr& listener) {
    if (!listener) return;
    interactListeners.insert(listener);
    listener->currentTarget(target);
}

void PlayerInteract::clear() {
    // The repeated task is cancelled before its handle is dropped, as the handle is needed to
    // cancel it. The listeners are not told of the cleared target or range.
    if (task && level && level->taskQueue) level->taskQueue->cancel(task);
    task = nullptr;
    target = nullptr;
    activeUse = nullptr;
    inRange.clear();
    interactListeners.clear();
    rangeListeners.clear();
}

} // namespace GameClient

/*
 * Runs controllers on the spatials they are registered with, once per update call. Each controller
 * holds its own list of entries, while the manager holds the controllers and is pointed back to by
 * them. Since a controller may add or remove registrations from inside its own update, such
 * requests are queued and replayed in order afterwards; a removal also marks its entry at once so
 * that it is skipped. Controllers left without entries are dropped during the next update.
 */
#include <eng/SpatialController>

#include <eng/Exception>
#include <eng/Logger>

#include <sstream>

static eng::Logger spatialControllerManagerLogger("com.corvane.eng.SpatialControllerManager", __FILE__);

namespace eng {

namespace {

typedef std::vector<SpatialController::Entry> ControllerEntries;

// The entry of the spatial: the first with that spatial, unless it is marked
// removed and a later one is not.
ControllerEntries::iterator findEntry(ControllerEntries& entries, const Spatial* spatial) {
    // With entries [A removed, A live] the second is returned; with [A removed] alone, that one
    // is. The end iterator means the spatial has no entry at all.
    ControllerEntries::iterator found = entries.end();
    for (ControllerEntries::iterator it = entries.begin(); it != entries.end(); ++it) {
        if (it->spatial.get() != spatial) continue;
        if (found == entries.end()) {
            found = it;
            if (!found->removed) break;
        } else if (!it->removed) {
            return it;
        }
    }
    return found;
}

} // namespace

SpatialControllerManager::~SpatialControllerManager() {
    if (!m_controllers.empty()) {
        std::ostringstream listed;
        int count = 0;
        for (std::size_t i = 0; i < m_controllers.size(); ++i) {
            const SpatialController* controller = m_controllers[i].get();
            // Controllers without entries are merely waiting to be dropped by an update, so they
            // are not listed.
            if (controller->m_entries.empty()) continue;
            if (i > 0) listed << ", ";
            controller->print(listed);
            ++count;
        }
        if (count > 0) {
            ENG_LOG_WARN(spatialControllerManagerLogger, "%s: there are still %d controllers registered (%s)", this,
                         static_cast<int>(m_controllers.size()), listed.str());
        }
    }
    // A controller that outlives its manager must not keep pointing at it.
    for (const Handle<SpatialController>& controller : m_controllers) controller->m_manager = nullptr;
}

void SpatialControllerManager::addController(const Handle<SpatialController>& controller,
                                             const Handle<Spatial>& spatial) {
    // A controller belongs to one manager at a time, since it has a single m_manager pointer and a
    // single entry list.
    if (!controller || (controller->m_manager && controller->m_manager != this)) {
        ENG_LOG_ERROR(spatialControllerManagerLogger, "can't add null controller or a controller registered with another manager");
        return;
    }
    // Growing either list now would disturb the loops in update(). The controller's m_manager also
    // stays unset until the request is replayed.
    if (m_updating) {
        m_pending.push_back(Request{controller, spatial, false});
        return;
    }
    // An unset m_manager means the controller is not in m_controllers yet, which keeps it from
    // being listed twice.
    if (!controller->m_manager) {
        controller->m_manager = this;
        m_controllers.push_back(controller);
    }
    // A live duplicate is ignored. An entry marked removed does not count, so a spatial can be
    // registered again after its removal.
    for (const SpatialController::Entry& entry : controller->m_entries) {
        if (entry.spatial.get() == spatial.get() && !entry.removed) return;
    }
    controller->m_entries.push_back(SpatialController::Entry{spatial, false});
}

void SpatialControllerManager::removeController(const Handle<SpatialController>& controller,
                                                const Handle<Spatial>& spatial) {
    if (!controller || (controller->m_manager && controller->m_manager != this)) {
        ENG_LOG_ERROR(spatialControllerManagerLogger, "can't remove null controller or a controller registered with another manager");
        return;
    }
    ControllerEntries& entries = controller->m_entries;
    ControllerEntries::iterator found = findEntry(entries, spatial.get());
    // The mark stops further calls for this spatial in the running update, while the erasure waits
    // so that positions stay valid. The request is queued even if nothing was found, because the
    // matching add may itself be waiting: an add followed by a remove then cancels out on replay.
    if (m_updating) {
        if (found != entries.end()) found->removed = true;
        m_pending.push_back(Request{controller, spatial, true});
        return;
    }
    if (found == entries.end()) {
        ENG_LOG_WARN(spatialControllerManagerLogger, "spatial not registered with controller");
        return;
    }
    *found = entries.back();
    // The last entry has filled the gap, so the order changes: removing A from [A, B, C] leaves
    // [C, B]. An emptied controller stays listed until the next update.
    entries.pop_back();
}

void SpatialControllerManager::update(float time) {
    m_updating = true;
    std::size_t i = 0;
    while (i < m_controllers.size()) {
        // The handle keeps the controller alive through its own calls.
        const Handle<SpatialController> controller = m_controllers[i];
        // The last controller moves into this slot and i is not advanced, so the moved one is
        // handled next. Clearing m_manager lets the dropped controller be added again, here or to
        // another manager.
        if (controller->m_entries.empty()) {
            controller->m_manager = nullptr;
            m_controllers[i] = m_controllers.back();
            m_controllers.pop_back();
            continue;
        }
        // ControllerEntries added meanwhile wait in pending, so the list only changes
        // by removal marks here; walk it by position all the same.
        for (std::size_t e = 0; e < controller->m_entries.size(); ++e) {
            if (controller->m_entries[e].removed) continue;
            // An own handle keeps the spatial alive during the call, whatever the controller does
            // with it.
            const Handle<Spatial> spatial = controller->m_entries[e].spatial;
            // One failing controller is logged and the remaining spatials and controllers still
            // get their turn.
            try {
                controller->update(time, spatial);
            } catch (const Exception& ex) {
                std::ostringstream text;
                text << ex;
                ENG_LOG_ERROR(spatialControllerManagerLogger, "SpatialController::update: Exception\n%s", text.str());
            } catch (const std::exception& ex) {
                ENG_LOG_ERROR(spatialControllerManagerLogger, "SpatialController::update: std::exception: `%s'", ex.what());
            }
        }
        ++i;
    }
    // Must be cleared before the replay, or the calls below would queue their requests again
    // instead of carrying them out.
    m_updating = false;

    std::vector<Request> pending;
    // Swapping empties m_pending and lets the loop walk a local list that later requests cannot
    // change.
    pending.swap(m_pending);
    for (const Request& request : pending) {
        if (request.remove) {
            removeController(request.controller, request.spatial);
        } else {
            addController(request.controller, request.spatial);
        }
    }
}

} // namespace eng

/*
 * Keeps one list of lights for the whole process, each light listed at most once by object
 * identity; adding and removing search it the same way and answer false, with a logged warning,
 * when refused.
 */
#include <eng/LightManager>

#include <eng/Logger>

#include <algorithm>

static eng::Logger lightManagerLogger("com.corvane.eng.LightManager", __FILE__);

namespace eng {

namespace {

// Built on the first call, so code that runs during static initialisation elsewhere can already
// add lights.
std::vector<Handle<Light> >& lights() {
    static std::vector<Handle<Light> > list;
    return list;
}

std::vector<Handle<Light> >::iterator find(const Handle<Light>& light) {
    return std::find_if(lights().begin(), lights().end(),
                        [&](const Handle<Light>& listed) { return listed.get() == light.get(); });
}

} // namespace

bool LightManager::addLight(const Handle<Light>& light) {
    if (!light) {
        ENG_LOG_WARN(lightManagerLogger, "Attempt to add a null light");
        return false;
    }
    if (find(light) != lights().end()) {
        ENG_LOG_WARN(lightManagerLogger, "Attempt to re-add a light");
        return false;
    }
    lights().push_back(light);
    return true;
}

bool LightManager::removeLight(const Handle<Light>& light) {
    std::vector<Handle<Light> >::iterator it = find(light);
    if (it == lights().end()) {
        ENG_LOG_WARN(lightManagerLogger, "Attempt to remove light not in lightManager");
        return false;
    }
    lights().erase(it);
    return true;
}

// Hands out the live list, so an add, remove or reset while a caller iterates invalidates its
// iterators.
const std::vector<Handle<Light> >& LightManager::getLights() { return lights(); }

void LightManager::reset() { lights().clear(); }

} // namespace eng

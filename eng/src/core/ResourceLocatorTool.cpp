#include <eng/ResourceLocatorTool>

#include <eng/Logger>

#include <map>
#include <memory>
#include <mutex>

static eng::Logger resourceLocatorToolLogger("com.corvane.eng.ResourceLocatorTool", __FILE__);

namespace eng {
namespace ResourceLocatorTool {

namespace {

typedef std::vector<Handle<ResourceLocator> > LocatorList;
typedef std::map<int, LocatorList> Registry;

// Look-ups call into locators (file system, archives) and must not hold the
// lock meanwhile, so they take a copy of the type's list and ask it unlocked.
struct State {
    std::mutex mutex;
    Registry registry;
};

State& state() {
    // Never destroyed: locators may be removed by other units' static destructors.
    static State* const s = new State();
    return *s;
}

LocatorList snapshot(int type) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Registry::const_iterator it = s.registry.find(type);
    return it == s.registry.end() ? LocatorList() : it->second;
}

} // namespace

Handle<ResourceSource> locate(int type, const std::string& name) {
    LocatorList locators = snapshot(type);
    for (const Handle<ResourceLocator>& locator : locators) {
        Handle<ResourceSource> source = locator->locateResource(name);
        if (source) return source;
    }
    return Handle<ResourceSource>();
}

void locateAll(int type, std::vector<Handle<ResourceSource> >& list, const std::string& prefix) {
    LocatorList locators = snapshot(type);
    for (const Handle<ResourceLocator>& locator : locators) locator->listResources(list, prefix);
}

void addLocator(int type, const Handle<ResourceLocator>& locator) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.registry[type].push_back(locator);
}

void prependLocator(int type, const Handle<ResourceLocator>& locator) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    LocatorList& list = s.registry[type];
    list.insert(list.begin(), locator);
}

void removeLocator(int type, const Handle<ResourceLocator>& locator) {
    LocatorList removed; // released after the lock, in case a locator's destructor looks something up
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Registry::iterator it = s.registry.find(type);
    if (it == s.registry.end()) return;
    LocatorList& list = it->second;
    for (LocatorList::iterator l = list.begin(); l != list.end(); ++l) {
        if (*l == locator) {
            removed.push_back(*l);
            list.erase(l);
            break;
        }
    }
    if (list.empty()) s.registry.erase(it);
}

void clear() {
    Registry removed;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        removed.swap(s.registry);
    }
}

std::vector<Handle<ResourceLocator> > getLocators(int type) { return snapshot(type); }

} // namespace ResourceLocatorTool
} // namespace eng

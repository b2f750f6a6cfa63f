/*
 * Turns a parsed definition into an object of the class its "script" entry names. Static factories
 * register under a type path; createDefinition notes the parent's name, findFactory merges that
 * parent into the state and picks the factory, and the factory's create fills a new object through
 * readCGO. The state is changed on the way, so what the text itself said about its parent has to
 * be taken before findFactory runs. A per-thread list of parent names stops a definition that
 * would otherwise embed itself without end.
 */
#include "lua/LuaReadable.h"

#include "cgo/CGO.h"
#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Format>
#include <eng/Logger>

#include <algorithm>
#include <map>
#include <vector>

namespace GameClient {

namespace {

eng::Logger luaReadableLogger("com.corvane.client.lua.LuaReadable", __FILE__);

class CGOFactoryRegistry : public AbstractCGOFactoryRegistry {
public:
    void registerFactory(const std::string& typePath, AbstractCGOFactory* factory) override {
        m_factories.insert(std::make_pair(typePath, factory));
    }

    AbstractCGOFactory* findFactory(const std::string&, LuaState& state) override {
        // An embedded definition may name a parent of its own; a loaded one was merged already
        // and its "parent" hidden.
        if (const LuaValue* parent = state.find("parent")) {
            const std::string parentName = parent->kind == LuaValue::Literal ? parent->stringValue() : std::string();
            ScriptingManager* owner = state.getOwner();
            if (!owner) throw LuaException(__FILE__, __LINE__, eng::formatString("%s: missing resource", parentName));
            // The loaded state has its own ancestors merged in already, so one merge here covers
            // the whole chain.
            LuaStatePtr parentState = owner->loadCGOByName(parentName);
            state.mergeParent(*parentState);
        }
        // Looked up after the merge, because a parent's "script" replaces the child's: the factory
        // chosen can differ from the one the embedded text names.
        const LuaValue* script = state.find("script");
        if (!script || script->kind != LuaValue::Literal) throw LuaException(__FILE__, __LINE__, "no `script' field");
        const std::string typePath = script->stringValue();
        std::map<std::string, AbstractCGOFactory*>::const_iterator found = m_factories.find(typePath);
        // The level reader writes its type keys with dots ("cgo.model.navigable"), which name the
        // type path with slashes.
        if (found == m_factories.end() && typePath.find('/') == std::string::npos) {
            // "cgo.model.navigable" is tried as written first and then as "cgo/model/navigable"; a
            // path that already has a slash gets no second try.
            std::string slashed = typePath;
            std::replace(slashed.begin(), slashed.end(), '.', '/');
            found = m_factories.find(slashed);
        }
        if (found == m_factories.end())
            throw LuaException(__FILE__, __LINE__, eng::formatString("no CGO factory for `%s'", typePath));
        return found->second;
    }

    std::vector<std::string> getTypePaths() const override {
        std::vector<std::string> paths;
        for (const auto& entry : m_factories) paths.push_back(entry.first);
        return paths;
    }

private:
    std::map<std::string, AbstractCGOFactory*> m_factories;
};

// The parents of the embedded definitions being created on this thread, outermost first.
thread_local std::vector<std::string> embeddedParents;

} // namespace

eng::Handle<CGO> AbstractCGOFactoryRegistry::createDefinition(const std::string& name, LuaState& state,
                                                              ResourceLoaderBucket* bucket, const std::string& cgoName) {
    // The name is copied out now, since the merge in findFactory hides the entry.
    const LuaValue* parent = state.find("parent");
    std::string parentName;
    if (parent && parent->kind == LuaValue::Literal) parentName = parent->stringValue();
    if (parentName.empty()) return findFactory(name, state)->create(state, bucket, cgoName);

    if (std::find(embeddedParents.begin(), embeddedParents.end(), parentName) != embeddedParents.end()) {
        std::string chain;
        // With "a" and "b" being created and "a" named again, the message ends in "a > b > a".
        for (const std::string& id : embeddedParents) chain += id + " > ";
        throw LuaException(__FILE__, __LINE__, eng::formatString("looping parent chain: %s%s", chain, parentName));
    }
    embeddedParents.push_back(parentName);
    // Declared after the push, so it takes off exactly that name, also when findFactory or create
    // throws.
    struct Pop {
        ~Pop() { embeddedParents.pop_back(); }
    } pop;
    return findFactory(name, state)->create(state, bucket, cgoName);
}

AbstractCGOFactoryRegistry& AbstractCGOFactoryRegistry::instance() {
    // Made by the first static factory that registers, before main; never destroyed, since
    // factories of other files may still refer to it while statics are torn down.
    static AbstractCGOFactoryRegistry* registry = new CGOFactoryRegistry();
    return *registry;
}

void AbstractCGOFactory::readCGO(const AbstractCGOFactory& factory, const eng::Handle<CGO>& cgo, LuaState& state,
                                 ResourceLoaderBucket* bucket, const std::string& name) {
    cgo->name = name.empty() ? "embedded[" + factory.getTypePath() + "]" : name;
    state.pushTable("parameters");
    // Made after pushTable: if that throws, no table was entered and a pop would leave the wrong
    // one.
    LuaTableGuard guard(state);
    LuaInputCapsule capsule(state, bucket);
    cgo->read(capsule);
    if (bucket) bucket->addCGOInitializer(cgo);
}

} // namespace GameClient

// Turns a definition's id into a state ready to read: finds its text through the definition
// locators, parses it, merges its parent chain and applies the overrides of secondary upgrades;
// and makes definitions of a requested class from such states through the type registry.
// loadCGO and createCGO keep no state between calls and run on whichever thread asks (the main
// thread or the loader's worker); loadSecondaryUpgrades runs once at start-up, before them.
#ifndef GAMECLIENT_LUA_SCRIPTINGMANAGER_H
#define GAMECLIENT_LUA_SCRIPTINGMANAGER_H

#include "cgo/CGO.h"
#include "lua/LuaException.h"
#include "lua/LuaReadable.h"
#include "lua/LuaState.h"
#include "resource/DefinitionReader.h"

#include <eng/Handle>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceSource>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class ResourceLoaderBucket;

// A definition that exists only as overrides of another one's text (a secondary upgrade).
class VirtualResourceSource : public eng::ResourceSource {
public:
    VirtualResourceSource(const std::string& name, const std::string& baseName, const LuaStatePtr& overrides)
        : m_name(name), m_baseName(baseName), m_overrides(overrides) {}

    std::string getName() const override { return m_name; }
    std::string getType() const override { return "CGO"; }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    eng::Handle<eng::InputStream> openStream() const override { return eng::Handle<eng::InputStream>(); }
    eng::ByteBufferHandle readAll(bool) const override { return eng::ByteBufferHandle(); }
    int32_t getKind() const override { return KIND_CACHED; }
    bool equals(const eng::ResourceSource& other) const override;
    bool lessThan(const eng::ResourceSource& other) const override;
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << "VirtualResourceSource: name: `" << m_name << "'"; }

    const std::string& getBaseName() const { return m_baseName; }
    const LuaStatePtr& getOverrides() const { return m_overrides; }

private:
    const std::string m_name;
    const std::string m_baseName;
    const LuaStatePtr m_overrides;
};

// The secondary upgrades by name; registered for definitions after the real locators, so a file
// of the same name wins. The first source of a name stays.
class VirtualResourceLocator : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override;
    void listResources(std::vector<eng::Handle<eng::ResourceSource> >&, const std::string&) override {}
    void add(const eng::Handle<VirtualResourceSource>& source);

private:
    std::map<std::string, eng::Handle<VirtualResourceSource> > m_sources;
};

class ScriptingManager : public DefinitionReader {
public:
    ScriptingManager();
    // Removes the virtual locator from the definition locators.
    ~ScriptingManager() override;

    // The merged state of the definition the source holds, named `name`: LuaException "NAME:
    // missing resource" without a source, "loadCGO\n..." logged and thrown on for a failure while
    // parsing, merging or applying overrides.
    LuaStatePtr loadCGO(const std::string& name, const eng::Handle<eng::ResourceSource>& source);
    // loadCGO of the source the definition locators find for the id (none: missing resource).
    LuaStatePtr loadCGOByName(const std::string& name);

    // A definition of class T, or null with the failure logged ("LuaException creating CGO.
    // id='NAME'\n...").
    template <class T>
    eng::Handle<T> createCGO(ResourceLoaderBucket* bucket, const std::string& name,
                             const eng::Handle<eng::ResourceSource>& source) {
        return eng::dynamicHandleCast<T>(createCGO(bucket, name, source));
    }
    eng::Handle<CGO> createCGO(ResourceLoaderBucket* bucket, const std::string& name,
                               const eng::Handle<eng::ResourceSource>& source) override;

    // Registers the upgrade levels of "config.secondaryUpgrade" as virtual definitions
    // (character.x.01 with two levels gives character.x.02 and character.x.03) and adds those
    // whose names begin with "character" to `names`.
    void loadSecondaryUpgrades(std::set<std::string>& names) override;

private:
    ScriptingManager(const ScriptingManager&) = delete;
    ScriptingManager& operator=(const ScriptingManager&) = delete;

    // `chain`: the ids whose parents are being merged, to refuse a chain that loops.
    LuaStatePtr loadCGO(const std::string& name, const eng::Handle<eng::ResourceSource>& source,
                        std::vector<std::string>& chain);
    void applyOverrides(LuaState& state, const LuaState& overrides);
    void applyOverride(LuaState& state, const LuaState& overrides, const LuaText& text);

    eng::Handle<VirtualResourceLocator> m_virtualLocator;
};
typedef eng::Handle<ScriptingManager> ScriptingManagerPtr;

} // namespace GameClient

#endif

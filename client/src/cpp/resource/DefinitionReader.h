// What the resource side needs of the definition reader (the scripting manager): making a
// definition from its source, registering the generated upgrade variants, and the flag that tells
// it the client is shutting down. The resource manager is handed one, so tests can give a small
// maker of test definitions.
#ifndef GAMECLIENT_RESOURCE_DEFINITIONREADER_H
#define GAMECLIENT_RESOURCE_DEFINITIONREADER_H

#include <eng/Handle>
#include <eng/ResourceSource>

#include <atomic>
#include <set>
#include <string>

namespace GameClient {

class CGO;
class ResourceLoaderBucket;

class DefinitionReader : public virtual EngObject {
public:
    DefinitionReader() : m_shuttingDown(false) {}

    // The definition `name` parsed from the source and built through the definition types, its
    // dependencies registered with the bucket; empty (the failure logged) when it cannot be made.
    virtual eng::Handle<CGO> createCGO(ResourceLoaderBucket* bucket, const std::string& name,
                                       const eng::Handle<eng::ResourceSource>& source) = 0;
    // Registers the upgrade variants of "config.secondaryUpgrade" as definitions and adds the names
    // of those that begin with "character" to `names`.
    virtual void loadSecondaryUpgrades(std::set<std::string>& names) = 0;

    // Set once when the client shuts down (the loader's clearAll); any thread.
    void setShuttingDown() { m_shuttingDown.store(true); }
    bool isShuttingDown() const { return m_shuttingDown.load(); }

private:
    std::atomic<bool> m_shuttingDown;
};
typedef eng::Handle<DefinitionReader> DefinitionReaderPtr;

} // namespace GameClient

#endif

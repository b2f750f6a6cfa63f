// Relic definitions for the relic widgets' tests: a resource manager without loaders whose
// definition cache the test fills with relics made in code (id, display name, collection name,
// icon name), as the start-up preload would have left them.
#ifndef THQ_TESTS_CLIENT_PANELS_RELICFIXTURE_H
#define THQ_TESTS_CLIENT_PANELS_RELICFIXTURE_H

#include "cgo/RelicCGO.h"
#include "resource/CGOCache.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"

#include <string>

namespace relictest {

class RelicShelf {
public:
    RelicShelf() : manager(new GameClient::ResourceManager(GameClient::ResourceServices())) {}

    // A relic under the id; the icon name defaults to the id's last part.
    eng::Handle<GameClient::RelicCGO> add(const std::string& id, const std::string& name,
                                          const std::string& collection = "Mall Collection",
                                          const std::string& icon = "sample") {
        eng::Handle<GameClient::RelicCGO> relic(new GameClient::RelicCGO());
        relic->GameClient::CGO::name = id;
        relic->name = name;
        relic->description = name + " description";
        relic->technicalName = "Tech " + name;
        relic->technicalDescription = "Tech description of " + name;
        relic->collectionName = collection;
        relic->iconName = icon;
        manager->getLoader()->getCGOCache()->add(relic);
        return relic;
    }

    GameClient::ResourceManagerPtr manager;
};

} // namespace relictest

#endif

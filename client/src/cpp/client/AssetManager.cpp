#include "client/AssetManager.h"

#include "client/ClientConstants.h"
#include "client/LevelInstance.h"
#include "resource/ResourceLocation.h"
#include "util/AssetCache.h"

#include <eng/Buffer>
#include <eng/Exception>
#include <eng/Logger>

#include <Ice/Ice.h>

namespace GameClient {

namespace {
eng::Logger assetManagerLogger(LoggerNames::AssetManager, __FILE__);
}

AssetManager::AssetManager(Level* level, const eng::Handle<AssetCache>& assetCache)
    : assetCache(assetCache), level(level) {}

AssetManager::~AssetManager() {}

std::vector<GameContract::AssetId> AssetManager::readDependencies(const Ice::CommunicatorPtr& communicator,
                                                                  const std::vector<Ice::Byte>& bytes) {
    Ice::InputStream in(communicator, Ice::Encoding_1_1, bytes);
    // The sequence's size is checked against the bytes left before anything is allocated, and each
    // kind against the largest asset kind (MarshalException "enumerator out of range").
    GameContract::AssetIdSeq read;
    in.read(read);
    return read;
}

void AssetManager::loadLevelAssets() {
    if (!listener) throw eng::NullHandleException(__FILE__, __LINE__);
    listener->setTexture(level->levelId);

    dependencies.clear();
    // The id was checked by the level before it got here; it names a file of the dependency folder.
    const eng::Handle<eng::ResourceSource> source = ResourceLocation::Dependency.open(level->levelId);
    if (source) {
        if (!proxy) throw IceUtil::NullHandleException(__FILE__, __LINE__);
        const eng::ByteBufferHandle bytes = source->readAll(false);
        const std::vector<Ice::Byte> data(bytes->data(), bytes->data() + bytes->limit());
        dependencies = readDependencies(proxy->ice_getCommunicator(), data);
        ENG_LOG_DEBUG(assetManagerLogger, "%d dependencies of level `%s'", static_cast<int>(dependencies.size()),
                      level->levelId);
    }
    level->loadLevel();
}

} // namespace GameClient

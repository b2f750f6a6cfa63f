// Asset bytes and decoded scene objects for the level server, by asset id.
//
// Bytes come from the content database's asset cache when a proxy is given,
// else from the server's local content archive (loadAsset in util/Utils.h).
// Model-like assets (obstruction, navigation and collision models) are decoded
// once per loader and handed out as copies, so callers may change what they
// get. May be called from several threads at once.
#ifndef LEVELSERVER_SCRIPTING_ASSETLOADER_H
#define LEVELSERVER_SCRIPTING_ASSETLOADER_H

#include <eng/Handle>

#include <GameServer/ContentDB.h>

#include <map>
#include <mutex>
#include <vector>

namespace eng {
class Spatial;
}

namespace LevelServer {

class AssetLoader : public virtual EngObject {
public:
    // A null proxy reads the local files.
    explicit AssetLoader(const ContentDB::AssetCachePrx& assetCache = ContentDB::AssetCachePrx());
    ~AssetLoader() override;
    AssetLoader(const AssetLoader&) = delete;
    AssetLoader& operator=(const AssetLoader&) = delete;

    // The asset's bytes, not cached: over the proxy the compressed asset
    // container, with the content database's and Ice's exceptions passing
    // through; locally the archive entry as packed (the decoded stream of a
    // model, the container of an elevation or animation asset), or nothing for
    // an asset that is not there (loadAsset logs it).
    std::vector<unsigned char> load(const GameContract::AssetId& id);

    // A copy of the asset's scene object, decoding it on the first request.
    // GameContract::AssetNotExistException for an asset that is not there
    // (locally too); eng::IOException for a container or stream that does not
    // decode, and Ice's unmarshalling exceptions for a malformed object graph,
    // after which nothing is cached. A decoded object that is no eng::Spatial
    // is cached as empty and fails with eng::NullHandleException.
    eng::Handle<eng::Spatial> loadObject(const GameContract::AssetId& id);

private:
    eng::Handle<eng::Spatial> decode(const GameContract::AssetId& id);

    const ContentDB::AssetCachePrx m_assetCache;
    std::mutex m_mutex; // guards m_objects
    std::map<GameContract::AssetId, eng::Handle<eng::Spatial> > m_objects;
};

} // namespace LevelServer

#endif

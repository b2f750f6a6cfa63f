// The assets a level depends on, one list for the client and one for the server:
//
//     <dependents>
//       <client><asset type="MODEL">model.tree</asset></client>
//       <server><asset type="SGO">monster.goblin</asset></server>
//     </dependents>
#ifndef LEVELSERVER_LEVELDATA_DEPENDENTSELEMENT_H
#define LEVELSERVER_LEVELDATA_DEPENDENTSELEMENT_H

#include <eng/Handle>

#include <GameContract/Asset.h>

#include <map>
#include <string>

class TiXmlElement;

namespace LevelServer {

class LevelDataVisitor;

class DependentsElement : public virtual EngObject {
public:
    typedef std::map<std::string, GameContract::AssetType> AssetMap;

    // Reads the first "client" and the first "server" child. An asset without text or with an
    // empty "type" is logged at Warn and skipped; a missing "type" fails
    // ("asset: missing attribute: \"type\""); an unknown type name gives MODEL; of two assets
    // of one name the first stays.
    explicit DependentsElement(const TiXmlElement* element);

    DependentsElement(const DependentsElement&) = delete;
    DependentsElement& operator=(const DependentsElement&) = delete;

    virtual void accept(LevelDataVisitor& visitor);

    const AssetMap& getClientAssets() const { return m_clientAssets; }
    const AssetMap& getServerAssets() const { return m_serverAssets; }

private:
    AssetMap m_clientAssets;
    AssetMap m_serverAssets;
};

} // namespace LevelServer

#endif

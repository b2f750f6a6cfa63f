/*
 * Reads a level's client and server asset lists into two maps from asset name to type. One helper
 * fills both during construction, and accept later hands the finished element to a visitor.
 */
#include "leveldata/DependentsElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "util/Utils.h"
#include "util/XmlUtility.h"

#include <eng/Logger>

#include <tinyxml.h>

namespace LevelServer {

namespace {

eng::Logger dependentsElementLogger("com.corvane.server.leveldata.DependentsElement", __FILE__);

void readAssets(const TiXmlElement* list, DependentsElement::AssetMap& assets) {
    // An absent list is allowed and leaves its map empty.
    if (!list) return;
    for (const TiXmlElement* asset = list->FirstChildElement("asset"); asset;
         asset = asset->NextSiblingElement("asset")) {
        const std::string name = getNodeText(asset);
        if (name.empty()) {
            ENG_LOG_WARN(dependentsElementLogger, "no dependent name specified");
            continue;
        }
        // Read only once the asset has a name, so a nameless asset is skipped before a missing
        // type can fail.
        const std::string type = XmlUtility::requireAttribute(asset, "type");
        if (type.empty()) {
            ENG_LOG_WARN(dependentsElementLogger, "no dependent type specified");
            continue;
        }
        // insert keeps an existing entry: model.tree listed as MODEL and then as SGO stays MODEL.
        assets.insert(std::make_pair(name, static_cast<GameContract::AssetType>(parseAssetType(type))));
    }
}

} // namespace

DependentsElement::DependentsElement(const TiXmlElement* element) {
    readAssets(element->FirstChildElement("client"), m_clientAssets);
    readAssets(element->FirstChildElement("server"), m_serverAssets);
}

void DependentsElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer

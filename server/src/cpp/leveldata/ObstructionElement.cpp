/*
 * Indexes the parts of a level's obstruction asset by model id. The constructor takes only the
 * asset name from the description; load fetches the asset and fills the map, and findEntry then
 * answers from it. Until load has succeeded, every lookup gives null, just as for an unknown id. A
 * missing or malformed asset is logged and does not stop the caller.
 */
#include "leveldata/ObstructionElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelName.h"
#include "scripting/AssetLoader.h"
#include "util/Utils.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>

#include <GameContract/Asset.h>

namespace LevelServer {

namespace {

eng::Logger obstructionElementLogger("com.corvane.server.leveldata.ObstructionElement", __FILE__);

} // namespace

ObstructionElement::ObstructionElement(const TiXmlElement* element) : m_modelName(requireModelName(element)) {}

ObstructionElement::~ObstructionElement() {}

void ObstructionElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

void ObstructionElement::load(const eng::Handle<AssetLoader>& loader) {
    const GameContract::AssetId id = makeAssetId(m_modelName, GameContract::OBSTRUCTION);
    eng::Handle<eng::Spatial> model;
    try {
        // Only a missing asset and a read failure are absorbed here; other exceptions pass out to
        // the caller.
        model = loader->loadObject(id);
    } catch (const GameContract::AssetNotExistException&) {
        ENG_LOG_DEBUG(obstructionElementLogger, "missing asset for model %s: %s", m_modelName, id.name);
        return;
    } catch (const eng::IOException&) {
        ENG_LOG_DEBUG(obstructionElementLogger, "missing asset for model %s: %s", m_modelName, id.name);
        return;
    }
    const eng::Handle<eng::Node> root = eng::dynamicHandleCast<eng::Node>(model);
    if (!root) {
        ENG_LOG_DEBUG(obstructionElementLogger, "%s: not a node", m_modelName);
        return;
    }
    // A freshly loaded model's world transforms are still the identity, so they are computed
    // before parts are handed out.
    root->updateWorldTransform(true);

    for (const eng::Handle<eng::Spatial>& child : root->getChildren()) {
        const eng::Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(child);
        if (!node) {
            ENG_LOG_DEBUG(obstructionElementLogger, "%s: child is not a node: %s", m_modelName, child->getName());
            continue;
        }
        // Children "alt", "x" and "dyn" give alternate, others = {x} and dynamic. A handle stays
        // empty when its name is absent, and the last of two equally named parts wins.
        ObstructionEntry entry;
        for (const eng::Handle<eng::Spatial>& part : node->getChildren()) {
            if (part->getName() == "alt")
                entry.alternate = part;
            else if (part->getName() == "dyn")
                entry.dynamic = part;
            else
                entry.others.push_back(part);
        }
        // insert never overwrites, so the first node of a name keeps its entry. The map is not
        // cleared beforehand either: entries from an earlier load would win too.
        if (!m_entries.insert(std::make_pair(node->getName(), entry)).second)
            ENG_LOG_WARN(obstructionElementLogger, "%s: duplicate id: %s", m_modelName, node->getName());
    }
}

const ObstructionEntry* ObstructionElement::findEntry(const std::string& modelId) const {
    // The result points into the map, whose entries do not move on later inserts; it is valid
    // while this element lives.
    EntryMap::const_iterator it = m_entries.find(modelId);
    return it == m_entries.end() ? nullptr : &it->second;
}

} // namespace LevelServer

/*
 * Reads a model's obstruction settings from XML and later attaches its collision data.
 * Construction only records the disabled flag and the alternate position; loadCollision runs in
 * the second loading walk, when the obstruction element is available. It looks up the entry for
 * the model's id and passes each state that has a node to loadState, which fills that state's
 * cells and tree.
 */
#include "leveldata/ModelElement.h"

#include "leveldata/AssetBytes.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/SpatialTransform.h"
#include "levelscene/Munge.h"
#include "levelscene/ServerBIHTree.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"
#include "util/Utils.h"

#include <eng/Format>
#include <eng/Logger>
#include <eng/Spatial>

#include <GameContract/Asset.h>

#include <tinyxml.h>

namespace LevelServer {

namespace {

eng::Logger modelElementLogger("com.corvane.server.leveldata.ModelElement", __FILE__);

// TinyXML's QueryBoolAttribute, except that an empty value is no boolean: the library asserts on
// one, which aborts the process with the library as installed.
int queryBoolAttribute(const TiXmlElement* element, const char* name, bool* value) {
    const char* text = element->Attribute(name);
    if (!text) return TIXML_NO_ATTRIBUTE;
    if (!*text) return TIXML_WRONG_TYPE;
    return element->QueryBoolAttribute(name, value);
}

} // namespace

ModelElement::ModelElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                           const TiXmlElement* element)
    : ScriptableElement(levelName, parent, element), m_obstructionDisabled(false), m_alternatePosition(0.0f) {
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string& tag = child->ValueStr();
        if (tag == "dynamicObstruction" || tag == "alternateObstruction") {
            bool disabled = false;
            // Both tags share one flag, so disabling either one switches off both states unless a
            // later valid value changes it back. A missing or invalid value leaves the flag as it
            // was.
            if (queryBoolAttribute(child, "disabled", &disabled) == TIXML_SUCCESS) m_obstructionDisabled = disabled;
        } else if (tag == "alternateSpatial") {
            SpatialTransform transform;
            transform.read(child);
            // Only the translation is kept. A further alternateSpatial child replaces the earlier
            // position.
            m_alternatePosition = transform.translation;
        }
    }
}

ModelElement::~ModelElement() {}

void ModelElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

void ModelElement::loadCollision(const ObstructionElement* obstruction, const eng::Handle<AssetLoader>& loader,
                                 const eng::Handle<PathFinderFactory>& factory) {
    // Leaves the nodes, cells and trees empty, so their getters return null handles and empty
    // lists for such a model.
    if (m_obstructionDisabled || !obstruction) return;
    const ObstructionEntry* entry = obstruction->findEntry(getId());
    if (!entry) return;

    m_otherParts = entry->others;
    m_dynamicNode = entry->dynamic;
    // The states are independent: an entry may have only one node, and no image is requested for a
    // state without one.
    if (m_dynamicNode)
        loadState("dynamic", eng::LEVEL_DEBUG, m_dynamicNode, loader, factory, m_dynamicCells, m_dynamicTree);
    m_alternateNode = entry->alternate;
    if (m_alternateNode)
        loadState("alternate", eng::LEVEL_ERROR, m_alternateNode, loader, factory, m_alternateCells,
                  m_alternateTree);
}

void ModelElement::loadState(const char* state, int missingLevel, const eng::Handle<eng::Spatial>& node,
                             const eng::Handle<AssetLoader>& loader, const eng::Handle<PathFinderFactory>& factory,
                             CellList& cells, eng::Handle<ServerBIHTree>& tree) {
    // Level keep, model door and state dynamic give keep.door.dynamic.ppp.
    const GameContract::AssetId id =
        makeAssetId(eng::formatString("%s.%s.%s.ppp", getLevelName(), getId(), state), GameContract::PATHFINDING_PREPROCESS);
    try {
        // Throws for a missing image before the factory is checked, so an absent factory matters
        // only when there are bytes to decode.
        const std::vector<unsigned char> bytes = loadAssetBytes(*loader, id);
        // The decoder belongs with the factory, which every level server has once levels load.
        if (!factory) eng::throwNullHandleException(__LINE__);
        cells = decodeObstructionCells(bytes);
    } catch (const GameContract::AssetNotExistException&) {
        ENG_LOG(modelElementLogger, missingLevel, "missing asset for model %s: %s", getId(), id.name);
    }
    // Outside the try block on purpose of order: the tree comes from the node and not the image,
    // so a missing image still leaves a collision tree.
    tree = buildModelCollisionTree(node);
}

} // namespace LevelServer

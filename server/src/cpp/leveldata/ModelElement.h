// A model placed in the level ("model"): a scriptable element that may block grid cells and
// lines of sight in two states, dynamic and alternate, which its scene object switches between.
//
//     <model id="door" eid="7">
//       <script goId="sceneObject.door"/>
//       <dynamicObstruction disabled="false"/>
//       <alternateObstruction/>
//       <alternateSpatial><translation x="0" y="3" z="0"/></alternateSpatial>
//     </model>
//
// The collision data comes from the level's obstruction model (the node named after the model's
// id, its children "dyn" and "alt") and from the images "<level>.<id>.dynamic.ppp" and
// "<level>.<id>.alternate.ppp".
#ifndef LEVELSERVER_LEVELDATA_MODELELEMENT_H
#define LEVELSERVER_LEVELDATA_MODELELEMENT_H

#include "leveldata/ScriptableElement.h"
#include "pathfinder/PathFinder.h"

#include <glm/vec3.hpp>

#include <vector>

namespace eng {
class Spatial;
}

namespace LevelServer {

class AssetLoader;
class ObstructionElement;
class PathFinderFactory;
class ServerBIHTree;

class ModelElement : public ScriptableElement {
public:
    typedef std::vector<PathFinder::Cell> CellList;

    // The scriptable element, then "dynamicObstruction" and "alternateObstruction" (their
    // boolean "disabled", the last valid one in document order wins; other values leave the
    // flag) and "alternateSpatial" (its translation).
    ModelElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element);
    ~ModelElement() override;

    void accept(LevelDataVisitor& visitor) override;

    // Nothing when disabled, without an obstruction element or without an entry for the id.
    // Otherwise takes the entry's nodes and other parts; for each of "dyn" and "alt" that is
    // present, decodes the state's cell image and builds the state's collision tree. A missing
    // image leaves the cells empty (logged at Debug for the dynamic state, at Error for the
    // alternate one); every other failure passes out. The factory must be set then (null-handle
    // failure).
    void loadCollision(const ObstructionElement* obstruction, const eng::Handle<AssetLoader>& loader,
                       const eng::Handle<PathFinderFactory>& factory);

    bool isObstructionDisabled() const { return m_obstructionDisabled; }
    const eng::Handle<eng::Spatial>& getDynamicNode() const { return m_dynamicNode; }
    const CellList& getDynamicCells() const { return m_dynamicCells; }
    const eng::Handle<ServerBIHTree>& getDynamicTree() const { return m_dynamicTree; }
    const eng::Handle<eng::Spatial>& getAlternateNode() const { return m_alternateNode; }
    const CellList& getAlternateCells() const { return m_alternateCells; }
    const eng::Handle<ServerBIHTree>& getAlternateTree() const { return m_alternateTree; }
    const std::vector<eng::Handle<eng::Spatial> >& getOtherParts() const { return m_otherParts; }
    const glm::vec3& getAlternatePosition() const { return m_alternatePosition; }

private:
    // The cells of "<level>.<id>.<state>.ppp" and the tree of the state's node.
    void loadState(const char* state, int missingLevel, const eng::Handle<eng::Spatial>& node,
                   const eng::Handle<AssetLoader>& loader, const eng::Handle<PathFinderFactory>& factory,
                   CellList& cells, eng::Handle<ServerBIHTree>& tree);

    bool m_obstructionDisabled;
    eng::Handle<eng::Spatial> m_dynamicNode;
    CellList m_dynamicCells;
    eng::Handle<ServerBIHTree> m_dynamicTree;
    eng::Handle<eng::Spatial> m_alternateNode;
    CellList m_alternateCells;
    eng::Handle<ServerBIHTree> m_alternateTree;
    std::vector<eng::Handle<eng::Spatial> > m_otherParts;
    glm::vec3 m_alternatePosition;
};

} // namespace LevelServer

#endif

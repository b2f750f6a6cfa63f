// A path through the level ("pathNode"): the points of the "tripVert" children of its required
// "children" child, each vertex's "spatial" translation placed by the path node's own
// "spatial" (scale, then rotation, then translation). A missing "spatial", on the path node or
// on a vertex, is the identity.
#ifndef LEVELSERVER_LEVELDATA_PATHELEMENT_H
#define LEVELSERVER_LEVELDATA_PATHELEMENT_H

#include "leveldata/SceneElement.h"

#include <glm/vec3.hpp>

#include <vector>

namespace LevelServer {

struct SpatialTransform;

// The positions of the "tripVert" children of `children`, in document order, placed by
// `transform`; elements with other tags are passed over.
std::vector<glm::vec3> readVertexPositions(const TiXmlElement* children, const SpatialTransform& transform);

class PathElement : public SceneElement {
public:
    // eng::IllegalArgumentException "<id>: missing \"children\"" when there is no "children".
    PathElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element);

    void accept(LevelDataVisitor& visitor) override;

    const std::vector<glm::vec3>& getPoints() const { return m_points; }

private:
    std::vector<glm::vec3> m_points;
};

} // namespace LevelServer

#endif

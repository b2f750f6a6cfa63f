/*
 * Reads a path's vertices into level-space points once, at construction. The base class reads the
 * ids and registers the element with the root first; the vertices are then placed by the path
 * node's own transform.
 */
#include "leveldata/PathElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "leveldata/SpatialTransform.h"

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

namespace LevelServer {

std::vector<glm::vec3> readVertexPositions(const TiXmlElement* children, const SpatialTransform& transform) {
    std::vector<glm::vec3> points;
    for (const TiXmlElement* vertex = children->FirstChildElement("tripVert"); vertex;
         vertex = vertex->NextSiblingElement("tripVert")) {
        // Only the vertex's translation counts; its rotation and scale play no part.
        SpatialTransform local;
        local.read(vertex->FirstChildElement("spatial"));
        // With a path scale of 2, no rotation and translation (10, 0, 0), a vertex at (1, 0, 0)
        // lands at (12, 0, 0).
        points.push_back(transform.transformPoint(local.translation));
    }
    return points;
}

PathElement::PathElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                         const TiXmlElement* element)
    : SceneElement(levelName, parent, element) {
    const TiXmlElement* children = element->FirstChildElement("children");
    // The element is already registered by now; throwing runs the base destructor, which takes it
    // out of the root again.
    if (!children) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("%s: missing \"children\"", getId()));
    }
    SpatialTransform transform;
    transform.read(element->FirstChildElement("spatial"));
    m_points = readVertexPositions(children, transform);
}

void PathElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer

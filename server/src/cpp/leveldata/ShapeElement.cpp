/*
 * Builds a polygon or a line segment from a shape element's vertices during construction. The base
 * class reads the element first; the vertices are then read through the element's own transform,
 * and the tag decides which shape they form.
 */
#include "leveldata/ShapeElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "leveldata/PathElement.h"
#include "leveldata/SpatialTransform.h"
#include "util/Shape.h"

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

namespace LevelServer {

ShapeElement::ShapeElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                           const TiXmlElement* element)
    : SceneElement(levelName, parent, element) {
    const TiXmlElement* children = element->FirstChildElement("children");
    if (!children) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("%s: missing \"children\"", getId()));
    }
    SpatialTransform transform;
    // Without a "spatial" child the transform stays the identity, and the vertices pass through it
    // unchanged.
    transform.read(element->FirstChildElement("spatial"));
    const std::vector<glm::vec3> points = readVertexPositions(children, transform);

    const std::string& tag = element->ValueStr();
    if (tag == "tripZone") {
        m_shape = new Polygon(points);
    } else if (tag == "tripWire" && points.size() >= 2) {
        // Further vertices are ignored.
        m_shape = new LineSegment(points[0], points[1]);
    } else {
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("%s: not enough vertex data to make a shape", getId()));
    }
}

// Defined here, where Shape is a complete type; the header only forward-declares it, and
// destroying the handle can need the full definition.
ShapeElement::~ShapeElement() {}

void ShapeElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer

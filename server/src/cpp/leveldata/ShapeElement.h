// An area or a line of the level: "tripZone" makes a polygon of every "tripVert" child of its
// required "children" child, "tripWire" a line segment from the first vertex to the second.
// Vertices are placed as a path node's are (see PathElement.h).
#ifndef LEVELSERVER_LEVELDATA_SHAPEELEMENT_H
#define LEVELSERVER_LEVELDATA_SHAPEELEMENT_H

#include "leveldata/SceneElement.h"

namespace LevelServer {

class Shape;

class ShapeElement : public SceneElement {
public:
    // eng::IllegalArgumentException "<id>: missing \"children\"" without "children", and
    // "<id>: not enough vertex data to make a shape" for a wire with fewer than two vertices or
    // a tag other than "tripZone" and "tripWire" (an unlisted tag of a shape kind).
    ShapeElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element);
    ~ShapeElement() override;

    void accept(LevelDataVisitor& visitor) override;

    // A Polygon or a LineSegment; never empty once constructed.
    const eng::Handle<Shape>& getShape() const { return m_shape; }

private:
    eng::Handle<Shape> m_shape;
};

} // namespace LevelServer

#endif

/*
 * Adds the render type to what the scene element base reads from the XML, and passes the element
 * to a visitor through double dispatch.
 */
#include "leveldata/AccessPointElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "util/XmlUtility.h"

namespace LevelServer {

AccessPointElement::AccessPointElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                                       const TiXmlElement* element)
    : SceneElement(levelName, parent, element) {
    m_renderType = XmlUtility::requireElement(element, "renderType");
}

void AccessPointElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer

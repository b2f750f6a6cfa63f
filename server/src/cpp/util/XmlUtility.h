// Readers of required XML attributes and elements, for the level description's elements.
// Missing pieces raise eng::IllegalArgumentException naming the element by its tag.
#ifndef LEVELSERVER_UTIL_XMLUTILITY_H
#define LEVELSERVER_UTIL_XMLUTILITY_H

#include <string>

class TiXmlElement;
class TiXmlNode;

namespace LevelServer {

// The value of the node's first child when that child is text; "" when the node has no child,
// its first child is not text, or the node is null.
std::string getNodeText(const TiXmlNode* node);

namespace XmlUtility {

// The attribute's text, possibly empty; "<tag>: missing attribute: \"<name>\"" when absent.
std::string requireAttribute(const TiXmlElement* element, const std::string& name);

// The attribute read as "%d" would read it: leading white space skipped, trailing characters
// ignored, 0 when the text does not start with a number. Missing: as requireAttribute.
int requireIntAttribute(const TiXmlElement* element, const std::string& name);

// The text (getNodeText) of the first child element of that name;
// "<tag>: missing element: \"<name>\"" when there is none.
std::string requireElement(const TiXmlElement* element, const std::string& name);

} // namespace XmlUtility
} // namespace LevelServer

#endif

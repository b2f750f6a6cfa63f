#include <util/XmlUtility.h>

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

#include <cstdio>

namespace LevelServer {

std::string getNodeText(const TiXmlNode* node) {
    if (!node) return std::string();
    const TiXmlNode* child = node->FirstChild();
    if (!child || !child->ToText()) return std::string();
    return child->ValueStr();
}

namespace XmlUtility {

std::string requireAttribute(const TiXmlElement* element, const std::string& name) {
    const std::string* value = element->Attribute(name);
    if (!value) {
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("%s: missing attribute: \"%s\"", element->ValueStr(), name));
    }
    return *value;
}

int requireIntAttribute(const TiXmlElement* element, const std::string& name) {
    const std::string text = requireAttribute(element, name);
    int value = 0;
    if (std::sscanf(text.c_str(), "%d", &value) != 1) return 0;
    return value;
}

std::string requireElement(const TiXmlElement* element, const std::string& name) {
    const TiXmlElement* child = element->FirstChildElement(name);
    if (!child) {
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("%s: missing element: \"%s\"", element->ValueStr(), name));
    }
    return getNodeText(child);
}

} // namespace XmlUtility
} // namespace LevelServer

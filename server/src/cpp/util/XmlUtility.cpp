#include <util/XmlUtility.h>

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

#include <cstdlib>
#include <limits>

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
    // Read as "%d" reads: white space skipped, a sign, digits, the rest ignored. Content is
    // outside input, so a number beyond the int range is held at its end instead of being
    // left to sscanf's undefined behaviour.
    const std::string text = requireAttribute(element, name);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return 0;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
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

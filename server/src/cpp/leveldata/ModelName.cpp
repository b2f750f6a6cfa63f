/*
 * Reads the model name an element must carry as its text, and throws with the element's tag in the
 * message when there is none.
 */
#include "leveldata/ModelName.h"

#include "util/XmlUtility.h"

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

namespace LevelServer {

std::string requireModelName(const TiXmlElement* element) {
    const std::string name = getNodeText(element);
    if (name.empty()) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("%s: no model specified", element->ValueStr()));
    }
    return name;
}

} // namespace LevelServer

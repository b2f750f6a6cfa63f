/*
 * Reads which script an element runs and with what parameters, accepting two forms of the "script"
 * child. The shared base tolerates an element without a script, leaving both strings empty. Props
 * and monsters add the check that one is named, after the base has finished reading.
 */
#include "leveldata/ScriptableElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "util/XmlUtility.h"

#include <eng/Exception>
#include <eng/Format>

#include <tinyxml.h>

namespace LevelServer {

namespace {

void requireScript(const ScriptableElement& element) {
    if (element.getGoId().empty()) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("%s: missing \"script\"", element.getId()));
    }
}

} // namespace

ScriptableElement::ScriptableElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                                     const TiXmlElement* element)
    : SceneElement(levelName, parent, element) {
    const TiXmlElement* script = element->FirstChildElement("script");
    if (!script) return;
    // The presence of "goId" alone picks the newer form; an "entityId" beside it is then ignored.
    if (script->Attribute("goId")) {
        m_goId = XmlUtility::requireAttribute(script, "goId");
        const TiXmlElement* parameters = script->FirstChildElement("sgoOverrides");
        // "sgoOverrides" wins when both are present, even if its text is empty; the two are never
        // merged.
        if (!parameters) parameters = script->FirstChildElement("parameters");
        if (parameters) m_parameters = getNodeText(parameters);
    } else {
        // The older form: the entity id, and the parameters as the script's own text.
        m_goId = XmlUtility::requireAttribute(script, "entityId");
        m_parameters = getNodeText(script);
    }
}

PropElement::PropElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                         const TiXmlElement* element)
    : ScriptableElement(levelName, parent, element) {
    // Runs after registration, so a failure here relies on the scene element's destructor to
    // remove the prop from the root.
    requireScript(*this);
}

void PropElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

MonsterElement::MonsterElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                               const TiXmlElement* element)
    : ScriptableElement(levelName, parent, element) {
    requireScript(*this);
}

void MonsterElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer

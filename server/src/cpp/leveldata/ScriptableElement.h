// Elements that name the server game object (script) to run for them: models, props and
// monsters. The optional child
//
//     <script goId="prop.chest"><sgoOverrides>text</sgoOverrides></script>
//
// gives the game-object id and the parameter text ("sgoOverrides", else "parameters"); the older
// form <script entityId="prop.chest">text</script> carries the text itself.
#ifndef LEVELSERVER_LEVELDATA_SCRIPTABLEELEMENT_H
#define LEVELSERVER_LEVELDATA_SCRIPTABLEELEMENT_H

#include "leveldata/SceneElement.h"

namespace LevelServer {

class ScriptableElement : public SceneElement {
public:
    // The scene element, then the "script" child. A "script" with neither "goId" nor "entityId"
    // fails with the missing-attribute failure for "entityId".
    ScriptableElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                      const TiXmlElement* element);

    // Keeps SceneElement::accept: visitors see a scriptable element through visit(SceneElement&).

    const std::string& getGoId() const { return m_goId; }
    const std::string& getParameters() const { return m_parameters; }

private:
    std::string m_goId;
    std::string m_parameters;
};

// A prop; it must name a script ("<id>: missing \"script\"" otherwise).
class PropElement : public ScriptableElement {
public:
    PropElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element);

    void accept(LevelDataVisitor& visitor) override;
};

// A monster; it must name a script ("<id>: missing \"script\"" otherwise).
class MonsterElement : public ScriptableElement {
public:
    MonsterElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element);

    void accept(LevelDataVisitor& visitor) override;
};

} // namespace LevelServer

#endif

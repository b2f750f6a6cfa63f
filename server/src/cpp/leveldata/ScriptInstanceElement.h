// A script that runs in the level: made by the root for every instance of a "script" element and
// for every script group, with the id the root gives it.
#ifndef LEVELSERVER_LEVELDATA_SCRIPTINSTANCEELEMENT_H
#define LEVELSERVER_LEVELDATA_SCRIPTINSTANCEELEMENT_H

#include "leveldata/SceneElement.h"

namespace LevelServer {

class ScriptInstanceElement : public SceneElement {
public:
    // The scene element with a given id; the creator then sets the game-object id and the
    // parameters.
    ScriptInstanceElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                          const TiXmlElement* element, const std::string& id);

    void accept(LevelDataVisitor& visitor) override;

    const std::string& getGoId() const { return m_goId; }
    const std::string& getParameters() const { return m_parameters; }
    void setGoId(const std::string& goId) { m_goId = goId; }
    void setParameters(const std::string& parameters) { m_parameters = parameters; }

private:
    std::string m_goId;
    std::string m_parameters;
};

} // namespace LevelServer

#endif

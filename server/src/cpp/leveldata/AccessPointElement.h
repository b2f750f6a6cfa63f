// A place where players enter or leave the level ("accessPoint"); those whose render type is
// "Entrance" become the level's entrances.
#ifndef LEVELSERVER_LEVELDATA_ACCESSPOINTELEMENT_H
#define LEVELSERVER_LEVELDATA_ACCESSPOINTELEMENT_H

#include "leveldata/SceneElement.h"

namespace LevelServer {

class AccessPointElement : public SceneElement {
public:
    // The scene element, then the text of the required child "renderType"
    // (eng::IllegalArgumentException "accessPoint: missing element: \"renderType\"").
    AccessPointElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                       const TiXmlElement* element);

    void accept(LevelDataVisitor& visitor) override;

    const std::string& getRenderType() const { return m_renderType; }

private:
    std::string m_renderType;
};

} // namespace LevelServer

#endif

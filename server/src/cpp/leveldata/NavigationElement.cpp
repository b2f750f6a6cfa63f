/*
 * Holds the name of a level's navigation model from construction and fetches the model itself when
 * load is called in the first loading walk. A model that is missing or unreadable does not stop
 * the level from loading.
 */
#include "leveldata/NavigationElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelName.h"
#include "scripting/AssetLoader.h"
#include "util/Utils.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Spatial>

#include <GameContract/Asset.h>

namespace LevelServer {

namespace {

eng::Logger navigationElementLogger("com.corvane.server.leveldata.NavigationElement", __FILE__);

} // namespace

NavigationElement::NavigationElement(const TiXmlElement* element) : m_modelName(requireModelName(element)) {}

NavigationElement::~NavigationElement() {}

void NavigationElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

void NavigationElement::load(const eng::Handle<AssetLoader>& loader) {
    const GameContract::AssetId id = makeAssetId(m_modelName, GameContract::MODEL);
    try {
        m_model = loader->loadObject(id);
        // The handle is tested because an empty one would fail on setName; getModel then stays
        // empty, as after a caught failure.
        if (m_model) m_model->setName(m_modelName);
    } catch (const GameContract::AssetNotExistException&) {
        ENG_LOG_DEBUG(navigationElementLogger, "missing asset for model %s: %s", m_modelName, id.name);
    } catch (const eng::IOException&) {
        // Other exception types are not caught and end the walk.
        ENG_LOG_DEBUG(navigationElementLogger, "missing asset for model %s: %s", m_modelName, id.name);
    }
}

} // namespace LevelServer

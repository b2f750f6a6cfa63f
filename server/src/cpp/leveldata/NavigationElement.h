// The level's navigation model ("navigation", its text the model's asset name), from which the
// scene builder makes the level's collision tree.
#ifndef LEVELSERVER_LEVELDATA_NAVIGATIONELEMENT_H
#define LEVELSERVER_LEVELDATA_NAVIGATIONELEMENT_H

#include <eng/Handle>

#include <string>

class TiXmlElement;

namespace eng {
class Spatial;
}

namespace LevelServer {

class AssetLoader;
class LevelDataVisitor;

class NavigationElement : public virtual EngObject {
public:
    // eng::IllegalArgumentException "navigation: no model specified" for an empty text.
    explicit NavigationElement(const TiXmlElement* element);
    ~NavigationElement() override;

    NavigationElement(const NavigationElement&) = delete;
    NavigationElement& operator=(const NavigationElement&) = delete;

    virtual void accept(LevelDataVisitor& visitor);

    // Loads the model (asset type MODEL) and names it after the model name. A missing or
    // unreadable model is logged at Debug and leaves no model.
    void load(const eng::Handle<AssetLoader>& loader);

    const std::string& getModelName() const { return m_modelName; }
    // Empty until loaded, or when the model could not be loaded.
    const eng::Handle<eng::Spatial>& getModel() const { return m_model; }

private:
    std::string m_modelName;
    eng::Handle<eng::Spatial> m_model;
};

} // namespace LevelServer

#endif

// The world of the FX kind tests: definitions loaded as the client loads them (the definition
// world of the model tests, with the sample fonts the build renders behind its font library),
// played in the fake scene kit with a HUD and a fog controller.
//
//     fxkinds::KindWorld world;
//     world.define("fx.test", "cgo/fx/quad", "scaleX = 2, scaleZ = 1");
//     auto quad = world.load<GameClient::QuadCGO>("fx.test");
//     auto fx = quad->build(world.kit.scene, world.kit.mainCharacter);
#ifndef THQ_TESTS_CLIENT_CGO_FX_FXKINDWORLD_H
#define THQ_TESTS_CLIENT_CGO_FX_FXKINDWORLD_H

// The scene's classes with every type their inline members need complete, before the kit.
#include "client/fx/FXFixtures.h"
#include "client/cgo/ModelFixtures.h"

#include "client/FogController.h"
#include "ui/FontLibrary.h"
#include "ui/UIManager.h"

#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/TextTypes>

#include <map>
#include <string>

namespace fxkinds {

// The bitmap fonts the build renders, by name; any other name has no font.
class SampleFonts : public GameClient::FontLibrary {
public:
    SampleFonts() : FontLibrary(WithoutFontList()), folder(new eng::DirectoryResourceLocator(THQ_SAMPLE_FONT_DIR)) {
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, folder);
    }
    ~SampleFonts() override { eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, folder); }
    eng::Handle<eng::BMFont> getFont(const eng::FontStyle& style) override {
        auto found = fonts.find(style.name);
        if (found != fonts.end()) return found->second;
        const eng::Handle<eng::ResourceSource> source = folder->locateResource(style.name + ".fnt");
        eng::Handle<eng::BMFont> font;
        if (source) font = new eng::BMFont(source);
        fonts[style.name] = font;
        return font;
    }
    eng::Handle<eng::ResourceLocator> folder;
    std::map<std::string, eng::Handle<eng::BMFont> > fonts;
};

class KindWorld : public modeltest::DefinitionWorld {
public:
    KindWorld() : fonts(new SampleFonts) {
        GameClient::ResourceServices services = manager->getServices();
        services.fontLibrary = fonts;
        bucket = nullptr;
        manager = new GameClient::ResourceManager(services);
        bucket = manager->createBucket();
        kit.scene->uiManager = new GameClient::UIManager();
        kit.scene->fogController = new GameClient::FogController(kit.level.get());
        kit.level->resourceManager = manager.get();
    }

    // A definition of the test, loaded through the bucket (null when it failed or is no T); each
    // without an id of its own gets a new one, since loaded definitions are cached by id.
    template <class T>
    eng::Handle<T> make(const std::string& script, const std::string& parameters, const std::string& id = std::string()) {
        const std::string name = id.empty() ? "fx.test." + std::to_string(++made) : id;
        define(name, script, parameters);
        return load<T>(name);
    }

    GameClient::UIManager& ui() { return *kit.scene->uiManager; }

    int made = 0;
    eng::Handle<SampleFonts> fonts;
    fxtest::LevelFixture kit;
};

} // namespace fxkinds

#endif

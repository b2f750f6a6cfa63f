// The store switching category over 200 purchases (FEATURED and ALL in turn: each switch sorts
// again and re-pages the items it already has) against setPurchases of the same 200, which builds
// every item anew and pages them. Both run in turn in each iteration on a renderer that only
// counts, so that load on the machine falls on both alike; the counters give each one's time and
// their ratio (the goal is at most 0.3).
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/Notification.h"
#include "panels/StoreMenu.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include "support/RecordingSkin.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Renderer.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <Ice/Properties.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class StoreBenchRenderer : public Gwen::Renderer::Base {
public:
    void LoadTexture(Gwen::Texture* texture) override {
        texture->failed = false;
        texture->width = 512;
        texture->height = 512;
    }
};

class StoreBenchHub : public GameClient::MenuPanel {
public:
    StoreBenchHub(GameClient::MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) {
        skin = menuSkin;
        tutorialManager = new GameClient::TutorialManager(this);
    }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }

private:
    Gwen::Controls::Canvas* canvas;
};

// 200 purchases of the four kinds that show without a client, a fifth of them featured.
GameClient::PurchaseInfoList storeBenchCatalogue() {
    GameClient::PurchaseInfoList list;
    for (int i = 0; i < 200; ++i) {
        GameContract::PurchaseInfoPtr info;
        switch (i % 4) {
        case 0: {
            GameContract::LivesPurchaseInfoPtr lives = new GameContract::LivesPurchaseInfo();
            lives->lives = 1 + i % 7;
            info = lives;
            break;
        }
        case 1: info = new GameContract::ConsumablePurchaseInfo(); break;
        case 2: {
            GameContract::CharacterPurchaseInfoPtr hero = new GameContract::CharacterPurchaseInfo();
            hero->characters = {"character.h" + std::to_string(i) + ".01"};
            info = hero;
            break;
        }
        default: {
            GameContract::RelicPurchaseInfoPtr relic = new GameContract::RelicPurchaseInfo();
            relic->relic = "relic.r" + std::to_string(i);
            info = relic;
        }
        }
        info->id = "purchase." + std::to_string(i);
        info->listed = true;
        info->title = "Item " + std::to_string(i * 7919 % 200);
        info->description = "What item " + std::to_string(i) + " does for the hero";
        info->detail = i % 3 ? std::string() : "For a while";
        info->price = 10 + i;
        info->sortOrder = i % 5;
        info->featured = i % 5 == 0 ? 1 + i % 9 : 0;
        info->iconName = "store.hero";
        list.push_back(info);
    }
    return list;
}

void BM_StoreCategorySwitchAgainstSetPurchases(benchmark::State& state) {
    eng::Handle<eng::ResourceLocator> textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR));
    eng::ResourceLocatorTool::addLocator(0, textures);
    GameClient::UIResources::styles = Ice::createProperties();
    StoreBenchRenderer renderer;
    gwentest::RecordingSkin skin(&renderer);
    if (!TextureAtlas::isSetLoaded(TextureAtlas::Panels))
        TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
    eng::Handle<GameClient::MenuSkin> menuSkin(new GameClient::MenuSkin(&skin));
    Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
    eng::Handle<StoreBenchHub> hub(new StoreBenchHub(menuSkin.get(), canvas));
    GameClient::StoreMenu* store = new GameClient::StoreMenu(hub.get(), nullptr, canvas);
    store->SetBounds(0, 0, 1280, 720);
    GameClient::StoreInventory* inventory = store->getInventory();
    const std::vector<GameClient::StandardButton*>& categories = store->getCategories()->getButtons();
    const GameClient::PurchaseInfoList purchases = storeBenchCatalogue();

    typedef std::chrono::steady_clock Clock;
    std::chrono::duration<double> switchTime(0), setTime(0);
    long shown = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        inventory->setPurchases(purchases);
        setTime += Clock::now() - start;

        // ALL, then FEATURED again: two switches, each sorting anew.
        start = Clock::now();
        categories[1]->OnPress();
        categories[0]->OnPress();
        switchTime += Clock::now() - start;
        shown += static_cast<long>(inventory->getPages().size());
    }
    benchmark::DoNotOptimize(shown);
    const double n = static_cast<double>(state.iterations());
    state.counters["switch_ns"] = switchTime.count() * 1e9 / n / 2;
    state.counters["set_purchases_ns"] = setTime.count() * 1e9 / n;
    state.counters["ratio"] = switchTime.count() / 2 / setTime.count();

    delete canvas;
    hub = nullptr;
    menuSkin = nullptr;
    GameClient::UIResources::styles = nullptr;
    eng::ResourceLocatorTool::removeLocator(0, textures);
}

BENCHMARK(BM_StoreCategorySwitchAgainstSetPurchases)->Unit(benchmark::kMillisecond);

} // namespace

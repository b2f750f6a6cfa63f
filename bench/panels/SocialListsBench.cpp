// The social lists' refreshes: the friends list merging the same 500 friends again against its
// first fill of them, and the JOIN list taking the same 100 running games again against its first
// fill. Both halves run in turn in each iteration (a new list filled, then the same records
// merged into it), so that load on the machine falls on both alike; the counters give each
// half's time and their ratio. The rows are the real controls on the toolkit's canvas, over the
// skin tool's UI atlas and a renderer that only counts.
#include "panels/FriendsList.h"
#include "panels/MenuSkin.h"
#include "panels/OnlineMenu.h"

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

class QuietRenderer : public Gwen::Renderer::Base {
public:
    void LoadTexture(Gwen::Texture* texture) override {
        texture->failed = false;
        texture->width = 512;
        texture->height = 512;
    }
};

// The atlas, styles and a canvas for the rows, for one benchmark's run.
struct SocialScene {
    SocialScene() : textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR)), skin(&renderer) {
        eng::ResourceLocatorTool::addLocator(0, textures);
        GameClient::UIResources::styles = Ice::createProperties();
        if (!TextureAtlas::isSetLoaded(TextureAtlas::Panels))
            TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
        if (!TextureAtlas::isSetLoaded(TextureAtlas::Common))
            TextureAtlas::load(&renderer, TextureAtlas::Common, "ui.atlas.common.compress", "");
        menuSkin = new GameClient::MenuSkin(&skin);
        canvas = new Gwen::Controls::Canvas(&skin);
        canvas->SetSize(1280, 720);
    }
    ~SocialScene() {
        delete canvas;
        menuSkin = nullptr;
        GameClient::UIResources::styles = nullptr;
        eng::ResourceLocatorTool::removeLocator(0, textures);
    }
    // The rows handed to deferred deletion go.
    void endFrame() { canvas->DoThink(); }

    eng::Handle<eng::ResourceLocator> textures;
    QuietRenderer renderer;
    gwentest::RecordingSkin skin;
    eng::Handle<GameClient::MenuSkin> menuSkin;
    Gwen::Controls::Canvas* canvas;
};

typedef std::chrono::steady_clock Clock;

void BM_FriendsMergeOfUnchangedFriendsAgainstFirstFill(benchmark::State& state) {
    SocialScene scene;
    std::vector<GameClient::FriendInfo> friends;
    for (int i = 0; i < 500; ++i) {
        GameClient::FriendInfo info;
        info.accountId = "s:" + std::to_string(1000 + i);
        info.personaName = "Friend " + std::to_string(i);
        info.status = i % 6 == 4 ? 5 : i % 6;
        if (info.status == 2 || info.status == 3) info.level = "field";
        friends.push_back(info);
    }
    std::chrono::duration<double> fillTime(0), mergeTime(0);
    for (auto _ : state) {
        GameClient::FriendsList* list = new GameClient::FriendsList(scene.menuSkin.get(), nullptr, scene.canvas);
        Clock::time_point start = Clock::now();
        list->setFriends(friends);
        fillTime += Clock::now() - start;

        start = Clock::now();
        list->setFriends(friends);
        mergeTime += Clock::now() - start;
        benchmark::DoNotOptimize(list->getFriends().data());
        delete list;
        scene.endFrame();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_us"] = fillTime.count() * 1e6 / n;
    state.counters["merge_us"] = mergeTime.count() * 1e6 / n;
    state.counters["ratio"] = mergeTime.count() / fillTime.count();
}

void BM_JoinListUpdateOfUnchangedGamesAgainstFirstFill(benchmark::State& state) {
    SocialScene scene;
    GameContract::ActiveLevelSeq games;
    for (int i = 0; i < 100; ++i) {
        GameContract::ActiveLevel game;
        game.levelName = i % 2 ? "field" : "t1.p2.q1.1";
        game.hardcore = i % 3 == 0;
        game.lobbyId = "lobby." + std::to_string(i);
        game.elapsedSeconds = 60 + i;
        game.players.push_back(GameContract::PlayerName{"s:" + std::to_string(i), "Player " + std::to_string(i)});
        games.push_back(game);
    }
    std::chrono::duration<double> fillTime(0), updateTime(0);
    for (auto _ : state) {
        GameClient::LevelsList* list = new GameClient::LevelsList(scene.menuSkin.get(), nullptr, nullptr, scene.canvas);
        Clock::time_point start = Clock::now();
        list->updateLevels(games);
        fillTime += Clock::now() - start;

        start = Clock::now();
        list->updateLevels(games);
        updateTime += Clock::now() - start;
        benchmark::DoNotOptimize(list->getItems().data());
        delete list;
        scene.endFrame();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fill_us"] = fillTime.count() * 1e6 / n;
    state.counters["update_us"] = updateTime.count() * 1e6 / n;
    state.counters["ratio"] = updateTime.count() / fillTime.count();
}

BENCHMARK(BM_FriendsMergeOfUnchangedFriendsAgainstFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinListUpdateOfUnchangedGamesAgainstFirstFill)->Unit(benchmark::kMillisecond);

} // namespace

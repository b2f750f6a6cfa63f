// The chat window's lines: turning a message into a line by handing the record to a recycled line
// against building a new line for it, as the window would without its free list.
//
//   BM_RecycledLineAgainstNewLine  a chat window on a canvas of the toolkit's recording renderer and
//                                  skin, its column holding 100 lines; in each iteration, in turn,
//                                  `FeedMessage::setMessage` of a record of about 55 characters (two in turn) on a line of
//                                  the column, and a new `FeedMessage` built in the column for the
//                                  same record (style, scale and text as the window builds it;
//                                  deleted again outside the timing). Adding the line to the
//                                  column's layout is the same for both and is not timed. Counters:
//                                  the median time of each and their ratio (goal: at most 1/3).
#include "client/uires/UIResources.h"
#include "client/uires/VBox.h"
#include "ui/ChatWindow.h"
#include "ui/ChatWindowModel.h"
#include "ui/TextureAtlas.h"

#include "support/RecordingRenderer.h"
#include "support/RecordingSkin.h"

#include <Gwen/Controls/Canvas.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

void BM_RecycledLineAgainstNewLine(benchmark::State& state) {
    eng::Handle<eng::ResourceLocator> textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR));
    eng::ResourceLocatorTool::addLocator(0, textures);
    GameClient::UIResources::styles = Ice::createProperties();
    GameClient::UIResources::styles->setProperty("ChatWindow.ChatScrollPanel.Viewport.ClientArea.FeedMessage.Color",
                                                 "255,255,255,255");
    gwentest::RecordingRenderer renderer;
    renderer.textures["ui.atlas.panels.nocompress.0.png"] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
    renderer.textures["error.dds"] = Gwen::Point(64, 64);
    gwentest::RecordingSkin skin(&renderer);
    if (!TextureAtlas::isSetLoaded(TextureAtlas::Panels))
        TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
    Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
    const GameClient::ChatWindowModelPtr model(new GameClient::ChatWindowModel(nullptr));
    GameClient::ChatWindow* chat = new GameClient::ChatWindow(canvas, nullptr, model);
    for (int i = 0; i < 100; ++i) model->addMessage(GameClient::MessageType::White, "line");
    while (!chat->getPending().empty()) chat->update(0.0f);
    GameClient::VBox* column = chat->getScrollPanel()->getClientArea();
    GameClient::FeedMessage* recycled = chat->getVisibleLines().back();
    // Two records in turn, so that the recycled line's text changes every time.
    const GameClient::ChatMessagePtr records[2] = {
        new GameClient::ChatMessage(GameClient::MessageType::White,
                                    "Knight: the wolves are coming from the east gate, hold it!"),
        new GameClient::ChatMessage(GameClient::MessageType::Grey, "Squire: the gate holds, the wolves turn west now.")};
    int next = 0;

    std::vector<double> recycledSeconds, newSeconds;
    bool recycledFirst = true;
    for (auto _ : state) {
        const GameClient::ChatMessagePtr& record = records[next];
        next = 1 - next;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == recycledFirst) {
                const Clock::time_point start = Clock::now();
                recycled->setMessage(record);
                recycledSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            } else {
                const Clock::time_point start = Clock::now();
                GameClient::FeedMessage* line = new GameClient::FeedMessage(column, record);
                newSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                benchmark::DoNotOptimize(line);
                delete line;
            }
        }
        recycledFirst = !recycledFirst;
    }
    const double reused = median(recycledSeconds);
    const double built = median(newSeconds);
    state.counters["recycled_us"] = reused * 1e6;
    state.counters["new_us"] = built * 1e6;
    state.counters["ratio"] = reused / built;
    chat->detach();
    delete canvas;
    eng::ResourceLocatorTool::removeLocator(0, textures);
    GameClient::UIResources::styles = nullptr;
}
BENCHMARK(BM_RecycledLineAgainstNewLine)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();

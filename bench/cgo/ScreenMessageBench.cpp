// Drawing screen messages against drawing the engine's texts they are made of.
//
//   BM_ScreenMessagesAgainstTexts  100 damage numbers of the sample "fx.damageNumber.01" ("1" to
//                                  "100"), built and deployed in the FX kind tests' world (GL calls
//                                  recorded instead of made), drawn in one frame, against 100
//                                  engine eng::BMText of the same texts, font, size and places
//                                  drawn the same way, in turn, so that load on the machine falls
//                                  on both alike. Counters: the median time of each frame and their
//                                  ratio (goal: at most 1.3). The screen message's own cost is its
//                                  placement at its anchor's screen point every draw.
#include "cgo/fx/ScreenMessageCGO.h"
#include "fx/FormattedMessageFXContext.h"
#include "fx/SpatialFXController.h"

#include "client/cgo/fx/FXKindWorld.h"

#include <eng/BMText>
#include <eng/Camera>
#include <eng/Renderer>

#include "BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

void BM_ScreenMessagesAgainstTexts(benchmark::State& state) {
    fxkinds::KindWorld world;
    eng::Handle<GameClient::ScreenMessageCGO> numbers = world.load<GameClient::ScreenMessageCGO>("fx.damageNumber.01");
    if (!numbers || !numbers->font) {
        state.SkipWithError("the sample damage number or its font did not load");
        return;
    }
    eng::Camera::setCurrentCamera(world.kit.camera);
    std::vector<eng::Handle<GameClient::FXController> > messages;
    std::vector<eng::BMText*> messageTexts;
    std::vector<eng::Handle<eng::BMText> > texts;
    for (int i = 1; i <= 100; ++i) {
        const glm::vec3 at(static_cast<float>(i % 10) - 5.0f, 0.0f, static_cast<float>(i / 10) - 5.0f);
        eng::Handle<GameClient::BeingNode> wolf = world.kit.addMonster("monster." + std::to_string(i), at);
        eng::Handle<GameClient::FXController> fx = numbers->build(
            world.kit.scene, wolf, GameClient::AttachmentType(), new GameClient::FormattedMessageFXContext(i, 0));
        fx->deploy();
        messages.push_back(fx);
        eng::BMText* shown = dynamic_cast<eng::BMText*>(
            eng::dynamicHandleCast<GameClient::SpatialFXController>(fx)->getNode()->getSpatial().get());
        messageTexts.push_back(shown);
        eng::Handle<eng::BMText> text(new eng::BMText("text", std::to_string(i), numbers->font, eng::BMText::BottomCenter,
                                                      eng::BMText::Left, false));
        text->autoScale = eng::BMText::Fixed;
        text->autoFade = eng::BMText::NoFade;
        text->autoRotate = false;
        text->setTextSize(static_cast<float>(numbers->fontSize));
        shown->faceCamera(*world.kit.camera);
        text->setTranslation(shown->getWorldTranslation());
        text->updateGeometricState(0.0f, true);
        texts.push_back(text);
    }
    world.kit.step(0.016f);
    eng::Renderer renderer;
    std::vector<double> messageSeconds, textSeconds;
    bool messagesFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == messagesFirst) {
                for (eng::BMText* text : messageTexts) text->draw(renderer);
                messageSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            } else {
                for (const eng::Handle<eng::BMText>& text : texts) text->draw(renderer);
                textSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        world.gl.clearCalls();
        messagesFirst = !messagesFirst;
    }
    const double messageFrame = median(messageSeconds);
    const double textFrame = median(textSeconds);
    state.counters["screenMessages_us"] = messageFrame * 1e6;
    state.counters["texts_us"] = textFrame * 1e6;
    state.counters["ratio"] = messageFrame / textFrame;
    eng::Camera::setCurrentCamera(eng::Handle<eng::Camera>());
}
BENCHMARK(BM_ScreenMessagesAgainstTexts)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

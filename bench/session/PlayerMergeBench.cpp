// The session's merge of a client's player document (initialize's offline merge) at growing
// document sizes. Every iteration merges 60,000 unlocks in all: one document of 60,000, or 60
// documents of 1,000, each into a fresh record, so that the times per iteration compare the cost
// per entry directly. A merge in linear time gives the same time at every size; the quadratic
// merge of the past, a search of the record per entry, grew sixty-fold from 1,000 to 60,000.
//
// The catalogue holds 60,000 relics, so that every unlock of a document is known and appended:
// the slowest path, through the catalogue's look-up, the record's set and the stored list.
#include "session/Metadata.h"
#include "session/PlayerBounds.h"
#include "session/PlayerMerge.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const int ENTRIES_PER_ITERATION = 60000;

std::string relicId(int i) { return "relic.r" + std::to_string(i); }

const SessionServer::GameMetadata& catalogue() {
    static const eng::Handle<SessionServer::GameMetadata> metadata = [] {
        eng::Handle<SessionServer::GameMetadata> m(new SessionServer::GameMetadata());
        for (int i = 0; i < ENTRIES_PER_ITERATION; ++i)
            m->addRelic(relicId(i));
        return m;
    }();
    return *metadata;
}

// The client's documents of one size, each naming its own `size` relics.
std::vector<std::string> documents(int size) {
    std::vector<std::string> texts;
    for (int first = 0; first < ENTRIES_PER_ITERATION; first += size) {
        const Database::PlayerHandle player = Database::Player::create();
        Database::StringList unlocks;
        for (int i = first; i < first + size; ++i)
            unlocks.push_back(relicId(i));
        player->setUnlocks(unlocks);
        texts.push_back(player->toJSON());
    }
    return texts;
}

void BM_PlayerMerge(benchmark::State& state) {
    const std::vector<std::string> texts = documents(static_cast<int>(state.range(0)));
    const SessionServer::GameMetadata& game = catalogue();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            const Database::PlayerHandle mine = Database::Player::create();
            mine->setUserId("s:1");
            mine->setUnlocks({"relic.r0", "relic.r1"});
            SessionServer::RecordBounds bounds(game);
            const bool merged = SessionServer::mergePlayerDocument(*mine, text, true, bounds);
            benchmark::DoNotOptimize(merged);
        }
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES_PER_ITERATION);
}

BENCHMARK(BM_PlayerMerge)->Arg(1000)->Arg(4000)->Arg(15000)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

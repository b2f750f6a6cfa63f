// Makes the seed inputs of the level_file fuzz target at build time. The first byte selects the
// decoder (even: a level description for the level reader, odd: a dependency list); the rest is
// the input. Level descriptions: the sample level as the build ships it and the reader tests'
// fixtures. Dependency lists: written as the dependency tool writes them, with a few kinds, an
// empty list and one whose last kind is out of range.
//
//   thq_level_fuzz_seeds level-files <sample level> <out>
#include "client/client/LevelFixtures.h"

#include <GameContract/Asset.h>

#include <Ice/Ice.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool writeSeed(const std::string& out, const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes) {
    std::ofstream file((out + "/" + name).c_str(), std::ios::binary);
    file.put(static_cast<char>(selector));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<uint8_t> dependencyList(const Ice::CommunicatorPtr& communicator, const GameContract::AssetIdSeq& assets,
                                    int lastKind) {
    Ice::OutputStream out(communicator, Ice::Encoding_1_1);
    out.write(assets);
    std::vector<Ice::Byte> bytes;
    out.finished(bytes);
    // The last record's kind is its last byte: overwritten to show a kind out of range.
    if (lastKind >= 0 && !bytes.empty()) bytes.back() = static_cast<Ice::Byte>(lastKind);
    return bytes;
}

GameContract::AssetId asset(const char* name, GameContract::AssetType type) {
    GameContract::AssetId id;
    id.name = name;
    id.type = type;
    return id;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "level-files") {
        std::fprintf(stderr, "usage: thq_level_fuzz_seeds level-files <sample level> <out>\n");
        return 2;
    }
    const std::string out = argv[3];
    bool ok = true;
    std::ifstream sample(argv[2], std::ios::binary);
    const std::vector<uint8_t> sampleBytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    ok = !sampleBytes.empty() && writeSeed(out, "level-sample", 0, sampleBytes) && ok;
    int fixture = 0;
    for (const char* text : levelfixture::ALL) {
        const std::string bytes(text);
        ok = writeSeed(out, "level-fixture-" + std::to_string(fixture++), 0,
                       std::vector<uint8_t>(bytes.begin(), bytes.end())) && ok;
    }

    Ice::CommunicatorHolder ice(Ice::initialize());
    const GameContract::AssetIdSeq assets = {asset("monster.wolf", GameContract::CGO),
                                             asset("level.floor.01.png", GameContract::TEXTURE),
                                             asset("t1.p2.q2.01.zombilly.intro.01.dds", GameContract::TEXTURE),
                                             asset("model.field.ground", GameContract::MODEL)};
    ok = writeSeed(out, "dependencies", 1, dependencyList(ice.communicator(), assets, -1)) && ok;
    ok = writeSeed(out, "dependencies-empty", 1, dependencyList(ice.communicator(), GameContract::AssetIdSeq(), -1)) && ok;
    ok = writeSeed(out, "dependencies-kind-28", 1, dependencyList(ice.communicator(), assets, 28)) && ok;
    return ok ? 0 : 1;
}

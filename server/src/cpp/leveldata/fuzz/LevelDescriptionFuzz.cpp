// Level descriptions (the XML of a SERVER_LEVEL asset) read into their element tree.
// parseLevelDescription documents LevelBuildException only; anything else, and any memory fault,
// is a finding.
#include "leveldata/LevelData.h"
#include "leveldata/RootElement.h"

#include "FuzzSupport.h"

#include <eng/Logger>
#include <eng/Node>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Unknown tags are logged at Warn for every input.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        eng::Handle<LevelServer::RootElement> root = LevelServer::parseLevelDescription("lvl", data, size);
        root->getNode()->updateGeometricState(0.0f, true);
    } catch (const LevelServer::LevelBuildException&) {
    }
    return 0;
}

// The client's level files over bytes they were never meant to hold: the first byte selects the
// decoder, even for a level description (LevelData, which builds the grid's builders and then
// takes them down), odd for a level's dependency list (the asset manager's reader). Besides
// memory faults, a finding is an exception other than the reader's BuilderFailure or Ice's own.
#include "FuzzSupport.h"

#include "client/AssetManager.h"
#include "client/LevelData.h"
#include "scene/builder/BuilderFailure.h"

#include <eng/ResourceSource>

#include <Ice/Exception.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader logs what it passes over.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool dependencies = (data[0] & 1) != 0;
    try {
        if (!dependencies) {
            const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
            const eng::Handle<eng::ResourceSource> source(new eng::StringResourceSource(text.c_str()));
            GameClient::LevelData level(false, nullptr, source, "HIGH");
        } else {
            const std::vector<Ice::Byte> bytes(data + 1, data + size);
            GameClient::AssetManager::readDependencies(fuzzsupport::communicator(), bytes);
        }
    } catch (const GameClient::BuilderFailure&) {
    } catch (const IceUtil::Exception&) {
    } catch (const std::exception& ex) {
        fuzzsupport::fail(std::string("unexpected exception: ") + ex.what());
    } catch (...) {
        fuzzsupport::fail("unexpected exception of unknown type");
    }
    return 0;
}

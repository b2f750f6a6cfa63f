// Asset containers as files, archives and the level server deliver them: the header, the gzip
// payload, its Ice decoding and the engine objects built from it. The reader documents
// eng::Exception and Ice exceptions for bad input; anything else, and any memory fault, is a finding.
#include "FuzzSupport.h"

#include <eng/Exception>
#include <eng/IO>

#include <IceUtil/Exception.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::initAssetReader(fuzzsupport::communicator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        eng::readAsset(eng::decompressAsset(data, size));
    } catch (const eng::Exception&) {
    } catch (const IceUtil::Exception&) {
    }
    return 0;
}

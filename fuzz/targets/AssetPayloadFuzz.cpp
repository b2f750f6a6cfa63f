// Inflated asset payloads (one Ice encapsulation of the asset model) and the engine objects built
// from them: past the container's checksum, so the fuzzer reaches the decoder directly.
#include "FuzzSupport.h"

#include <eng/Exception>
#include <eng/IO>

#include <IceUtil/Exception.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::initAssetReader(fuzzsupport::communicator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Handle<eng::Buffer<unsigned char> > payload(new eng::Buffer<unsigned char>(data, data + size));
    try {
        eng::readAsset(payload);
    } catch (const eng::Exception&) {
    } catch (const IceUtil::Exception&) {
    }
    return 0;
}

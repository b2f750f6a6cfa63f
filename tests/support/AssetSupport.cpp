/*
 * Turns bytes into decoded objects for tests. Payload bytes are copied into a buffer for
 * readAsset, container bytes are decompressed first, and roundTrip encodes an object and sends it
 * down the same path. An AssetReaderScope should be alive meanwhile.
 */
#include "support/AssetSupport.h"

#include <eng/IO>
#include <eng/IOWriter>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>

#include <gtest/gtest.h>

namespace testsupport {

AssetReaderScope::AssetReaderScope() : m_communicator(Ice::initialize()) { eng::initAssetReader(m_communicator); }

AssetReaderScope::~AssetReaderScope() {
    // The reader was set up on this communicator, so it is shut down before the communicator goes.
    eng::shutdownAssetReader();
    m_communicator->destroy();
}

eng::Handle<eng::Buffer<unsigned char> > byteBuffer(const Bytes& bytes) {
    return eng::Handle<eng::Buffer<unsigned char> >(
        new eng::Buffer<unsigned char>(bytes.data(), bytes.data() + bytes.size()));
}

eng::Handle<EngObject> readPayload(const Bytes& payload) { return eng::readAsset(byteBuffer(payload)); }

eng::Handle<EngObject> readContainer(const Bytes& container) {
    return eng::readAsset(eng::decompressAsset(container.data(), container.size()));
}

Ice::ObjectPtr unwrap(const eng::Handle<EngObject>& asset) {
    eng::IOWrapper* wrapper = dynamic_cast<eng::IOWrapper*>(asset.get());
    // EXPECT_TRUE does not end the test, so callers still have to cope with null.
    EXPECT_TRUE(wrapper != nullptr) << "not an IOWrapper";
    return wrapper ? wrapper->object() : Ice::ObjectPtr();
}

Ice::ObjectPtr roundTrip(const Ice::ObjectPtr& root) { return unwrap(readPayload(eng::encodeAsset(root))); }

} // namespace testsupport

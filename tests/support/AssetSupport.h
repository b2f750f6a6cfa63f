// Test helpers for assets: an asset reader bound to a fresh Ice communicator for the lifetime of one
// object, and short ways from payload or container bytes to decoded objects.
#ifndef THQ_TEST_SUPPORT_ASSETSUPPORT_H
#define THQ_TEST_SUPPORT_ASSETSUPPORT_H

#include <eng/Buffer>
#include <eng/IOWrapper>

#include <Ice/CommunicatorF.h>
#include <Ice/Object.h>

#include <string>
#include <vector>

namespace testsupport {

typedef std::vector<unsigned char> Bytes;

// initAssetReader on a new communicator; shutdownAssetReader and destroy on the way out.
class AssetReaderScope {
public:
    AssetReaderScope();
    ~AssetReaderScope();
    AssetReaderScope(const AssetReaderScope&) = delete;
    AssetReaderScope& operator=(const AssetReaderScope&) = delete;

    const Ice::CommunicatorPtr& communicator() const { return m_communicator; }

private:
    Ice::CommunicatorPtr m_communicator;
};

eng::Handle<eng::Buffer<unsigned char> > byteBuffer(const Bytes& bytes);

// The bytes as a string, as archives and writers take them.
inline std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// eng::readAsset of a payload, and of a container (decompressAsset first).
eng::Handle<EngObject> readPayload(const Bytes& payload);
eng::Handle<EngObject> readContainer(const Bytes& container);

// The object an IOWrapper holds; fails the test (and returns null) for anything else.
Ice::ObjectPtr unwrap(const eng::Handle<EngObject>& asset);

// Encodes the root and decodes it again with the asset reader, returning the wrapped root (for
// classes without an engine counterpart) or null.
Ice::ObjectPtr roundTrip(const Ice::ObjectPtr& root);

} // namespace testsupport

#endif

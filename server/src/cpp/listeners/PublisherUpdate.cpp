/*
 * Finds an update's size by writing it alone into a throwaway batch and subtracting the four-byte
 * count: 24 bytes encoded give 20.
 */
#include "listeners/PublisherUpdate.h"

#include <Ice/LocalException.h>

namespace LevelServer {

PublisherUpdate::~PublisherUpdate() {}

std::size_t PublisherUpdate::encodedSize(const Ice::CommunicatorPtr& communicator) const {
    if (!m_measured) {
        try {
            GameContract::StateUpdateBatchWriter writer(communicator);
            write(writer);
            Ice::ByteSeq bytes;
            writer.finish(bytes);
            m_encodedSize = bytes.size() - sizeof(Ice::Int); // less the batch's count
        } catch (const Ice::LocalException&) {
            m_encodedSize = 0;
        }
        // Set after a failure too, so the encoding is not tried again.
        m_measured = true;
    }
    return m_encodedSize;
}

} // namespace LevelServer

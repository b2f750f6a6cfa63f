#include <GameContract/StateUpdateBatch.h>

#include <eng/Logger>

#include <Ice/LocalException.h>

static eng::Logger logger("com.corvane.contract.StateUpdateBatch", __FILE__);

namespace GameContract {

StateUpdateBatchWriter::StateUpdateBatchWriter(const Ice::CommunicatorPtr& communicator)
    : m_communicator(communicator), m_count(0) {
    start();
}

void StateUpdateBatchWriter::start() {
    m_out.reset(new Ice::OutputStream(m_communicator, Ice::Encoding_1_1));
    m_out->write(Ice::Int(0)); // the count, patched by finish
    m_count = 0;
}

void StateUpdateBatchWriter::finish(Ice::ByteSeq& bytes) {
    m_out->writePendingValues();
    m_out->rewrite(m_count, 0);
    m_out->finished(bytes);
    start();
}

StateUpdateBatchReader::StateUpdateBatchReader(const Ice::CommunicatorPtr& communicator,
                                               const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes)
    : m_in(communicator, Ice::Encoding_1_1, bytes), m_count(0), m_read(0) {
    m_in.read(m_count);
    if (m_count < 0 || static_cast<std::size_t>(m_count) > static_cast<std::size_t>(m_in.b.end() - m_in.i))
        throw Ice::MarshalException(__FILE__, __LINE__,
                                    "state update count " + std::to_string(m_count) + " does not fit the batch");
}

bool StateUpdateBatchReader::next(StateActionCode& code) {
    if (m_read == m_count) {
        try {
            m_in.readPendingValues();
        } catch (const std::length_error&) {
            throwShortSlice();
        }
        return false;
    }
    m_in.read(code); // range-checked by the generated enumerator reader
    ++m_read;
    return true;
}

void StateUpdateBatchReader::throwShortSlice() {
    throw Ice::MarshalException(__FILE__, __LINE__, "class slice too short for its optional members");
}

} // namespace GameContract

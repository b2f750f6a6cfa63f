/*
 * Packs state updates into one Ice byte buffer behind a count and reads them back, with an arena
 * that takes its memory in growing blocks. The writer reserves the count first and fills it in
 * when the batch is finished. The reader checks the count, then gives one action code per call to
 * next and reads the pending class instances after the last update.
 */
#include <GameContract/StateUpdateBatch.h>

#include <eng/Logger>

#include <Ice/LocalException.h>

#include <algorithm>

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

// The pending values have to be in the stream before its bytes are taken. The count is a fixed
// four bytes, so it can be overwritten at offset 0 without moving what follows. The new start
// leaves the writer ready for another batch.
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
    // An update takes at least one byte for its code, so a count of 5 with 3 bytes left cannot be
    // right and is refused before anything is read.
    if (m_count < 0 || static_cast<std::size_t>(m_count) > static_cast<std::size_t>(m_in.b.end() - m_in.i))
        throw Ice::MarshalException(__FILE__, __LINE__,
                                    "state update count " + std::to_string(m_count) + " does not fit the batch");
}

bool StateUpdateBatchReader::next(StateActionCode& code) {
    // Callers have to go on until next returns false, since the class instances are read in that
    // last call.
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

namespace detail {

// Releases the raw blocks, newest first, and runs no destructors for what was placed in them.
StateUpdateArena::~StateUpdateArena() {
    while (m_blocks) {
        Block* previous = m_blocks->previous;
        ::operator delete(m_blocks);
        m_blocks = previous;
    }
}

void StateUpdateArena::grow(std::size_t size) {
    // The block's link takes the first aligned slot; what follows is the entries'.
    const std::size_t wanted = size + kAlignment;
    const std::size_t bytes = std::max(m_nextBlock, wanted);
    Block* block = static_cast<Block*>(::operator new(bytes));
    block->previous = m_blocks;
    m_blocks = block;
    m_at = reinterpret_cast<unsigned char*>(block) + kAlignment;
    m_end = reinterpret_cast<unsigned char*>(block) + bytes;
    // The size doubles up to 1 MiB: after a block of 600 KiB the next is 1 MiB, not 1200 KiB. A
    // larger request still gets a block that fits it.
    m_nextBlock = std::min<std::size_t>(bytes * 2, 1 << 20);
}

} // namespace detail

void StateUpdateBatchReader::throwShortSlice() {
    throw Ice::MarshalException(__FILE__, __LINE__, "class slice too short for its optional members");
}

} // namespace GameContract

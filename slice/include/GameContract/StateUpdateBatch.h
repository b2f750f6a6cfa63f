// Framing of one `LevelObserver::u` batch, shared by the level server's publisher and the
// client's observer. Always Ice encoding 1.1, whatever the observer proxy's encoding, with
// no encapsulation header:
//
//   int count                      4 bytes, little-endian
//   count times:
//     code                         StateActionCode as an Ice enumerator (one byte for 0..53)
//     structure                    the code's structure (StateActions.h), none for 5, 34, 42
//
// Class instances (effects, action results) are written inline where they are referenced,
// so nothing follows the last entry; a reader ignores any bytes that do.
#ifndef GAMECONTRACT_STATEUPDATEBATCH_H
#define GAMECONTRACT_STATEUPDATEBATCH_H

#include <GameContract/StateActions.h>

#include <Ice/InputStream.h>
#include <Ice/OutputStream.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace GameContract {

class StateUpdateBatchWriter {
public:
    explicit StateUpdateBatchWriter(const Ice::CommunicatorPtr& communicator);

    // Appends one update. When it cannot be written (an enumerator out of range) the batch
    // is left as it was and the marshalling exception passes on.
    template <class T>
    void add(const T& action) {
        const std::size_t start = m_out->b.size();
        try {
            writeStateAction(*m_out, action);
        } catch (...) {
            m_out->b.resize(start);
            throw;
        }
        ++m_count;
    }

    Ice::Int count() const { return m_count; }
    bool empty() const { return m_count == 0; }

    // Hands the finished batch over and starts an empty one. Instances are numbered per
    // batch, so a batch never refers back into an earlier one.
    void finish(Ice::ByteSeq& bytes);

private:
    StateUpdateBatchWriter(const StateUpdateBatchWriter&);
    StateUpdateBatchWriter& operator=(const StateUpdateBatchWriter&);
    void start();

    Ice::CommunicatorPtr m_communicator;
    std::unique_ptr<Ice::OutputStream> m_out;
    Ice::Int m_count;
};

// Reads a batch in place; the bytes must outlive the reader. Class instances are made by
// the factories of `communicator`.
class StateUpdateBatchReader {
public:
    // Reads the count. A negative count, or one the remaining bytes cannot hold (every entry
    // takes at least its code byte), throws Ice::MarshalException before anything is
    // allocated; missing bytes throw Ice::UnmarshalOutOfBoundsException.
    StateUpdateBatchReader(const Ice::CommunicatorPtr& communicator,
                           const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes);

    Ice::Int count() const { return m_count; }

    // Reads the next entry's code; false once all entries are read. A code above the
    // largest throws Ice::MarshalException ("enumerator out of range").
    bool next(StateActionCode& code);

    // The structure of the entry whose code `next` just gave.
    template <class T>
    void read(T& action) {
        m_in.read(action);
    }

    // Bytes consumed so far.
    std::size_t position() { return static_cast<std::size_t>(m_in.i - m_in.b.begin()); }

    Ice::InputStream& stream() { return m_in; }

private:
    StateUpdateBatchReader(const StateUpdateBatchReader&);
    StateUpdateBatchReader& operator=(const StateUpdateBatchReader&);

    Ice::InputStream m_in;
    Ice::Int m_count;
    Ice::Int m_read;
};

// Decodes a whole batch in order: visitor(code, structure) for each entry with a structure,
// and visitor(code) for one without, when the visitor takes that call. A malformed batch
// throws from the entry at fault; the entries before it have been visited, so a visitor
// that must apply all or nothing collects first and applies after this returns.
template <class Visitor>
void readStateUpdateBatch(const Ice::CommunicatorPtr& communicator,
                          const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes, Visitor&& visitor) {
    StateUpdateBatchReader reader(communicator, bytes);
    StateActionCode code;
    while (reader.next(code)) {
        const bool known = visitStateAction(code, [&](auto tag) {
            typename decltype(tag)::type action;
            reader.read(action);
            visitor(code, static_cast<const typename decltype(tag)::type&>(action));
        });
        if constexpr (std::is_invocable<Visitor, StateActionCode>::value) {
            if (!known)
                visitor(code);
        } else {
            (void)known;
        }
    }
}

} // namespace GameContract

#endif

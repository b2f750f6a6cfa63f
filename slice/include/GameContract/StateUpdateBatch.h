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
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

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

    // The structure of the entry whose code `next` just gave. Ice fills a class reference in
    // only when the instance it names has been read, which may be in a later entry of a crafted
    // batch, so `action` must stay where it is until `next` has returned false (that call reads
    // the pending instances); readStateUpdateBatch keeps every entry alive that long.
    template <class T>
    void read(T& action) {
        try {
            m_in.read(action);
        } catch (const std::length_error&) {
            throwShortSlice();
        }
    }

    // Bytes consumed so far.
    std::size_t position() { return static_cast<std::size_t>(m_in.i - m_in.b.begin()); }

    Ice::InputStream& stream() { return m_in; }

private:
    StateUpdateBatchReader(const StateUpdateBatchReader&);
    StateUpdateBatchReader& operator=(const StateUpdateBatchReader&);
    // Ice 3.7.8 fails with std::length_error on a skipped class slice too short for the end
    // marker of its optional members; this throws Ice::MarshalException instead.
    [[noreturn]] static void throwShortSlice();

    Ice::InputStream m_in;
    Ice::Int m_count;
    Ice::Int m_read;
};

namespace detail {

// One decoded entry, kept at a fixed address until the whole batch is read.
template <class Visitor>
struct StateUpdateEntry {
    explicit StateUpdateEntry(StateActionCode c) : code(c) {}
    virtual ~StateUpdateEntry() {}
    virtual void deliver(Visitor& visitor) const = 0;
    const StateActionCode code;
};

template <class Visitor, class T>
struct StateUpdateEntryOf : StateUpdateEntry<Visitor> {
    explicit StateUpdateEntryOf(StateActionCode c) : StateUpdateEntry<Visitor>(c) {}
    void deliver(Visitor& visitor) const override { visitor(this->code, action); }
    T action;
};

template <class Visitor>
struct StateUpdateCodeEntry : StateUpdateEntry<Visitor> {
    explicit StateUpdateCodeEntry(StateActionCode c) : StateUpdateEntry<Visitor>(c) {}
    void deliver(Visitor& visitor) const override { visitor(this->code); }
};

} // namespace detail

// Decodes a whole batch, then calls visitor(code, structure) for each entry with a structure,
// and visitor(code) for one without when the visitor takes that call, in batch order.
//
// Every entry is decoded into a value of its own that lives until all are read and the pending
// class instances are resolved; only then is the visitor called. A reference may thus name an
// instance that a later entry carries (the writer never does this, but a crafted batch can)
// without Ice writing through a destroyed entry. A malformed batch throws before any entry is
// visited, so a visitor sees all of a batch or none of it.
template <class Visitor>
void readStateUpdateBatch(const Ice::CommunicatorPtr& communicator,
                          const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes, Visitor&& visitor) {
    typedef typename std::remove_reference<Visitor>::type V;
    typedef std::unique_ptr<detail::StateUpdateEntry<V> > Entry;
    std::vector<Entry> entries; // declared first: outlives the reader and its pending references
    StateUpdateBatchReader reader(communicator, bytes);
    entries.reserve(static_cast<std::size_t>(reader.count())); // bounded by the batch's bytes
    StateActionCode code;
    while (reader.next(code)) {
        const bool known = visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            // Kept before it is read, so that it outlives the reader whatever the reading throws.
            detail::StateUpdateEntryOf<V, T>* entry = new detail::StateUpdateEntryOf<V, T>(code);
            entries.push_back(Entry(entry));
            reader.read(entry->action);
        });
        if constexpr (std::is_invocable<V&, StateActionCode>::value) {
            if (!known)
                entries.push_back(Entry(new detail::StateUpdateCodeEntry<V>(code)));
        } else {
            (void)known;
        }
    }
    for (const Entry& entry : entries)
        entry->deliver(visitor);
}

} // namespace GameContract

#endif

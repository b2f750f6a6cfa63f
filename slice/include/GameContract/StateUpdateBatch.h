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
#include <new>
#include <stdexcept>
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

    // The structure of the entry whose code `next` just gave. Ice fills a class reference in
    // only when the instance it names has been read, which may be in a later entry of a crafted
    // batch, so `action` must stay where it is until `next` has returned false (that call reads
    // the pending instances); readStateUpdateBatch keeps every entry in place that long.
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

// Storage for the entries of one batch: the first few kilobytes inside the object itself (a
// batch of a busy tick fits there), then blocks of doubling size. What is placed never moves and
// lives until the arena goes, which is what a pending class reference needs; nothing is freed
// piecemeal.
class StateUpdateArena {
public:
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    StateUpdateArena() : m_at(m_inline), m_end(m_inline + sizeof m_inline), m_blocks(nullptr), m_nextBlock(8192) {}
    ~StateUpdateArena();

    // Uninitialised room for `size` bytes, aligned to kAlignment.
    void* allocate(std::size_t size) {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (static_cast<std::size_t>(m_end - m_at) < size) grow(size);
        void* at = m_at;
        m_at += size;
        return at;
    }

private:
    StateUpdateArena(const StateUpdateArena&);
    StateUpdateArena& operator=(const StateUpdateArena&);
    void grow(std::size_t size);

    struct Block {
        Block* previous;
    };
    alignas(kAlignment) unsigned char m_inline[4096];
    unsigned char* m_at;
    unsigned char* m_end;
    Block* m_blocks;
    std::size_t m_nextBlock;
};

// One decoded entry, kept at a fixed address until the whole batch is read.
template <class Visitor>
struct StateUpdateEntry {
    explicit StateUpdateEntry(StateActionCode c) : code(c), next(nullptr) {}
    virtual ~StateUpdateEntry() {}
    virtual void deliver(Visitor& visitor) const = 0;
    const StateActionCode code;
    StateUpdateEntry* next;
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

// The entries of one batch in batch order, built in place in an arena of their own; all are
// destroyed together, in order, when the list goes.
template <class Visitor>
class StateUpdateEntries {
public:
    typedef StateUpdateEntry<Visitor> Entry;

    StateUpdateEntries() : m_first(nullptr), m_last(&m_first) {}
    ~StateUpdateEntries() {
        for (Entry* entry = m_first; entry;) {
            Entry* next = entry->next;
            entry->~Entry();
            entry = next;
        }
    }

    // A new entry of type E (a StateUpdateEntry), appended before anything is read into it so
    // that it is destroyed whatever the reading throws.
    template <class E>
    E* add(StateActionCode code) {
        static_assert(alignof(E) <= StateUpdateArena::kAlignment, "an entry the arena cannot align");
        E* entry = new (m_arena.allocate(sizeof(E))) E(code);
        *m_last = entry;
        m_last = &entry->next;
        return entry;
    }

    void deliver(Visitor& visitor) const {
        for (const Entry* entry = m_first; entry; entry = entry->next)
            entry->deliver(visitor);
    }

private:
    StateUpdateEntries(const StateUpdateEntries&);
    StateUpdateEntries& operator=(const StateUpdateEntries&);

    StateUpdateArena m_arena; // declared first: outlives the entries' destructors
    Entry* m_first;
    Entry** m_last;
};

} // namespace detail

// Decodes a whole batch, then calls visitor(code, structure) for each entry with a structure,
// and visitor(code) for one without when the visitor takes that call, in batch order.
//
// Every entry is decoded into a value of its own that lives until all are read and the pending
// class instances are resolved; only then is the visitor called. A reference may thus name an
// instance that a later entry carries (the writer never does this, but a crafted batch can)
// without Ice writing through a destroyed entry. A malformed batch throws before any entry is
// visited, so a visitor sees all of a batch or none of it. The entries share one arena per batch
// rather than a heap block each: a batch of a busy tick costs no allocation beyond what its
// strings and class instances need.
template <class Visitor>
void readStateUpdateBatch(const Ice::CommunicatorPtr& communicator,
                          const std::pair<const Ice::Byte*, const Ice::Byte*>& bytes, Visitor&& visitor) {
    typedef typename std::remove_reference<Visitor>::type V;
    detail::StateUpdateEntries<V> entries; // declared first: outlives the reader and its pending references
    StateUpdateBatchReader reader(communicator, bytes);
    StateActionCode code;
    while (reader.next(code)) {
        const bool known = visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            reader.read(entries.template add<detail::StateUpdateEntryOf<V, T> >(code)->action);
        });
        if constexpr (std::is_invocable<V&, StateActionCode>::value) {
            if (!known)
                entries.template add<detail::StateUpdateCodeEntry<V> >(code);
        } else {
            (void)known;
        }
    }
    entries.deliver(visitor);
}

} // namespace GameContract

#endif

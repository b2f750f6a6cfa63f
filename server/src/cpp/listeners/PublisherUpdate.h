// One state update ready for delivery to the players of a level: an action code and the
// state-action structure of that code, shared by every observer that has it queued.
//
// The code of an update always comes from the contract's one code-to-structure table
// (GameContract/StateActions.h): makePublisherUpdate takes it from the structure's type, and
// nothing sets a code by hand. The codes without a structure (5, 34 and 42) therefore cannot be
// made, and the batch writer has no way to write them.
//
// An update is built once, when the change happens, and encoded separately into each
// observer's batch when the topic flushes (GameContract/StateUpdateBatch.h lays the batch out).
#ifndef LEVELSERVER_LISTENERS_PUBLISHERUPDATE_H
#define LEVELSERVER_LISTENERS_PUBLISHERUPDATE_H

#include <GameContract/StateUpdateBatch.h>

#include <eng/Handle>

#include <Ice/Communicator.h>

#include <cstddef>

namespace LevelServer {

class PublisherUpdate : public virtual EngObject {
public:
    explicit PublisherUpdate(GameContract::StateActionCode code) : m_code(code) {}
    ~PublisherUpdate() override;

    PublisherUpdate(const PublisherUpdate&) = delete;
    PublisherUpdate& operator=(const PublisherUpdate&) = delete;

    GameContract::StateActionCode getCode() const { return m_code; }

    // Appends the update (code, then structure) to the batch. An enumerator out of range
    // raises Ice::MarshalException and leaves the batch as it was.
    virtual void write(GameContract::StateUpdateBatchWriter& writer) const = 0;

    // The bytes the update takes in a batch, measured once by encoding it alone. Instances
    // that several updates of one batch share are counted in each. An update that cannot be
    // encoded measures 0: its failure shows when it is delivered.
    std::size_t encodedSize(const Ice::CommunicatorPtr& communicator) const;

private:
    const GameContract::StateActionCode m_code;
    mutable std::size_t m_encodedSize = 0;
    mutable bool m_measured = false;
};

template <class T>
class PublisherUpdateImpl : public PublisherUpdate {
public:
    explicit PublisherUpdateImpl(const T& payload)
        : PublisherUpdate(GameContract::StateActionCodeOf<T>::value), m_payload(payload) {}

    void write(GameContract::StateUpdateBatchWriter& writer) const override { writer.add(m_payload); }

    const T& getPayload() const { return m_payload; }

private:
    const T m_payload;
};

// The update of one state-action structure, its code taken from the contract's table.
template <class T>
eng::Handle<PublisherUpdate> makePublisherUpdate(const T& payload) {
    return eng::Handle<PublisherUpdate>(new PublisherUpdateImpl<T>(payload));
}

} // namespace LevelServer

#endif

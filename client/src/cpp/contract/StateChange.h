// One decoded state update of a `LevelObserver::u` batch: the contract's structure of its kind,
// exactly as read, in a small shared record that hands itself to the level observer's handler of
// that kind. Decoding and applying are separate steps, so a handler may keep the record (a task
// that runs later) after its batch is done. Main thread only.
#ifndef GAMECLIENT_CONTRACT_STATECHANGE_H
#define GAMECLIENT_CONTRACT_STATECHANGE_H

#include <eng/Handle>

#include <GameContract/StateActions.h>

namespace GameClient {

class LevelObserverImpl;

class AbstractStateChange : public virtual EngObject {
public:
    // Applies the record through the implementation's handler of its kind; the handler's
    // exceptions pass through.
    virtual void execute(LevelObserverImpl& impl) = 0;
};
typedef eng::Handle<AbstractStateChange> AbstractStateChangePtr;

template <class T>
class StateChange : public AbstractStateChange {
public:
    StateChange() {}
    // The initial state's camera pans are applied as records of their own.
    explicit StateChange(const T& value) : action(value) {}

    // Defined with LevelObserverImpl (contract/LevelObserverImpl.h).
    void execute(LevelObserverImpl& impl) override;

    T action;
};

// The kind's name as the statistics print it; "<UNKNOWN>" for a code the table has no name for
// (52 and 53 among them).
const char* stateActionName(int code);

} // namespace GameClient

#endif

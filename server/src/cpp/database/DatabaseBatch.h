// Writes the changed player records of the level server from a periodic task,
// away from the threads that change them.
//
// Every 5 seconds the task writes the records removed (while dirty) since its
// last run, and, when more than 60 seconds have passed since its last full pass,
// every dirty record still in the batch. A record is cleared only by a write
// that succeeded: a failed write is logged by the connection, leaves the record
// dirty and is tried again at the next run. The callback of a remove is
// confirmed once all of that remove's dirty records are on disk.
//
// Lock order: the batch's mutex, then a record's. Callbacks run after the
// batch's mutex is released, so they may call add or remove.
#ifndef SERVER_DATABASE_DATABASEBATCH_H
#define SERVER_DATABASE_DATABASEBATCH_H

#include "database/Object.h"

#include <eng/Clock>
#include <eng/Handle>

#include <IceUtil/Handle.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

#include <set>
#include <vector>

namespace Database {

class Connection;

class ConfirmRemoveCallback : public virtual EngObject {
public:
    virtual void confirm() = 0;
};

// Calls a member function without arguments of an object that it keeps alive
// through the object's own (IceUtil::Shared) count.
template <class T, class C>
class ConfirmRemoveCallbackImpl : public ConfirmRemoveCallback {
public:
    typedef void (C::*Method)();

    ConfirmRemoveCallbackImpl(T* object, Method method) : m_object(object), m_method(method) {}
    void confirm() override { (m_object.get()->*m_method)(); }

private:
    IceUtil::Handle<T> m_object;
    Method m_method;
};

class DatabaseBatch : public virtual EngObject {
public:
    static const IceUtil::Time TASK_PERIOD;        // 5 s
    static const IceUtil::Time FULL_PASS_INTERVAL; // 60 s

    // Schedules the task on `timer` every 5 s (first run 5 s from now). With a
    // null timer nothing is scheduled and the owner calls update itself. The
    // 60 s rule reads `clock`.
    DatabaseBatch(const eng::Handle<Connection>& connection, const IceUtil::TimerPtr& timer,
                  const eng::Handle<eng::Clock>& clock = eng::monotonicClock());
    // Cancels the task if close was not called, so it never runs on a dead batch.
    ~DatabaseBatch();

    // Puts the record into the batch (once per object); it is not written now.
    void add(const eng::Handle<Object>& record);

    // Takes the records out of the batch. True when none of them had unwritten
    // changes; false when some did: they are written at the next run, and the
    // callback (which may be null) is confirmed once they are all on disk.
    // Records that are not in the batch are skipped.
    bool remove(const std::vector<eng::Handle<Object>>& records, const eng::Handle<ConfirmRemoveCallback>& callback);

    // One run of the periodic task; does nothing once the batch is closed.
    void update();

    // Stops the task and writes every dirty record of the batch once more (their
    // dirty flags stay set); then the batch is empty. Queued callbacks are not
    // confirmed.
    void close();

private:
    DatabaseBatch(const DatabaseBatch&) = delete;
    DatabaseBatch& operator=(const DatabaseBatch&) = delete;

    struct Waiting {
        eng::Handle<ConfirmRemoveCallback> callback;
        std::vector<eng::Handle<Object>> records; // confirmed when none is pending any more
    };

    bool writeRecord(const eng::Handle<Object>& record); // caller holds the mutex
    bool isPending(const eng::Handle<Object>& record) const;
    void cancelTask();

    eng::Handle<Connection> m_connection;
    IceUtil::TimerPtr m_timer;
    IceUtil::TimerTaskPtr m_task;
    eng::Handle<eng::Clock> m_clock;

    IceUtil::Mutex m_mutex;
    std::set<eng::Handle<Object>> m_records; // ordered by object address
    std::vector<eng::Handle<Object>> m_pending;
    IceUtil::Time m_lastFullPass;
    bool m_retryFullPass; // a write of the last full pass failed
    bool m_closed;
    std::vector<Waiting> m_callbacks;
};

} // namespace Database

#endif

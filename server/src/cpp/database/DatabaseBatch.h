// Writes the changed player records of the level server from a periodic task,
// away from the threads that change them.
//
// Every 5 seconds the task has the connection retry the writes that failed
// before, then writes the records removed (while dirty) since its last run, and,
// when more than 60 seconds have passed since its last full pass, every dirty
// record still in the batch. A record is cleared only by a write that succeeded:
// a failed write is logged by the connection, leaves the record dirty, and the
// connection keeps it and tries it again at every run (see Connection.h). A
// level's copy of a player that is older than the copy the session wrote since
// (it took the level's copy back, then changed it) is passed over by the
// connection, here as at close, where the removed records go after the others.
//
// The callback of a remove is confirmed at the run that wrote that remove's dirty
// records, whether their writes succeeded or not. What waits for it (the move of
// an ended level's players to the next lobby) needs the record's last state to
// have been handed over, not the disk: the next lobby takes each player's record
// from the session, in memory, and a record that could not be written stays with
// the connection's retries. A full disk must not hold the players in the results.
//
// Until it is closed, the batch is a source of waiting copies of its connection
// (Connection.h): a read of a player's file reads the batch's dirty copy of that
// player (removed and waiting for the next run, or still held by its level) when
// it is the newest, not the older record on disk. A batch's dirty records are
// waiting writes as much as the connection's kept ones.
//
// Lock order: the connection's list of sources, then the batch's mutex, then the
// connection's write lock, then a record's. Callbacks run after the batch's mutex
// is released, so they may call add or remove.
#ifndef SERVER_DATABASE_DATABASEBATCH_H
#define SERVER_DATABASE_DATABASEBATCH_H

#include "database/Connection.h"
#include "database/Object.h"

#include <eng/Clock>
#include <eng/Handle>

#include <IceUtil/Handle.h>
#include <IceUtil/Mutex.h>
#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

#include <set>
#include <string>
#include <vector>

namespace Database {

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

class DatabaseBatch : public virtual EngObject, public WaitingCopies {
public:
    static const IceUtil::Time TASK_PERIOD;        // 5 s
    static const IceUtil::Time FULL_PASS_INTERVAL; // 60 s

    // Schedules the task on `timer` every 5 s (first run 5 s from now). With a
    // null timer nothing is scheduled and the owner calls update itself. The
    // 60 s rule reads `clock`. Registers with the connection as a source of
    // waiting copies.
    DatabaseBatch(const eng::Handle<Connection>& connection, const IceUtil::TimerPtr& timer,
                  const eng::Handle<eng::Clock>& clock = eng::monotonicClock());
    // Cancels the task if close was not called, so it never runs on a dead batch,
    // and leaves the connection's sources.
    ~DatabaseBatch();

    // Puts the record into the batch (once per object); it is not written now.
    void add(const eng::Handle<Object>& record);

    // Takes the records out of the batch. True when none of them had unwritten
    // changes; false when some did: they are written at the next run, and the
    // callback (which may be null) is confirmed after those writes, failed or not.
    // Records that are not in the batch are skipped.
    bool remove(const std::vector<eng::Handle<Object>>& records, const eng::Handle<ConfirmRemoveCallback>& callback);

    // One run of the periodic task; does nothing once the batch is closed.
    void update();

    // Stops the task and writes every dirty record of the batch once more (their
    // dirty flags stay set), and has the connection retry its failed writes a last
    // time; what is still not on disk then is lost, which an Error line says.
    // Then the batch is empty and leaves the connection's sources. Queued
    // callbacks are not confirmed.
    void close();

    // WaitingCopies: of the batch's dirty records (removed or not) whose file is
    // `fileName`, the one changed last.
    eng::Handle<Object> waitingCopy(const std::string& fileName) override;

private:
    DatabaseBatch(const DatabaseBatch&) = delete;
    DatabaseBatch& operator=(const DatabaseBatch&) = delete;

    bool writeRecord(const eng::Handle<Object>& record); // caller holds the mutex
    void cancelTask();

    eng::Handle<Connection> m_connection;
    IceUtil::TimerPtr m_timer;
    IceUtil::TimerTaskPtr m_task;
    eng::Handle<eng::Clock> m_clock;

    IceUtil::Mutex m_mutex;
    std::set<eng::Handle<Object>> m_records; // ordered by object address
    std::vector<eng::Handle<Object>> m_pending;
    IceUtil::Time m_lastFullPass;
    bool m_closed;
    std::vector<eng::Handle<ConfirmRemoveCallback>> m_callbacks; // in the order they were queued
};

} // namespace Database

#endif

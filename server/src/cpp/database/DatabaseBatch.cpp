#include "database/DatabaseBatch.h"

#include "database/Connection.h"

#include <eng/Exception>
#include <eng/Logger>

#include <exception>

namespace Database {

namespace {

eng::Logger databaseBatchLogger("com.corvane.server.database.DatabaseBatch", __FILE__);

// Refers to its batch without holding it; the batch cancels the task before it goes.
class UpdateTask : public IceUtil::TimerTask {
public:
    explicit UpdateTask(DatabaseBatch* batch) : m_batch(batch) {}

    void runTimerTask() override {
        try {
            m_batch->update();
        } catch (const std::exception& e) {
            ENG_LOG_ERROR(databaseBatchLogger, "update failed: %s", e.what());
        }
    }

private:
    DatabaseBatch* m_batch;
};

} // namespace

const IceUtil::Time DatabaseBatch::TASK_PERIOD = IceUtil::Time::seconds(5);
const IceUtil::Time DatabaseBatch::FULL_PASS_INTERVAL = IceUtil::Time::seconds(60);

DatabaseBatch::DatabaseBatch(const eng::Handle<Connection>& connection, const IceUtil::TimerPtr& timer,
                             const eng::Handle<eng::Clock>& clock)
    : m_connection(connection), m_timer(timer), m_clock(clock), m_lastFullPass(clock->now()),
      m_closed(false) {
    // First: a null connection fails here, before anything refers to the batch.
    m_connection->addWaitingCopies(this);
    if (m_timer) {
        m_task = new UpdateTask(this);
        try {
            m_timer->scheduleRepeated(m_task, TASK_PERIOD);
        } catch (...) {
            m_connection->removeWaitingCopies(this);
            throw;
        }
    }
}

DatabaseBatch::~DatabaseBatch() {
    cancelTask();
    // Waits for a read that is asking the batch; the batch's mutex is not held.
    m_connection->removeWaitingCopies(this);
}

void DatabaseBatch::cancelTask() {
    if (m_task && m_timer) m_timer->cancel(m_task);
    m_task = 0;
}

void DatabaseBatch::add(const eng::Handle<Object>& record) {
    // An empty handle is refused here (NullHandleException) rather than failing every later pass.
    const Object& object = *record;
    IceUtil::Mutex::Lock lock(m_mutex);
    ENG_LOG_DEBUG(databaseBatchLogger, "add: id=`%s'", object.getId());
    m_records.insert(record);
}

bool DatabaseBatch::remove(const std::vector<eng::Handle<Object>>& records,
                           const eng::Handle<ConfirmRemoveCallback>& callback) {
    IceUtil::Mutex::Lock lock(m_mutex);
    bool unwritten = false;
    for (const eng::Handle<Object>& record : records) {
        std::set<eng::Handle<Object>>::iterator it = m_records.find(record);
        if (it == m_records.end()) continue;
        ENG_LOG_DEBUG(databaseBatchLogger, "remove: id=`%s'", record->getId());
        if (record->isDirty()) {
            m_pending.push_back(record);
            unwritten = true;
        }
        m_records.erase(it);
    }
    if (!unwritten) return true;
    if (callback) m_callbacks.push_back(callback);
    return false;
}

bool DatabaseBatch::writeRecord(const eng::Handle<Object>& record) {
    ENG_LOG_DEBUG(databaseBatchLogger, "write: id=`%s'", record->getId());
    // Cleared before the write, so a change made meanwhile leaves the record
    // dirty for the next pass; set again when the write failed.
    record->setDirty(false);
    if (m_connection->write(record)) return true;
    record->setDirty(true);
    return false;
}

void DatabaseBatch::update() {
    IceUtil::Time now = m_clock->now();
    std::vector<eng::Handle<ConfirmRemoveCallback>> confirmed;
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        if (m_closed) return;
        // First what failed before: a record written below then replaces an older copy.
        m_connection->retryUnsaved();
        bool fullPass = now - m_lastFullPass > FULL_PASS_INTERVAL;
        if (m_pending.empty() && !fullPass) return;
        if (fullPass) m_lastFullPass = now;

        // A removed record whose write fails is the connection's to retry from now on.
        for (const eng::Handle<Object>& record : m_pending) writeRecord(record);
        m_pending.clear();

        if (fullPass) {
            for (const eng::Handle<Object>& record : m_records)
                if (record->isDirty()) writeRecord(record);
        }
        confirmed.swap(m_callbacks);
    }
    for (const eng::Handle<ConfirmRemoveCallback>& callback : confirmed) {
        try {
            callback->confirm();
        } catch (const std::exception& e) {
            ENG_LOG_ERROR(databaseBatchLogger, "confirm failed: %s", e.what());
        }
    }
}

void DatabaseBatch::close() {
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        cancelTask();
        m_closed = true;
        for (const eng::Handle<Object>& record : m_records)
            if (record->isDirty()) m_connection->write(record);
        m_records.clear();
        for (const eng::Handle<Object>& record : m_pending)
            if (record->isDirty()) m_connection->write(record);
        m_pending.clear();
        const size_t unsaved = m_connection->retryUnsaved();
        if (unsaved != 0)
            ENG_LOG_ERROR(databaseBatchLogger,
                          "%d records could not be saved before the server stopped; their changes are lost", unsaved);
    }
    // Only now: until every record was given to the connection, a read had to find it here.
    // Outside the mutex, which a read asking the batch may be waiting for.
    m_connection->removeWaitingCopies(this);
}

eng::Handle<Object> DatabaseBatch::waitingCopy(const std::string& fileName) {
    IceUtil::Mutex::Lock lock(m_mutex);
    eng::Handle<Object> newest;
    uint64_t newestRevision = 0;
    // Removed records first, then the others, as a run writes them: of copies without revisions,
    // the one written last is taken.
    const auto consider = [&](const eng::Handle<Object>& record) {
        if (!record->isDirty()) return;
        std::string name;
        try {
            name = record->getFileName();
        } catch (const eng::Exception&) {
            return; // names no file: nothing is read in its place
        }
        if (name != fileName) return;
        const uint64_t revision = record->getRevision();
        if (!newest || revision >= newestRevision) {
            newest = record;
            newestRevision = revision;
        }
    };
    for (const eng::Handle<Object>& record : m_pending) consider(record);
    for (const eng::Handle<Object>& record : m_records) consider(record);
    return newest;
}

} // namespace Database

// The interface of every stored record of the player database: a JSON document
// kept in one record file, written by the connection and, for players, by the
// batch. Records are shared through eng::Handle; the batch tells records apart by
// object, not by id.
#ifndef SERVER_DATABASE_OBJECT_H
#define SERVER_DATABASE_OBJECT_H

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace Database {

class Object : public virtual EngObject {
public:
    // A value kept beside the document and never stored; nothing reads it.
    virtual int64_t getStamp() const = 0;
    virtual void setStamp(int64_t stamp) = 0;
    // The document's "id" as it was when the record was built.
    virtual std::string getId() const = 0;
    // The document as styled JSON text (indentation 3, right margin 74).
    virtual std::string toJSON() const = 0;
    // The record file's name: a kind letter and the lower-cased user id without
    // its ':'. Throws eng::IllegalArgumentException when the user id does not
    // have the form s:<1 to 20 digits>, so no file is ever named after another.
    virtual std::string getFileName() const = 0;
    // True while the record has changes that are not on disk yet.
    virtual bool isDirty() const = 0;
    virtual void setDirty(bool dirty) = 0;
    // How new the record's content is: a number of one sequence shared by every record of the
    // process, taken when the record is built and at each change. Two copies of one file (the
    // session's player and the one a level built from its text) hold the newer content where this
    // is greater, whichever of them reaches the connection last. 0 for a record that keeps no such
    // number: of those, the last one given for a file is the newest.
    virtual uint64_t getRevision() const = 0;
};

// The next number of the sequence that getRevision reads; never 0.
uint64_t nextRevision();

typedef eng::Handle<Object> ObjectHandle;

} // namespace Database

#endif

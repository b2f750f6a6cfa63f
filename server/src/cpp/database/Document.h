// Reading and writing record documents as text; shared by the record classes.
#ifndef SERVER_DATABASE_DOCUMENT_H
#define SERVER_DATABASE_DOCUMENT_H

#include <json/value.h>

#include <string>

namespace Database {

// What is written here reads back as the same document, and what is read here
// is written back as it was read:
// - comments are allowed and dropped, never written;
// - bytes of a text or a member name that are not well-formed UTF-8, and a zero
//   byte in a member name, are read and written as U+FFFD (the writer could not
//   write them back faithfully); two member names that become one keep the
//   first one's value.

// Parses `text` with the JSON library's default reader into `document`. False,
// with `document` untouched, when the text does not parse, nests too deeply, or
// its root is not an object.
bool parseDocument(const std::string& text, Json::Value& document);

// The members of the object that `text` begins with, each parsed on its own as parseDocument
// parses, from the first up to the first that does not read whole: of a document cut short or
// damaged part way, what came before the damage. A member counts once its value is followed by ','
// or the object's closing '}', so a value cut short (a number missing its last digits, say) is
// never taken. A name given twice keeps its last value, as the reader keeps it. Anything between
// members other than blanks (a comment, say) ends the reading. An object, empty when not even the
// opening '{' reads; never throws for any text.
Json::Value readMembersBeforeDamage(const std::string& text);

// The document as the styled writer writes it: indentation 3, right margin 74.
std::string styledText(const Json::Value& document);

// Members that the document of every kind of record has (a persisted format).
namespace RecordMembers {
const char* const ID = "id";
const char* const TYPE = "type";
const char* const CREATE_TIME = "createTime";
const char* const USER_ID = "userId";
} // namespace RecordMembers

} // namespace Database

#endif

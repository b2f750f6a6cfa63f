// Reading and writing record documents as text; shared by the record classes.
#ifndef SERVER_DATABASE_DOCUMENT_H
#define SERVER_DATABASE_DOCUMENT_H

#include <json/value.h>

#include <string>

namespace Database {

// Parses `text` with the JSON library's default reader into `document`.
// Comments are allowed and dropped, so no document read here ever writes one.
// False, with `document` untouched, when the text does not parse, nests too
// deeply, or its root is not an object.
bool parseDocument(const std::string& text, Json::Value& document);

// The document as the styled writer writes it: indentation 3, right margin 74.
std::string styledText(const Json::Value& document);

} // namespace Database

#endif

#include "database/Document.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>

namespace Database {

bool parseDocument(const std::string& text, Json::Value& document) {
    Json::Value parsed;
    try {
        Json::Reader reader;
        // Comments are read past but not kept: the styled writer would put them back in forms the
        // reader refuses (a line comment run into the value after it), so a record carrying them
        // could be written but never read again. The reader refuses nesting beyond its stack limit
        // by throwing.
        if (!reader.parse(text, parsed, false)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!parsed.isObject()) return false;
    document.swap(parsed);
    return true;
}

std::string styledText(const Json::Value& document) {
    Json::StyledWriter writer;
    return writer.write(document);
}

} // namespace Database

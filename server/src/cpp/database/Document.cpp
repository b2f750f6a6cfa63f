#include "database/Document.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>

namespace Database {

bool parseDocument(const std::string& text, Json::Value& document) {
    Json::Value parsed;
    try {
        Json::Reader reader;
        // The reader refuses nesting beyond its stack limit by throwing.
        if (!reader.parse(text, parsed)) return false;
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

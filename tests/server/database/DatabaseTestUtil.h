// Small helpers shared by the player database tests.
#ifndef THQ_TESTS_SERVER_DATABASE_TESTUTIL_H
#define THQ_TESTS_SERVER_DATABASE_TESTUTIL_H

#include <json/reader.h>
#include <json/value.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dbtest {

inline Json::Value json(const std::string& text) {
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text, value)) throw std::runtime_error("test JSON does not parse: " + text);
    return value;
}

inline std::vector<std::string> memberNames(const Json::Value& object) {
    return object.getMemberNames(); // sorted by the library
}

} // namespace dbtest

#endif

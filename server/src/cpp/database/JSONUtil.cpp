/*
 * Converts lists, string-keyed maps and times to and from JSON values, reads and sets single
 * document members, and scrambles record bytes with a repeating key. The map functions share two
 * templates, one per direction, and differ only in the conversion they pass for the value.
 * Decoders take null as empty, and they log a wrong container type and return an empty result. The
 * scrambling functions all end in one XOR loop, so the same key must be used in both directions.
 */
#include "database/JSONUtil.h"

#include <eng/Exception>
#include <eng/Logger>

namespace Database {

namespace {

eng::Logger jsonUtilLogger("com.corvane.server.database.JSONUtil", __FILE__);

// The map decoders' messages bypass the threshold: a malformed stored map is worth
// seeing whatever the logging configuration says.
void logOutput(int line, const std::string& message) {
    // The line comes from the caller, since __LINE__ written here would give this line for every
    // message.
    jsonUtilLogger.log(eng::LEVEL_OUTPUT, jsonUtilLogger.sourcePath(), line, message);
}

// Reads the array form that encodeMap writes. A malformed element is logged and skipped without
// losing its neighbours: [{"a":1},5,{"b":2}] gives a and b, with one "not object" message. A
// conversion that throws is not caught here, so it ends the whole decode.
template <class Value, class Convert>
std::map<std::string, Value> decodeMap(const Json::Value& value, const char* name, Convert convert) {
    std::map<std::string, Value> result;
    // Null passes without a message: its size is 0, so the loop below does not run and the map
    // stays empty.
    if (!value.isNull() && !value.isArray()) {
        logOutput(__LINE__, std::string(name) + ": not array");
        return result;
    }
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        const Json::Value& element = value[i];
        if (!element.isNull() && !element.isObject()) {
            logOutput(__LINE__, std::string(name) + ": not object");
            continue;
        }
        // A null element has no members and is reported like an empty object.
        if (element.size() != 1) {
            logOutput(__LINE__, std::string(name) + ": members.size() != 1");
            continue;
        }
        Json::Value::const_iterator member = element.begin();
        std::string key = member.name();
        Value converted = convert(*member);
        result.insert(std::make_pair(key, converted)); // a repeated key keeps its first entry
    }
    return result;
}

// Writes one single-member object per entry, in the map's key order: a=1 and b=2 become
// [{"a":1},{"b":2}]. decodeMap refuses elements of any other size, so the two must change
// together. An empty map gives an empty array, not null.
template <class Map, class Encode>
Json::Value encodeMap(const Map& map, Encode encode) {
    Json::Value array(Json::arrayValue);
    for (typename Map::const_iterator it = map.begin(); it != map.end(); ++it) {
        Json::Value element(Json::objectValue);
        element[it->first] = encode(it->second);
        array.append(element);
    }
    return array;
}

// Stored in whole milliseconds, so anything finer is lost: 1.234567 s is written as 1234 and reads
// back as 1.234 s.
Json::Value timeValue(const IceUtil::Time& t) {
    return Json::Value(static_cast<Json::Int64>(t.toMilliSeconds()));
}

} // namespace

Json::Value encodeVectorString(const StringList& list) {
    Json::Value array(Json::arrayValue);
    for (size_t i = 0; i < list.size(); ++i)
        array.append(Json::Value(list[i]));
    return array;
}

StringList decodeVectorString(const Json::Value& value) {
    StringList result;
    if (!value.isNull() && !value.isArray()) {
        ENG_LOG_WARN(jsonUtilLogger, "decodeVectorString: not array");
        return result;
    }
    // In array order, without a look-up per index (an array is a tree of its indexes).
    result.reserve(value.size());
    for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it)
        result.push_back(it->asString());
    return result;
}

Json::Value encodeMapStringVectorString(const StringListMap& map) {
    return encodeMap(map, [](const StringList& v) { return encodeVectorString(v); });
}

// An entry whose value is not an array keeps its key with an empty list, because
// decodeVectorString warns and returns one.
StringListMap decodeMapStringVectorString(const Json::Value& value) {
    return decodeMap<StringList>(value, "decodeMapStringVectorString",
                                 [](const Json::Value& v) { return decodeVectorString(v); });
}

Json::Value encodeMapStringString(const StringMap& map) {
    return encodeMap(map, [](const std::string& v) { return Json::Value(v); });
}

StringMap decodeMapStringString(const Json::Value& value) {
    return decodeMap<std::string>(value, "decodeMapStringString", [](const Json::Value& v) { return v.asString(); });
}

Json::Value encodeMapStringInt(const IntMap& map) {
    return encodeMap(map, [](int32_t v) { return Json::Value(static_cast<Json::Int>(v)); });
}

IntMap decodeMapStringInt(const Json::Value& value) {
    return decodeMap<int32_t>(value, "decodeMapStringInt",
                              [](const Json::Value& v) { return static_cast<int32_t>(v.asInt()); });
}

Json::Value encodeMapStringTime(const TimeMap& map) {
    return encodeMap(map, [](const IceUtil::Time& v) { return timeValue(v); });
}

TimeMap decodeMapStringTime(const Json::Value& value) {
    return decodeMap<IceUtil::Time>(value, "decodeMapStringTime", [](const Json::Value& v) {
        return IceUtil::Time::milliSeconds(static_cast<IceUtil::Int64>(v.asInt64()));
    });
}

// Like the other setters, replaces a member that already exists. A null document becomes an object
// on the first set.
void setMemberString(Json::Value& document, const std::string& key, const std::string& value) {
    document[key] = Json::Value(value);
}

void setMemberBool(Json::Value& document, const std::string& key, bool value) {
    document[key] = Json::Value(value);
}

void setMemberInt(Json::Value& document, const std::string& key, int32_t value) {
    document[key] = Json::Value(static_cast<Json::Int>(value));
}

void setMemberTime(Json::Value& document, const std::string& key, const IceUtil::Time& value) {
    document[key] = timeValue(value);
}

namespace {
// Looks a member up without inserting it, and gives null for a document that is not an object. The
// pointer refers into the document, so it holds only while that document lives and the member is
// not removed.
const Json::Value* findMember(const Json::Value& document, const std::string& key) {
    return document.isObject() ? document.find(key.data(), key.data() + key.size()) : nullptr;
}
} // namespace

// Returns a copy. An absent member and one stored as null look the same to the caller.
Json::Value getMember(const Json::Value& document, const std::string& key) {
    const Json::Value* member = findMember(document, key);
    return member ? *member : Json::Value();
}

std::string getMemberString(const Json::Value& document, const std::string& key) {
    const Json::Value* member = findMember(document, key);
    return member ? member->asString() : std::string();
}

const std::string& defaultScrambleKey() {
    // Chosen once; every record file ever written depends on it. Built on first
    // use, so static initialisers elsewhere may ask for it.
    static const std::string builtInKey =
        "rKmuMt5U8MlIKgDQYtbY880vknrMi2Z0l9xUgxxCud6SbeTvHVOwmpiFFts8HohVgje5Nh"
        "Zo3mOAI1QxNgkYYHPSRYSkpDrmhSdlY1iMJXxIpXSpfZNGJpppOWIIhtPcwLnlcmcOV40O";
    return builtInKey;
}

// The ranges are spelled out so that the locale has no say in what counts as a letter.
bool isValidScrambleKey(const std::string& key) {
    if (key.size() != SCRAMBLE_KEY_LENGTH) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

// XOR is its own inverse, so one function both scrambles and restores: 'a' (0x61) under key
// character 'B' (0x42) gives 0x23, and 0x23 under 'B' gives 0x61 again. The key starts over at
// byte 140. The key is checked before the output is resized, so a refused key leaves the output as
// it was.
std::size_t scrambleBytes(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, const std::string& key) {
    if (!isValidScrambleKey(key))
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "the record key must be 140 ASCII letters and digits");
    output.resize(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        output[i] = static_cast<uint8_t>(input[i] ^ static_cast<uint8_t>(key[i % SCRAMBLE_KEY_LENGTH]));
    return output.size();
}

void scrambleText(const std::string& text, std::vector<uint8_t>& output, const std::string& key) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    scrambleBytes(bytes, output, key);
}

// A different but valid key raises no error here; it just yields other bytes.
std::string unscrambleText(const std::vector<uint8_t>& bytes, const std::string& key) {
    std::vector<uint8_t> plain;
    scrambleBytes(bytes, plain, key);
    return std::string(plain.begin(), plain.end());
}

} // namespace Database

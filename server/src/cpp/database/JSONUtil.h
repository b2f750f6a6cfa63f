// Conversions between the JSON shapes of stored records and the lists and maps
// the records hand out, single-member setters and getters, and the scrambler
// that turns a record's text into the bytes of its file.
//
// Stored shapes (a persisted format):
//   string list               ["a", "b"]
//   map text -> X             [{"k1": X}, {"k2": X}], one single-member object
//                             per entry, in ascending byte order of the key
//   time value                integer milliseconds (sub-millisecond parts dropped)
//
// Decoders never change their argument. A list or map of the wrong kind reads as
// empty (with a message), a malformed map element is skipped (with a message), a
// repeated key keeps its first entry, and a value that the JSON library cannot
// convert raises the library's exception (Json::Exception, a std::exception).
//
// Stateless; callable from any thread, as long as no other thread changes the
// value being read.
#ifndef SERVER_DATABASE_JSONUTIL_H
#define SERVER_DATABASE_JSONUTIL_H

#include <IceUtil/Time.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Database {

typedef std::vector<std::string> StringList;
typedef std::map<std::string, StringList> StringListMap;
typedef std::map<std::string, std::string> StringMap;
typedef std::map<std::string, int32_t> IntMap;
typedef std::map<std::string, IceUtil::Time> TimeMap;

Json::Value encodeVectorString(const StringList& list);
StringList decodeVectorString(const Json::Value& value);

Json::Value encodeMapStringVectorString(const StringListMap& map);
StringListMap decodeMapStringVectorString(const Json::Value& value);
Json::Value encodeMapStringString(const StringMap& map);
StringMap decodeMapStringString(const Json::Value& value);
Json::Value encodeMapStringInt(const IntMap& map);
IntMap decodeMapStringInt(const Json::Value& value);
Json::Value encodeMapStringTime(const TimeMap& map);
TimeMap decodeMapStringTime(const Json::Value& value);

// Create the member when absent, replace it (of whatever kind) when present.
void setMemberString(Json::Value& document, const std::string& key, const std::string& value);
void setMemberBool(Json::Value& document, const std::string& key, bool value);
void setMemberInt(Json::Value& document, const std::string& key, int32_t value);
void setMemberTime(Json::Value& document, const std::string& key, const IceUtil::Time& value);

// A copy of the member; null when absent. Never creates the member.
Json::Value getMember(const Json::Value& document, const std::string& key);
// The member converted to text; empty when absent.
std::string getMemberString(const Json::Value& document, const std::string& key);

// The record files' scramble key: exactly 140 ASCII letters and digits. Every
// stored file depends on it, so the built-in key never changes; a server may set
// another through its settings (see ConnectionManager). Never log it.
const std::size_t SCRAMBLE_KEY_LENGTH = 140;
const std::string& defaultScrambleKey();
bool isValidScrambleKey(const std::string& key);

// output[i] = input[i] XOR key[i mod 140]; no header or check value, so the output
// has the input's length and scrambling twice restores the input. Returns the
// length. Throws eng::IllegalArgumentException (naming no key) for an invalid key.
std::size_t scrambleBytes(const std::vector<uint8_t>& input, std::vector<uint8_t>& output,
                          const std::string& key = defaultScrambleKey());
void scrambleText(const std::string& text, std::vector<uint8_t>& output,
                  const std::string& key = defaultScrambleKey());
std::string unscrambleText(const std::vector<uint8_t>& bytes, const std::string& key = defaultScrambleKey());

} // namespace Database

#endif

/*
 * Checks how lists and string-keyed maps become JSON and come back, how members of a JSON object
 * are set and read, and how a repeating key scrambles bytes. Expected documents are parsed from
 * literal text and compared as values, so their spacing doesn't matter. Where messages matter, a
 * test sets a log threshold and captures the lines, because the map decoders and the list decoder
 * report bad input at different levels. Encoders are mostly checked together with their decoders,
 * so a change to one side of a format shows up here.
 */
#include "database/JSONUtil.h"

#include "DatabaseTestUtil.h"
#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <functional>

using namespace Database;
using dbtest::json;
using testsupport::CaptureAppender;
using testsupport::ScopedLogLevel;

namespace {

// Threshold tests of the list decoder use this logger: WARN lets its message through, ERROR drops
// it.
const char* const LOGGER = "com.corvane.server.database.JSONUtil";

// The comparison includes the JSON type, so an encoder that returned null or {} for an empty map
// would fail.
TEST(JSONUtilEncode, EmptyListsAndMapsAreEmptyArrays) {
    const Json::Value empty(Json::arrayValue);
    EXPECT_EQ(empty, encodeVectorString(StringList()));
    EXPECT_EQ(empty, encodeMapStringVectorString(StringListMap()));
    EXPECT_EQ(empty, encodeMapStringString(StringMap()));
    EXPECT_EQ(empty, encodeMapStringInt(IntMap()));
    EXPECT_EQ(empty, encodeMapStringTime(TimeMap()));
}

TEST(JSONUtilEncode, MapsAreArraysOfSingleMemberObjectsInByteOrder) {
    // Inserted as b, B, a; 'B' (0x42) sorts before 'a' (0x61), so the result doesn't depend on
    // insertion order or locale.
    IntMap map{{"b", 1}, {"B", 2}, {"a", 3}};
    EXPECT_EQ(json(R"([{"B": 2}, {"a": 3}, {"b": 1}])"), encodeMapStringInt(map));

    // A key with an empty list must survive the round trip, not vanish with its contents.
    StringListMap goals{{"g", {"x", "y"}}, {"f", {}}};
    EXPECT_EQ(json(R"([{"f": []}, {"g": ["x", "y"]}])"), encodeMapStringVectorString(goals));
    EXPECT_EQ(goals, decodeMapStringVectorString(encodeMapStringVectorString(goals)));

    StringMap vars{{"k", "v"}, {"", ""}};
    EXPECT_EQ(vars, decodeMapStringString(encodeMapStringString(vars)));
}

TEST(JSONUtilEncode, TimesAreWholeMilliseconds) {
    // 1500 microseconds are 1.5 ms; the fraction is dropped, so decoding gives 1 ms and not the
    // original time.
    TimeMap times{{"potion", IceUtil::Time::microSeconds(1500)}};
    Json::Value encoded = encodeMapStringTime(times);
    EXPECT_EQ(json(R"([{"potion": 1}])"), encoded);
    EXPECT_EQ(IceUtil::Time::milliSeconds(1), decodeMapStringTime(encoded).at("potion"));

    // Wall-clock times need more than 32 bits.
    Json::Value document(Json::objectValue);
    setMemberTime(document, "t", IceUtil::Time::milliSeconds(1700000000123LL));
    EXPECT_EQ(1700000000123LL, document["t"].asInt64());
}

TEST(JSONUtilDecode, NullGivesEmptyResultsSilently) {
    // With the threshold fully open, an empty capture means that nothing was logged, not that a
    // message was filtered out.
    ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_ALL);
    CaptureAppender capture;
    const Json::Value null;
    EXPECT_TRUE(decodeVectorString(null).empty());
    EXPECT_TRUE(decodeMapStringVectorString(null).empty());
    EXPECT_TRUE(decodeMapStringString(null).empty());
    EXPECT_TRUE(decodeMapStringInt(null).empty());
    EXPECT_TRUE(decodeMapStringTime(null).empty());
    EXPECT_EQ(0u, capture.size());
}

// Every map decoder reads the same shapes; only its name in the messages differs.
struct MapDecoder {
    const char* name;
    // Reduces the decoders' different map types to an entry count, so that one loop can run them
    // all.
    std::function<size_t(const Json::Value&)> sizeOf;
};

std::vector<MapDecoder> mapDecoders() {
    return {
        {"decodeMapStringVectorString", [](const Json::Value& v) { return decodeMapStringVectorString(v).size(); }},
        {"decodeMapStringString", [](const Json::Value& v) { return decodeMapStringString(v).size(); }},
        {"decodeMapStringInt", [](const Json::Value& v) { return decodeMapStringInt(v).size(); }},
        {"decodeMapStringTime", [](const Json::Value& v) { return decodeMapStringTime(v).size(); }},
    };
}

TEST(JSONUtilDecode, MapDecodersSkipBadElementsWithTheirMessagesAtOutput) {
    struct Case {
        const char* input;
        size_t entries;
        std::vector<const char*> messages; // suffixes after "<decoder>: "
    };
    // In the last input, {} has no member and the next object two, so both fail the size check;
    // "s" and 7 are not objects. A null element counts as an object without members, hence the
    // size message. Only {"k": null} is kept, giving one entry.
    const Case cases[] = {
        {R"("text")", 0, {"not array"}},
        {R"({"k": null})", 0, {"not array"}},
        {R"([{}, {"a": null, "b": null}, "s", 7, null, {"k": null}])", 1,
         {"members.size() != 1", "members.size() != 1", "not object", "not object", "members.size() != 1"}},
    };
    // The map messages pass whatever the threshold says.
    ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_OFF);
    for (const MapDecoder& decoder : mapDecoders()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(decoder.name) + " " + c.input);
            // Made anew for each case, so lines from an earlier decoder or input are not counted.
            CaptureAppender capture;
            // Values are null, which every decoder converts (empty list, "", 0, 0 ms).
            EXPECT_EQ(c.entries, decoder.sizeOf(json(c.input)));
            std::vector<testsupport::CapturedLine> lines = capture.lines();
            // Must stop the test on a mismatch: the loop below indexes the expected messages by
            // the captured lines and could run past their end.
            ASSERT_EQ(c.messages.size(), lines.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(std::string(decoder.name) + ": " + c.messages[i], lines[i].message);
                EXPECT_EQ(eng::LEVEL_OUTPUT, lines[i].level);
            }
        }
    }
}

TEST(JSONUtilDecode, RepeatedKeyKeepsTheFirstEntry) {
    CaptureAppender capture;
    IntMap map = decodeMapStringInt(json(R"([{"k": 1}, {"k": 2}])"));
    EXPECT_EQ((IntMap{{"k", 1}}), map);
    EXPECT_EQ(0u, capture.size());
}

TEST(JSONUtilDecode, StringInPlaceOfAListKeepsTheKeyWithAnEmptyList) {
    ScopedLogLevel level(LOGGER, eng::LEVEL_WARN);
    CaptureAppender capture;
    // The value is handed to the list decoder, so the message carries that decoder's name and WARN
    // level, and the entry stays.
    StringListMap goals = decodeMapStringVectorString(json(R"([{"g": "x"}])"));
    EXPECT_EQ((StringListMap{{"g", {}}}), goals);
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ("decodeVectorString: not array", capture.lines()[0].message);
    EXPECT_EQ(eng::LEVEL_WARN, capture.lines()[0].level);
}

TEST(JSONUtilDecode, ListMessageFollowsTheThreshold) {
    ScopedLogLevel level(LOGGER, eng::LEVEL_ERROR);
    CaptureAppender capture;
    EXPECT_TRUE(decodeVectorString(json(R"({"a": 1})")).empty());
    EXPECT_EQ(0u, capture.size());
}

TEST(JSONUtilDecode, ValuesTheLibraryCannotConvertRaiseItsError) {
    // Library rules: null, bools and numbers become text; arrays and objects do not.
    EXPECT_EQ((StringList{"", "true", "a"}), decodeVectorString(json(R"([null, true, "a"])")));
    EXPECT_THROW(decodeVectorString(json(R"([["nested"]])")), std::exception);
    EXPECT_THROW(decodeMapStringInt(json(R"([{"k": "1"}])")), std::exception);
    // 3000000000 is above the 32-bit maximum of 2147483647, so it raises an error instead of
    // wrapping; 2.9 below is in range and is cut to 2.
    EXPECT_THROW(decodeMapStringInt(json(R"([{"k": 3000000000}])")), std::exception);
    EXPECT_EQ((IntMap{{"k", 2}}), decodeMapStringInt(json(R"([{"k": 2.9}])")));
    EXPECT_THROW(decodeMapStringTime(json(R"([{"k": {}}])")), std::exception);
}

TEST(JSONUtilMembers, SettersReplaceAndGettersNeverCreate) {
    Json::Value document = json(R"({"a": [1], "s": "x"})");
    setMemberString(document, "a", "text");
    setMemberBool(document, "b", true);
    setMemberInt(document, "i", -5);
    EXPECT_EQ(json(R"({"a": "text", "b": true, "i": -5, "s": "x"})"), document);

    // Looking up a missing name through a non-const Json::Value would insert a null member, so the
    // reads go through a const reference.
    const Json::Value& constDocument = document;
    EXPECT_TRUE(getMember(constDocument, "missing").isNull());
    EXPECT_EQ("", getMemberString(constDocument, "missing"));
    EXPECT_EQ("x", getMemberString(constDocument, "s"));
    EXPECT_FALSE(document.isMember("missing"));

    // The explicit length keeps all three bytes; built from the literal alone, the string would
    // end at the NUL.
    std::string withNul("a\0b", 3);
    setMemberString(document, "n", withNul);
    EXPECT_EQ(withNul, getMemberString(document, "n"));
}

TEST(JSONUtilScramble, KeyIs140LettersAndDigits) {
    EXPECT_EQ(140u, defaultScrambleKey().size());
    EXPECT_TRUE(isValidScrambleKey(defaultScrambleKey()));
    EXPECT_FALSE(isValidScrambleKey(defaultScrambleKey().substr(1)));
    EXPECT_FALSE(isValidScrambleKey(defaultScrambleKey() + "a"));
    // These two have the right length of 140, so only the last character can get them refused.
    EXPECT_FALSE(isValidScrambleKey(std::string(139, 'a') + "-"));
    EXPECT_FALSE(isValidScrambleKey(std::string(139, 'a') + "\xe9"));
    EXPECT_TRUE(isValidScrambleKey(std::string(70, 'Z') + std::string(70, '9')));
}

TEST(JSONUtilScramble, ScramblingTwiceRestoresTheBytes) {
    // Filled beforehand to show that the output is replaced, not appended to, even when the input
    // is empty.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(0u, scrambleBytes(std::vector<uint8_t>(), out));
    EXPECT_TRUE(out.empty());

    std::string text = std::string("{\n   \"id\" : \"\xc3\xa9\"\n}\n") + std::string(1, '\0') + "tail";
    std::vector<uint8_t> scrambled;
    scrambleText(text, scrambled);
    ASSERT_EQ(text.size(), scrambled.size());
    // Without this check, a scramble that left the text unchanged would pass the round trip.
    EXPECT_NE(text, std::string(scrambled.begin(), scrambled.end()));
    EXPECT_EQ(text, unscrambleText(scrambled));
}

TEST(JSONUtilScramble, KeyWrapsAfter140Bytes) {
    // Zero bytes come out as the key bytes themselves, which makes the key position visible: index
    // 139 uses the last key byte and index 140 starts again at the first.
    std::vector<uint8_t> zeros(141, 0), out;
    EXPECT_EQ(141u, scrambleBytes(zeros, out));
    EXPECT_EQ(static_cast<uint8_t>(defaultScrambleKey()[0]), out[0]);
    EXPECT_EQ(out[0], out[140]);
    EXPECT_EQ(static_cast<uint8_t>(defaultScrambleKey()[139]), out[139]);
}

TEST(JSONUtilScramble, InvalidKeyIsRefusedWithoutNamingIt) {
    // Long enough to be a key, so it is refused for its characters; the error text must not repeat
    // it, since such text can end up in a log.
    const std::string key(140, '_');
    std::vector<uint8_t> out;
    try {
        scrambleBytes(std::vector<uint8_t>{1}, out, key);
        FAIL() << "an invalid key was used";
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ(std::string::npos, std::string(e.what()).find(key));
    }
}

} // namespace

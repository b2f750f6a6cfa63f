/*
 * Checks the tables that convert between enumeration values and their names, and the similar
 * tables that give codes several texts. Each enumeration's expected names and numbers are written
 * out again here and wrapped in a common form, so the same loops can check them all. Those loops
 * cover both directions, near-miss names, numbers without a name, and look-ups that report failure
 * without throwing. The last test uses a small table of its own for the text look-ups and their
 * fallbacks.
 */
#include <eng/EnumNames>
#include <eng/Exception>
#include <eng/GraphicsTypes>
#include <eng/Particle>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/TextureSettings>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Kept in the order of the table itself, by name and not by number, since the entries are compared
// index by index.
typedef std::vector<std::pair<std::string, int> > Pairs;

// One enumeration's table, reached through its unit's own conversions.
struct TableCase {
    const char* enumeration;
    Pairs pairs; // as the table should hold them
    // Both conversions go through int, which lets enumerations of different types share one vector
    // and one loop.
    std::function<int(const std::string&)> fromName;
    std::function<std::string(int)> toName;
    // A reference: copying a TableCase into the vector does not copy the table, so the checks read
    // the engine's own data.
    const eng::EnumNameTable& table;
};

// E appears in no parameter, so it cannot be deduced and each call must name it. The lambdas
// capture nothing and select the conversion by type alone.
template <class E>
TableCase tableCase(const char* enumeration, Pairs pairs) {
    return TableCase{enumeration, std::move(pairs),
                     [](const std::string& name) { return static_cast<int>(eng::enumFromName<E>(name)); },
                     [](int value) { return eng::enumToName<E>(static_cast<E>(value)); }, eng::enumNameTable<E>()};
}

// Built anew on each call. The numbers are plain ints and not enumerators, so renumbering an
// enumeration makes a test fail instead of passing unnoticed. When an enumerator is added or
// removed, its row here must follow, because the sizes are compared as well.
std::vector<TableCase> allTables() {
    return {
        tableCase<eng::CullHint>("CullHint", {{"Always", 2}, {"Dynamic", 1}, {"Never", 3}}),
        tableCase<eng::RenderBucketType>("RenderBucketType", {{"Opaque", 2},
                                                              {"Ortho", 5},
                                                              {"PostBucket", 6},
                                                              {"PreBucket", 0},
                                                              {"Shadow", 1},
                                                              {"Skip", 7},
                                                              {"Transparent", 3}}),
        tableCase<eng::TestFunction>("TestFunction", {{"Always", 2},
                                                      {"EqualTo", 3},
                                                      {"GreaterThan", 7},
                                                      {"GreaterThanOrEqualTo", 8},
                                                      {"LessThan", 5},
                                                      {"LessThanOrEqualTo", 6},
                                                      {"Never", 1},
                                                      {"NotEqualTo", 4}}),
        tableCase<eng::DataMode>("DataMode", {{"Arrays", 1}, {"VBO", 2}}),
        tableCase<eng::IndexMode>("IndexMode", {{"LineLoop", 5},
                                                {"LineStrip", 4},
                                                {"Lines", 3},
                                                {"Points", 6},
                                                {"TriangleFan", 2},
                                                {"TriangleStrip", 1},
                                                {"Triangles", 0}}),
        tableCase<eng::MinificationFilter>("MinificationFilter", {{"BilinearNearestMipMap", 4},
                                                                  {"BilinearNoMipMaps", 2},
                                                                  {"NearestNeighborLinearMipMap", 5},
                                                                  {"NearestNeighborNearestMipMap", 3},
                                                                  {"NearestNeighborNoMipMaps", 1},
                                                                  {"Trilinear", 6}}),
        tableCase<eng::MagnificationFilter>("MagnificationFilter", {{"Bilinear", 2}, {"NearestNeighbor", 1}}),
        tableCase<eng::WrapMode>("WrapMode", {{"EdgeClamp", 3}, {"MirroredRepeat", 2}, {"Repeat", 1}}),
        tableCase<eng::QuadOrientation>("QuadOrientation", {{"XY", 0},
                                                            {"XY_Rev", 1},
                                                            {"XZ", 2},
                                                            {"XZ_Rev", 3},
                                                            {"YX", 4},
                                                            {"YX_Rev", 5},
                                                            {"YZ", 6},
                                                            {"YZ_Rev", 7},
                                                            {"ZX", 8},
                                                            {"ZX_Rev", 9},
                                                            {"ZY", 10},
                                                            {"ZY_Rev", 11}}),
        tableCase<eng::CullMode>("CullMode", {{"Back", 2}, {"Front", 1}, {"FrontAndBack", 3}, {"None", 0}}),
        tableCase<eng::PolygonWind>("PolygonWind", {{"ClockWise", 1}, {"CounterClockWise", 0}}),
        tableCase<eng::StencilOperation>("StencilOperation", {{"Decrement", 4},
                                                              {"DecrementWrap", 6},
                                                              {"Increment", 3},
                                                              {"IncrementWrap", 5},
                                                              {"Invert", 7},
                                                              {"Keep", 0},
                                                              {"Replace", 2},
                                                              {"Zero", 1}}),
        tableCase<eng::BlendOrderHint>("BlendOrderHint", {{"ArrowLike", 9},
                                                          {"BloodLike", 2},
                                                          {"CoronaLike", 5},
                                                          {"CorpseLike", 3},
                                                          {"FenceLike", 1},
                                                          {"FireLike", 6},
                                                          {"GlassLike", 8},
                                                          {"SmokeLike", 7},
                                                          {"TrailLike", 4},
                                                          {"TransitionLike", 0}}),
        tableCase<eng::ParticleRenderMode>("ParticleRenderMode", {{"Billboard", 0},
                                                                  {"HorizontalBillboard", 1},
                                                                  {"VelocityAligned", 3},
                                                                  {"VerticalBillboard", 2}}),
        tableCase<eng::ParticleBlendMode>("ParticleBlendMode", {{"Additive", 0}, {"Modulated", 1}, {"Multiply", 2}}),
        tableCase<eng::ParticleProjectionMode>("ParticleProjectionMode",
                                               {{"None", 0}, {"Projection1", 1}, {"Projection2", 2}}),
    };
}

// Returns text in both outcomes, so a name that is wrongly accepted shows up in the failed
// comparison as, for example, "converted to 3". An exception of another type is not caught and
// fails the test by itself.
std::string unknownNameMessage(const std::function<int(const std::string&)>& fromName, const std::string& name) {
    try {
        int value = fromName(name);
        return "converted to " + std::to_string(value);
    } catch (const eng::IllegalArgumentException& e) {
        return e.message();
    }
}

TEST(EnumNames, EveryTableHoldsItsPairsSortedAndConvertsBothWays) {
    for (const TableCase& t : allTables()) {
        SCOPED_TRACE(t.enumeration);
        // The order is checked separately because a search that relies on sorting could miss names
        // that are present in an unsorted table.
        EXPECT_TRUE(eng::isEnumTableSorted(t.table));
        // Must be an ASSERT: the loop below indexes the table by the expected size, and a shorter
        // table would be read past its end. It leaves the whole test, so later tables go unchecked
        // after a mismatch.
        ASSERT_EQ(t.pairs.size(), t.table.size);
        for (std::size_t i = 0; i < t.pairs.size(); ++i) {
            EXPECT_EQ(t.pairs[i].first, t.table.names[i]);
            EXPECT_EQ(t.pairs[i].second, t.table.values[i]);
            EXPECT_EQ(t.pairs[i].second, t.fromName(t.pairs[i].first));
            EXPECT_EQ(t.pairs[i].first, t.toName(t.pairs[i].second));
        }
    }
}

// Names that only look like table names, whether they sort before, between or
// after the real ones, are refused with the name in the message. Every lookalike
// goes through the search that the conversions use; the throwing conversion is
// checked on a sample of them (one in five, across all tables and kinds), since
// each of its failures captures a stack trace, milliseconds in a test program of
// this size, and its message does not depend on where the name sorts.
TEST(EnumNames, OnlyExactNamesMatch) {
    // Counts across all tables and is not reset for each one, so the sample of one in five falls
    // on different kinds of lookalike from table to table.
    std::size_t lookalike = 0;
    for (const TableCase& t : allTables()) {
        SCOPED_TRACE(t.enumeration);
        // In character order the empty string and "!" come before every name and "~~~" after them,
        // which tries both ends of the search. "A" is a bare first letter of names such as
        // "Always".
        std::vector<std::string> wrong = {"", "!", "~~~", "A"};
        for (const auto& pair : t.pairs) {
            std::string lower = pair.first;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, and plain char may be signed.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string upper = pair.first;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            wrong.push_back(lower);
            // Names such as "XY" and "VBO" are already in capitals, so their upper-case form is
            // the right name and not a lookalike.
            if (upper != pair.first) wrong.push_back(upper);
            wrong.push_back(pair.first + " ");
            wrong.push_back(" " + pair.first);
            wrong.push_back(pair.first + "x");
            // Adds a real zero character, making the string one longer. A comparison that stopped
            // at the first zero, as C string functions do, would wrongly accept it.
            wrong.push_back(pair.first + std::string(1, '\0'));
            // Dropping the last character gives a prefix, which would match if only the length of
            // the given name were compared. A name of one character would leave the empty string,
            // which is in the list already.
            if (pair.first.size() > 1) wrong.push_back(pair.first.substr(0, pair.first.size() - 1));
        }
        for (const std::string& name : wrong) {
            bool isName = false;
            for (const auto& pair : t.pairs) isName = isName || pair.first == name;
            if (isName) continue; // e.g. "XY" is a prefix of "XY_Rev" and a name itself
            // -99 is no value in these tables, so it shows whether a failed search has written to
            // its output.
            int untouched = -99;
            EXPECT_FALSE(eng::findEnumName(t.table, name, untouched)) << "'" << name << "'";
            EXPECT_EQ(-99, untouched);
            // The counter rises for each lookalike that gets this far; numbers 0, 5, 10 and so on
            // go on to the throwing conversion.
            if (lookalike++ % 5 != 0) continue;
            EXPECT_EQ("unknown enumeration value " + name, unknownNameMessage(t.fromName, name)) << "'" << name << "'";
        }
    }
}

TEST(EnumNames, NumbersWithoutNameAreRefused) {
    for (const TableCase& t : allTables()) {
        SCOPED_TRACE(t.enumeration);
        // The values try different gaps: -1 lies below every table, 4 is a hole inside
        // RenderBucketType, 12 is one past the end of QuadOrientation, and 100 is far above them
        // all.
        for (int value : {-1, 4, 12, 100}) {
            bool named = false;
            for (const auto& pair : t.pairs) named = named || pair.second == value;
            // Some of these numbers are valid in some tables: 4 is NotEqualTo in TestFunction, for
            // instance.
            if (named) continue;
            try {
                t.toName(value);
                // ADD_FAILURE records the fault and lets the loop go on, so one run reports every
                // number that was wrongly accepted.
                ADD_FAILURE() << value;
            } catch (const eng::IllegalArgumentException& e) {
                EXPECT_EQ("unknown enumeration value " + std::to_string(value), e.message());
            }
        }
    }
}

// The quiet look-ups agree with the throwing ones and leave the caller's default alone.
TEST(EnumNames, FindAnswersMissingEntriesWithoutAFailure) {
    for (const TableCase& t : allTables()) {
        SCOPED_TRACE(t.enumeration);
        for (const auto& pair : t.pairs) {
            // Set afresh for each name, so a search that returned true without writing the number
            // would be noticed.
            int value = -99;
            EXPECT_TRUE(eng::findEnumName(t.table, pair.first, value));
            EXPECT_EQ(pair.second, value);
            EXPECT_EQ(t.toName(pair.second), eng::findEnumValue(t.table, pair.second));
        }
        int untouched = -99;
        for (const std::string& name : {std::string(), std::string("~~~"), t.pairs[0].first + "x"})
            EXPECT_FALSE(eng::findEnumName(t.table, name, untouched)) << name;
        EXPECT_EQ(-99, untouched);
        // A number without a name gives a null pointer, so callers must test the result before
        // using it as text.
        EXPECT_EQ(nullptr, eng::findEnumValue(t.table, 100));
    }
}

TEST(EnumNames, LookalikeNamesOfOneTable) {
    // "GreaterThan" is the beginning of "GreaterThanOrEqualTo", so each must be matched over its
    // full length to give the right one of the two.
    EXPECT_EQ(eng::TestFunction::GreaterThanOrEqualTo, eng::enumFromName<eng::TestFunction>("GreaterThanOrEqualTo"));
    EXPECT_EQ(eng::TestFunction::GreaterThan, eng::enumFromName<eng::TestFunction>("GreaterThan"));
    // PreBucket is number 0, so zero is a proper value in this table, unlike in the three checked
    // below.
    EXPECT_EQ("PreBucket", eng::enumToName(eng::RenderBucketType::PreBucket));
    // Number 0 has no name in these tables, so no definition can select it.
    EXPECT_THROW(eng::enumToName(static_cast<eng::CullHint>(0)), eng::IllegalArgumentException);
    EXPECT_THROW(eng::enumToName(static_cast<eng::TestFunction>(0)), eng::IllegalArgumentException);
    EXPECT_THROW(eng::enumToName(static_cast<eng::WrapMode>(0)), eng::IllegalArgumentException);
}

TEST(EnumNames, FailureNamesTheConvertingUnit) {
    try {
        // Differs from the real name "Repeat" only in case, which is enough to be refused.
        eng::enumFromName<eng::WrapMode>("repeat");
        FAIL();
    } catch (const eng::IllegalArgumentException& e) {
        // The exception must carry the source file that holds the WrapMode conversion, not that of
        // the shared search code. Only part of the path is compared, because the directories in
        // front depend on the build.
        EXPECT_NE(std::string::npos, std::string(e.sourceFile()).find("TextureSettings.cpp")) << e.sourceFile();
    }
}

// The rows of the input layer's key and gamepad tables are its own; these
// are the lookups over any such table.
const eng::NameTextRow keyRows[] = {
    {"KEY_7", "7", ""},
    {"KEY_BACK", "BACKSPACE", "BSPC"},
    {"KEY_F12", "", ""},
    {"KEY_LSHIFT", "SHIFT", "SHFT"},
    {"KEY_PRIOR", "", "PGUP"},
    {"NUM_KEY_ENUM", "", ""},
};
// Runs parallel to keyRows: the code at an index belongs to the row at the same index, so 42 goes
// with KEY_LSHIFT. The rows are sorted by name, which leaves the codes unsorted; a new row needs
// its code at the same position.
const int keyCodes[] = {8, 14, 88, 42, 201, 150};
// The 6 is the number of rows and must be kept equal to the length of both arrays.
const eng::NameTextTable keyTable = {keyRows, keyCodes, 6};

TEST(EnumNames, NameTextTables) {
    EXPECT_EQ(88, eng::lookupTextTableName(keyTable, "KEY_F12", __FILE__, __LINE__));
    EXPECT_EQ(150, eng::lookupTextTableName(keyTable, "NUM_KEY_ENUM", __FILE__, __LINE__));
    // KEY_F1 is only the beginning of KEY_F12, and key_f12 differs in case. Neither may match.
    EXPECT_THROW(eng::lookupTextTableName(keyTable, "KEY_F1", __FILE__, __LINE__), eng::IllegalArgumentException);
    EXPECT_THROW(eng::lookupTextTableName(keyTable, "key_f12", __FILE__, __LINE__), eng::IllegalArgumentException);

    struct Texts {
        int code;
        const char* name;
        const char* display;
        const char* shortText;
    };
    const Texts cases[] = {
        {88, "KEY_F12", "F12", "F12"},                  // both texts empty: name without "KEY_"
        {14, "KEY_BACK", "BACKSPACE", "BSPC"},          // both set
        {8, "KEY_7", "7", "7"},                         // short empty: display
        {201, "KEY_PRIOR", "PRIOR", "PGUP"},            // display empty, short set
        {150, "NUM_KEY_ENUM", "NUM_KEY_ENUM", "NUM_KEY_ENUM"}, // no "KEY_" prefix: whole name
        {999, "UNSET", "UNSET", "UNSET"},
    };
    // An empty display text falls back to the name without "KEY_". An empty short text falls back
    // to the display text first, then to that same shortened name. A code without a row, such as
    // 999, gives the caller's own text in all three look-ups.
    for (const Texts& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.name, eng::textTableName(keyTable, c.code, "UNSET"));
        EXPECT_EQ(c.display, eng::textTableDisplay(keyTable, c.code, "UNSET"));
        EXPECT_EQ(c.shortText, eng::textTableShort(keyTable, c.code, "UNSET"));
    }
    // Code 42 has a display text, which is the label.
    EXPECT_EQ("SHIFT", eng::textTableLabel(keyTable, 42, ""));
    // 7 is the text on a key and not a code in this table, where KEY_7 has code 8. With no row to
    // find, the caller's empty string comes back.
    EXPECT_EQ("", eng::textTableLabel(keyTable, 7, ""));
}

} // namespace

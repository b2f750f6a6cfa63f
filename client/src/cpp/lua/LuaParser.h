// The definition text: a game-object definition is written as a Lua table constructor, and the
// client reads it with this parser instead of running Lua. The parser accepts a small subset of the
// table syntax (bracketed or word keys; numbers, quoted strings, bare words and nested tables as
// values) and never fails: a syntax error is logged and parsing goes on, so a damaged definition
// still gives a tree. errorCount tells the caller how many errors were logged.
//
// The tree owns no text: names and literal texts are views into the definition's text buffer (or,
// for positional entries, into a constant digit string). Whoever keeps a tree keeps the buffers.
#ifndef GAMECLIENT_LUA_LUAPARSER_H
#define GAMECLIENT_LUA_LUAPARSER_H

#include <eng/Buffer>
#include <eng/Handle>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class LuaState;
class ScriptingManager;

// A view of bytes that live elsewhere; never terminated.
struct LuaText {
    const char* start = nullptr;
    uint32_t length = 0;

    LuaText() = default;
    LuaText(const char* s, uint32_t n) : start(s), length(n) {}

    std::string str() const { return std::string(start, length); }
    bool equals(const char* other, size_t otherLength) const;
    bool empty() const { return length == 0; }
};

// One entry of a table: a literal (kind 0) with its raw text, or a table (kind 1) with its
// entries in the order of the text.
struct LuaValue {
    enum Kind { Literal = 0, Table = 1 };

    LuaText name;
    Kind kind = Literal;
    LuaText text;
    std::vector<LuaValue> children;

    // The literal's string value: each backslash removed and the character after it taken
    // unchanged; a backslash that ends the text gives nothing.
    std::string stringValue() const;

    // The entry named by a possibly dotted name: the part before the first "." is looked up and
    // the rest searched in its children; when that part names nothing, the whole name is looked up
    // as one name (keys such as ["fx.beingHit.01"]). The first entry of a name wins.
    static const LuaValue* find(const std::vector<LuaValue>& list, const char* name, size_t length);
    static LuaValue* find(std::vector<LuaValue>& list, const char* name, size_t length);
};

// Numbers read from a literal's raw text as the C library's strtod and strtol read them (they stop
// at the first character that is not part of a number; text that starts with none gives 0). The
// view has no terminator, so the conversion works on a bounded copy.
double luaTextToDouble(const LuaText& text);
long luaTextToLong(const LuaText& text);

class LuaParser {
public:
    // Tables nested deeper than this are logged ("nesting too deep") and skipped.
    static const int MAX_DEPTH = 64;

    // Parses the whole text (the buffer's bytes up to its limit): with or without braces around
    // the top level; anything after the top-level table is ignored.
    LuaParser(ScriptingManager* owner, const std::string& name, const eng::ByteBufferHandle& text);

    // The reader state over a copy of the entries; it keeps the text alive.
    eng::Handle<LuaState> createState() const;

    const std::vector<LuaValue>& getEntries() const { return m_entries; }
    // The syntax errors logged while parsing.
    int errorCount() const { return m_errors; }
    ScriptingManager* getOwner() const { return m_owner; }
    const std::string& getName() const { return m_name; }
    const eng::ByteBufferHandle& getText() const { return m_text; }

private:
    enum TokenKind { TokenEnd, TokenOpenBracket, TokenCloseBracket, TokenOpenBrace, TokenCloseBrace, TokenEquals,
                     TokenComma, TokenLiteral };

    LuaParser(const LuaParser&) = delete;
    LuaParser& operator=(const LuaParser&) = delete;

    // Reads the next token; the text is scanned with one character of look-ahead.
    void nextToken();
    void error(const char* message);
    // Ends the parse where it stands: the text ended where something else was expected, or there
    // is nothing to go on with.
    void stop(const char* message);

    void parseBody(std::vector<LuaValue>& entries, int depth);
    // A literal or a table, from the current token.
    LuaValue parseValue(int depth);
    void skipTable();
    static LuaText normaliseName(const LuaText& key);

    ScriptingManager* const m_owner;
    const std::string m_name;
    const eng::ByteBufferHandle m_text;
    const char* m_end;
    const char* m_position;
    TokenKind m_token;
    LuaText m_tokenText;
    // The most recent literal token, which an entry that starts with no literal uses.
    LuaText m_lastLiteral;
    bool m_haveLiteral;
    bool m_stopped;
    int m_errors;
    std::vector<LuaValue> m_entries;
};

} // namespace GameClient

#endif

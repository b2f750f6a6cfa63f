/*
 * Turns a definition's text into a tree of LuaValue entries that view the text instead of copying
 * it. The constructor does the whole parse: nextToken keeps one current token, and parseBody and
 * parseValue call each other down the nested tables, each starting on the current token and
 * leaving the one after what it read. A wrong token is logged and parsing goes on, while running
 * out of text sets m_stopped, which each level checks on its way out. The lookup and conversion
 * functions work on the finished tree.
 */
#include "lua/LuaParser.h"

#include "lua/LuaState.h"

#include <eng/Logger>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger luaParserLogger("com.corvane.client.lua.LuaParser", __FILE__);

// Positional entries are named by one character of this string: "1" for the first entry of a
// table, up to "9".
const char POSITIONAL_NAMES[] = "123456789";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNumberChar(char c) { return isDigit(c) || c == '.' || c == 'e' || c == '-'; }
// The cast matters: std::isspace is undefined for negative values, which bytes above 127 give
// where char is signed.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const LuaValue* findPlain(const std::vector<LuaValue>& list, const char* name, size_t length) {
    for (const LuaValue& entry : list) {
        if (entry.name.equals(name, length)) return &entry;
    }
    return nullptr;
}

} // namespace

bool LuaText::equals(const char* other, size_t otherLength) const {
    // A default LuaText has a null start, so two empty texts compare equal without reaching
    // memcmp.
    return length == otherLength && (length == 0 || std::memcmp(start, other, length) == 0);
}

std::string LuaValue::stringValue() const {
    std::string value;
    value.reserve(text.length);
    for (uint32_t i = 0; i < text.length; ++i) {
        if (text.start[i] == '\\') {
            // Steps onto the escaped character, which is then added as it is: \" gives a quote,
            // and \n gives the letter n, not a line break.
            if (++i == text.length) break;
        }
        value += text.start[i];
    }
    return value;
}

const LuaValue* LuaValue::find(const std::vector<LuaValue>& list, const char* name, size_t length) {
    const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
    if (dot) {
        const size_t head = static_cast<size_t>(dot - name);
        // Once the head names an entry there is no way back to the whole name: with an entry "fx"
        // present, "fx.hit" is searched only in its children, and a literal has none.
        if (const LuaValue* entry = findPlain(list, name, head)) return find(entry->children, dot + 1, length - head - 1);
    }
    return findPlain(list, name, length);
}

LuaValue* LuaValue::find(std::vector<LuaValue>& list, const char* name, size_t length) {
    return const_cast<LuaValue*>(find(static_cast<const std::vector<LuaValue>&>(list), name, length));
}

double luaTextToDouble(const LuaText& text) {
    const std::string copy = text.str();
    return std::strtod(copy.c_str(), nullptr);
}

long luaTextToLong(const LuaText& text) {
    const std::string copy = text.str();
    return std::strtol(copy.c_str(), nullptr, 10);
}

LuaParser::LuaParser(ScriptingManager* owner, const std::string& name, const eng::ByteBufferHandle& text)
    : m_owner(owner), m_name(name), m_text(text), m_haveLiteral(false), m_stopped(false), m_errors(0) {
    // A null buffer leaves both pointers null, which nextToken sees as the end of the text, so the
    // tree is empty.
    const char* start = text ? reinterpret_cast<const char*>(text->data()) : nullptr;
    m_position = start;
    m_end = start ? start + text->size() : nullptr;
    nextToken();
    if (m_token == TokenOpenBrace) nextToken();
    // An empty definition ("", "{}") holds no entries and is no error.
    if (m_token != TokenEnd && m_token != TokenCloseBrace) parseBody(m_entries, 0);
}

eng::Handle<LuaState> LuaParser::createState() const {
    return eng::Handle<LuaState>(new LuaState(m_owner, m_name, m_text, m_entries));
}

void LuaParser::error(const char* message) {
    ++m_errors;
    ENG_LOG_ERROR(luaParserLogger, "%s", message);
}

// Entries still being read are dropped as the levels return, finished ones stay: { a = 1, b = { c
// = 2 ends with only a in the tree.
void LuaParser::stop(const char* message) {
    error(message);
    m_stopped = true;
}

void LuaParser::nextToken() {
    for (;;) {
        while (m_position < m_end && isSpace(*m_position)) ++m_position;
        if (m_position >= m_end) {
            m_token = TokenEnd;
            m_tokenText = LuaText();
            return;
        }
        const char c = *m_position++;
        switch (c) {
        case '[': m_token = TokenOpenBracket; return;
        case ']': m_token = TokenCloseBracket; return;
        case '{': m_token = TokenOpenBrace; return;
        case '}': m_token = TokenCloseBrace; return;
        case '=': m_token = TokenEquals; return;
        case ',': m_token = TokenComma; return;
        default: break;
        }
        // The first character is already consumed. That suits a quoted text, whose view leaves out
        // the quote; numbers and words step back by one to include it.
        const char* start = m_position;
        if (c == '"') {
            // A backslash always takes the next character with it, so \" does not end the text.
            while (m_position < m_end && *m_position != '"') {
                // The bound keeps a backslash in the last byte from carrying the position past the
                // end of the buffer.
                if (*m_position == '\\' && m_position + 1 < m_end) ++m_position;
                ++m_position;
            }
            m_tokenText = LuaText(start, static_cast<uint32_t>(m_position - start));
            if (m_position < m_end) ++m_position;
        } else if (isDigit(c) || c == '-') {
            --start;
            while (m_position < m_end && isNumberChar(*m_position)) ++m_position;
            // The characters are not checked for order: 1-2 is one token, and strtod later reads 1
            // from it.
            m_tokenText = LuaText(start, static_cast<uint32_t>(m_position - start));
        } else if (isLetter(c)) {
            --start;
            while (m_position < m_end && isLetter(*m_position)) ++m_position;
            m_tokenText = LuaText(start, static_cast<uint32_t>(m_position - start));
        } else {
            error("error in tokenization");
            continue;
        }
        m_token = TokenLiteral;
        m_lastLiteral = m_tokenText;
        m_haveLiteral = true;
        return;
    }
}

// List readers look elements up by the plain text "1", "2" and so on, so a key written [1.0] has
// to be stored as "1" to be found.
LuaText LuaParser::normaliseName(const LuaText& key) {
    // "12.00" names "12", as [1.0] and [1] name the same entry; "1.5", "1." and "-1.0" stay.
    uint32_t digits = 0;
    while (digits < key.length && isDigit(key.start[digits])) ++digits;
    // Needs at least one character after the dot before reading further: "12" (2 digits, length 2)
    // and "1." (1 digit, length 2) both return here unchanged.
    if (digits == 0 || digits + 1 >= key.length || key.start[digits] != '.') return key;
    for (uint32_t i = digits + 1; i < key.length; ++i) {
        if (key.start[i] != '0') return key;
    }
    return LuaText(key.start, digits);
}

void LuaParser::parseBody(std::vector<LuaValue>& entries, int depth) {
    while (!m_stopped) {
        LuaValue key;
        bool keyed = false;
        if (m_token == TokenOpenBracket) {
            nextToken();
            if (m_token == TokenEnd) return stop("expected literal");
            key = parseValue(depth);
            if (m_stopped) return;
            // Recovery used throughout: a wrong token is logged and then consumed in place of the
            // expected one, so parsing moves forward. At the end of the text nothing can be
            // consumed, so the parse stops.
            if (m_token != TokenCloseBracket) {
                if (m_token == TokenEnd) return stop("expected ']'");
                error("expected ']'");
            }
            nextToken();
            keyed = true;
        } else {
            if (m_token != TokenLiteral) {
                // With no literal before it there is nothing to stand in for the key.
                if (m_token == TokenEnd || !m_haveLiteral) return stop("expected literal");
                error("expected literal");
                key.text = m_lastLiteral;
            } else {
                key.text = m_tokenText;
            }
            nextToken();
            // One token of look-ahead decides: a comma or "}" after the literal makes it a
            // positional value, anything else makes it a key.
            keyed = m_token != TokenComma && m_token != TokenCloseBrace;
        }

        if (keyed) {
            if (m_token != TokenEquals) {
                if (m_token == TokenEnd) return stop("expected '='");
                error("expected '='");
            }
            nextToken();
            // A table used as a key has no text, so its entry is kept under an empty name.
            if (key.kind == LuaValue::Table) error("lhs may only be literal");
            LuaValue entry = parseValue(depth);
            if (m_stopped) return;
            entry.name = normaliseName(key.text);
            entries.push_back(std::move(entry));
            if (m_token != TokenComma) return;
            nextToken();
            continue;
        }

        // A positional entry: named by its place among all entries of the table.
        const size_t place = entries.size();
        // Keyed entries count too: in { a = 1, 7 } the 7 has place 1 and is named "2". A tenth
        // place has no digit to point at, so that value is logged and dropped.
        if (place >= 9) {
            error("too many pairs");
        } else {
            LuaValue entry;
            entry.kind = LuaValue::Literal;
            entry.text = key.text;
            entry.name = LuaText(POSITIONAL_NAMES + place, 1);
            entries.push_back(std::move(entry));
        }
        if (m_token == TokenComma) nextToken();
        // A trailing comma is accepted here: { 7, 8, } arrives at "}" and returns to parseValue,
        // which consumes it.
        if (m_token != TokenLiteral) return;
    }
}

LuaValue LuaParser::parseValue(int depth) {
    LuaValue value;
    if (m_token == TokenLiteral) {
        value.kind = LuaValue::Literal;
        value.text = m_tokenText;
        nextToken();
        return value;
    }
    value.kind = LuaValue::Table;
    if (m_token != TokenOpenBrace) {
        if (m_token == TokenEnd) {
            stop("expected '{'");
            return value;
        }
        error("expected '{'");
    }
    // The top-level body has depth 0. A table found in a body at depth 64 would be the 65th level,
    // so it stays in the tree but empty; this also bounds the recursion.
    if (depth + 1 > MAX_DEPTH) {
        error("nesting too deep");
        skipTable();
        return value;
    }
    nextToken();
    // An empty table must not enter parseBody, which would log the "}" as a missing literal.
    if (m_token != TokenCloseBrace) {
        parseBody(value.children, depth + 1);
        if (m_stopped) return value;
        if (m_token != TokenCloseBrace) {
            if (m_token == TokenEnd) {
                stop("expected '}'");
                return value;
            }
            error("expected '}'");
        }
    }
    nextToken();
    return value;
}

void LuaParser::skipTable() {
    // The current token opens the table (or stands where its "{" should be): skip to the "}" that
    // closes it, or to the end of the text.
    int open = 1;
    // For { a = { } } the count goes 1, 2, 1, 0. Braces inside quoted text are part of a literal
    // token and are not counted.
    while (open > 0) {
        nextToken();
        if (m_token == TokenEnd) {
            // Sets the flag directly instead of calling stop, so the table already logged as too
            // deep is not counted as a second error.
            m_stopped = true;
            return;
        }
        if (m_token == TokenOpenBrace) ++open;
        if (m_token == TokenCloseBrace) --open;
    }
    nextToken();
}

} // namespace GameClient

/*
 * Translates between names and integer codes using tables supplied by the caller. Lookups by name
 * use binary search and so depend on the names being in ascending byte order, which
 * isEnumTableSorted can verify for enum tables. Lookups by number scan from the front and need no
 * order. The find functions report a miss through their result, the lookup functions throw with
 * the source position they are given, and the text functions return the caller's fallback.
 */
#include <eng/EnumNames>

#include <eng/Exception>
#include <eng/Format>

#include <cstring>

namespace eng {

namespace {

// Byte order: unsigned comparison, a shorter string first on a common prefix.
// std::strcmp compares as unsigned char, which is exactly that.
bool lessThan(const char* a, const std::string& b) { return std::strcmp(a, b.c_str()) < 0; }

// The first index whose name is not less than `name`, or `size`.
template <class NameAt>
std::size_t lowerBound(std::size_t size, const std::string& name, NameAt nameAt) {
    std::size_t first = 0;
    std::size_t count = size;
    // Names before first are less than the target, and those from first + count on are not.
    // Looking for "D" in A, C, E, G: E is not less, so count becomes 2; C is less, so first
    // becomes 2 and count 0. The result is 2, the position of E.
    while (count > 0) {
        std::size_t half = count / 2;
        std::size_t middle = first + half;
        if (lessThan(nameAt(middle), name)) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// A name holding a zero byte can never equal a table name; comparing the
// lengths as well keeps "Pick\0able" from matching "Pick".
bool sameName(const char* tableName, const std::string& name) {
    return std::strlen(tableName) == name.size() && std::strcmp(tableName, name.c_str()) == 0;
}

[[noreturn]] void unknownName(const std::string& name, const char* sourceFile, int line) {
    throw IllegalArgumentException(sourceFile, line, formatString("unknown enumeration value %s", name));
}

// With duplicate codes the first row wins.
const NameTextRow* rowOfCode(const NameTextTable& table, int code) {
    for (std::size_t i = 0; i < table.size; ++i) {
        if (table.codes[i] == code) return &table.rows[i];
    }
    return nullptr;
}

std::string displayOf(const NameTextRow& row) {
    if (row.display[0] != '\0') return row.display;
    static const char prefix[] = "KEY_";
    // Without display text the name stands in, minus its prefix: "KEY_ENTER" gives "ENTER".
    if (std::strncmp(row.name, prefix, sizeof(prefix) - 1) == 0) return row.name + sizeof(prefix) - 1;
    return row.name;
}

} // namespace

bool findEnumName(const EnumNameTable& table, const std::string& name, int& value) {
    std::size_t i = lowerBound(table.size, name, [&](std::size_t k) { return table.names[k]; });
    // The search yields only a position, which may hold the next larger name or lie past the end,
    // so equality is checked separately. On a miss, value is left untouched.
    if (i == table.size || !sameName(table.names[i], name)) return false;
    value = table.values[i];
    return true;
}

const char* findEnumValue(const EnumNameTable& table, int value) {
    for (std::size_t i = 0; i < table.size; ++i) {
        // If several names share a value, the one earliest in the table is returned.
        if (table.values[i] == value) return table.names[i];
    }
    return nullptr;
}

int lookupEnumName(const EnumNameTable& table, const std::string& name, const char* sourceFile, int line) {
    int value = 0;
    if (!findEnumName(table, name, value)) unknownName(name, sourceFile, line);
    return value;
}

const char* lookupEnumValue(const EnumNameTable& table, int value, const char* sourceFile, int line) {
    if (const char* name = findEnumValue(table, value)) return name;
    throw IllegalArgumentException(sourceFile, line, formatString("unknown enumeration value %d", value));
}

bool isEnumTableSorted(const EnumNameTable& table) {
    for (std::size_t i = 1; i < table.size; ++i) {
        // Equal neighbours fail too, so a table that passes has no duplicate names. Tables with
        // fewer than two entries pass.
        if (std::strcmp(table.names[i - 1], table.names[i]) >= 0) return false;
    }
    return true;
}

int lookupTextTableName(const NameTextTable& table, const std::string& name, const char* sourceFile, int line) {
    std::size_t i = lowerBound(table.size, name, [&](std::size_t k) { return table.rows[k].name; });
    // The bounds test must come first, because i equals the size when every name is less.
    if (i == table.size || !sameName(table.rows[i].name, name)) unknownName(name, sourceFile, line);
    return table.codes[i];
}

std::string textTableName(const NameTextTable& table, int code, const std::string& missing) {
    const NameTextRow* row = rowOfCode(table, code);
    return row ? std::string(row->name) : missing;
}

std::string textTableDisplay(const NameTextTable& table, int code, const std::string& missing) {
    const NameTextRow* row = rowOfCode(table, code);
    return row ? displayOf(*row) : missing;
}

std::string textTableShort(const NameTextTable& table, int code, const std::string& missing) {
    const NameTextRow* row = rowOfCode(table, code);
    if (!row) return missing;
    if (row->shortText[0] != '\0') return row->shortText;
    // Falls back in steps: short text, then display text, then the name without its prefix.
    return displayOf(*row);
}

std::string textTableLabel(const NameTextTable& table, int code, const std::string& missing) {
    const NameTextRow* row = rowOfCode(table, code);
    // Gives the display text as stored, even when empty. Unlike textTableDisplay, it does not fall
    // back to the name.
    return row ? std::string(row->display) : missing;
}

} // namespace eng

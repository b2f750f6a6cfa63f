/*
 * Translates key codes to and from text, and characters to key codes. Two parallel arrays hold the
 * text and the codes of 150 entries, and keyTable joins them for the shared text-table functions,
 * which do the work for fromName, name, displayName and shortName. fromCharacter does not touch
 * the table: it uses its own arrays and a switch, and the SDL adapter calls it to turn letter
 * scancodes into key codes. The data here is constant, so the calls share no changing state.
 */
#include <eng/Key>

#include <eng/EnumNames>

namespace eng {

namespace {

// Sorted by name in byte order; keyCodes[i] is the code of keyRows[i].
const NameTextRow keyRows[] = {
    {"KEY_A", "", ""},
    {"KEY_APOSTROPHE", "'", ""},
    {"KEY_APPS", "", ""},
    {"KEY_AT", "@", ""},
    {"KEY_AX", "", ""},
    {"KEY_B", "", ""},
    {"KEY_BACK", "BACKSPACE", "BSPC"},
    {"KEY_BACKSLASH", "\\", ""},
    {"KEY_C", "", ""},
    {"KEY_CALL", "", ""},
    {"KEY_CAMERA", "", ""},
    {"KEY_CAPITAL", "", ""},
    {"KEY_CENTER", "", ""},
    {"KEY_CIRCUMFLEX", "", ""},
    {"KEY_CLEAR", "", "CLR"},
    {"KEY_COLON", ":", ""},
    {"KEY_COMMA", ",", ""},
    {"KEY_CONVERT", "", ""},
    {"KEY_D", "D", ""},
    {"KEY_DECIMAL", ".", ""},
    {"KEY_DELETE", "", "DEL"},
    {"KEY_DIVIDE", "/", ""},
    {"KEY_DOWN", "DOWNARROW", "DOWN"},
    {"KEY_E", "", ""},
    {"KEY_EIGHT", "8", ""},
    {"KEY_END", "", ""},
    {"KEY_ENDCALL", "", ""},
    {"KEY_ENVELOPE", "", ""},
    {"KEY_EQUALS", "=", ""},
    {"KEY_ESCAPE", "", "ESC"},
    {"KEY_EXPLORER", "", ""},
    {"KEY_F", "", ""},
    {"KEY_F1", "", ""},
    {"KEY_F10", "", ""},
    {"KEY_F11", "", ""},
    {"KEY_F12", "", ""},
    {"KEY_F13", "", ""},
    {"KEY_F14", "", ""},
    {"KEY_F15", "", ""},
    {"KEY_F2", "", ""},
    {"KEY_F3", "", ""},
    {"KEY_F4", "", ""},
    {"KEY_F5", "", ""},
    {"KEY_F6", "", ""},
    {"KEY_F7", "", ""},
    {"KEY_F8", "", ""},
    {"KEY_F9", "", ""},
    {"KEY_FIVE", "5", ""},
    {"KEY_FOCUS", "", ""},
    {"KEY_FOUR", "4", ""},
    {"KEY_G", "", ""},
    {"KEY_GRAVE", "`", ""},
    {"KEY_H", "", ""},
    {"KEY_HEADSETHOOK", "", ""},
    {"KEY_HOME", "", ""},
    {"KEY_I", "", ""},
    {"KEY_INSERT", "", "INS"},
    {"KEY_J", "", ""},
    {"KEY_K", "", ""},
    {"KEY_KANA", "", ""},
    {"KEY_KANJI", "", ""},
    {"KEY_L", "", ""},
    {"KEY_LBRACKET", "[", ""},
    {"KEY_LCONTROL", "CTRL", ""},
    {"KEY_LEFT", "LEFTARROW", "LEFT"},
    {"KEY_LMENU", "MENU", ""},
    {"KEY_LMETA", "META", ""},
    {"KEY_LSHIFT", "SHIFT", "SHFT"},
    {"KEY_M", "", ""},
    {"KEY_MEDIA_FAST_FORWARD", "", ""},
    {"KEY_MEDIA_NEXT", "", ""},
    {"KEY_MEDIA_PREVIOUS", "", ""},
    {"KEY_MEDIA_REWIND", "", ""},
    {"KEY_MEDIA_STOP", "", ""},
    {"KEY_MENU", "", ""},
    {"KEY_MINUS", "-", ""},
    {"KEY_MULTIPLY", "*", ""},
    {"KEY_MUTE", "", ""},
    {"KEY_N", "", ""},
    {"KEY_NINE", "9", ""},
    {"KEY_NOCONVERT", "", ""},
    {"KEY_NOTIFICATION", "", ""},
    {"KEY_NUMLOCK", "", ""},
    {"KEY_NUMPAD0", "0", ""},
    {"KEY_NUMPAD1", "1", ""},
    {"KEY_NUMPAD2", "2", ""},
    {"KEY_NUMPAD3", "3", ""},
    {"KEY_NUMPAD4", "4", ""},
    {"KEY_NUMPAD5", "5", ""},
    {"KEY_NUMPAD6", "6", ""},
    {"KEY_NUMPAD7", "7", ""},
    {"KEY_NUMPAD8", "8", ""},
    {"KEY_NUMPAD9", "9", ""},
    {"KEY_NUMPADADD", "+", ""},
    {"KEY_NUMPADCOMMA", ",", ""},
    {"KEY_NUMPADENTER", "ENTER", "ENT"},
    {"KEY_NUMPADEQUALS", "=", ""},
    {"KEY_NUMPADSUBTRACT", "-", ""},
    {"KEY_O", "", ""},
    {"KEY_ONE", "1", ""},
    {"KEY_P", "", ""},
    {"KEY_PAGEDOWN_NEXT", "PAGEDOWN", "PGDN"},
    {"KEY_PAGEUP_PRIOR", "PAGEUP", "PGUP"},
    {"KEY_PAUSE", "", "PSE"},
    {"KEY_PERIOD", ".", ""},
    {"KEY_PLAY_PAUSE", "", ""},
    {"KEY_PLUS", "+", ""},
    {"KEY_POUND", "", ""},
    {"KEY_POWER", "", ""},
    {"KEY_Q", "", ""},
    {"KEY_R", "", ""},
    {"KEY_RBRACKET", "]", ""},
    {"KEY_RCONTROL", "CTRL", ""},
    {"KEY_RETURN", "ENTER", "ENT"},
    {"KEY_RIGHT", "RIGHTARROW", "RGHT"},
    {"KEY_RMENU", "MENU", ""},
    {"KEY_RMETA", "META", ""},
    {"KEY_RSHIFT", "SHIFT", "SHFT"},
    {"KEY_S", "", ""},
    {"KEY_SCROLL", "", ""},
    {"KEY_SEARCH", "", ""},
    {"KEY_SEMICOLON", ";", ""},
    {"KEY_SEVEN", "7", ""},
    {"KEY_SIX", "6", ""},
    {"KEY_SLASH", "/", ""},
    {"KEY_SLEEP", "", ""},
    {"KEY_SPACE", "", ""},
    {"KEY_STAR", "", ""},
    {"KEY_STOP", "", ""},
    {"KEY_SYM", "", ""},
    {"KEY_SYSRQ", "", ""},
    {"KEY_T", "", ""},
    {"KEY_TAB", "", ""},
    {"KEY_THREE", "3", ""},
    {"KEY_TWO", "2", ""},
    {"KEY_U", "", ""},
    {"KEY_UNDERLINE", "_", ""},
    {"KEY_UNKNOWN", "", "UKN"},
    {"KEY_UNLABELED", "", ""},
    {"KEY_UP", "UPARROW", "UP"},
    {"KEY_V", "", ""},
    {"KEY_VOLUME_DOWN", "", "VDN"},
    {"KEY_VOLUME_UP", "", "VUP"},
    {"KEY_W", "", ""},
    {"KEY_X", "", ""},
    {"KEY_Y", "", ""},
    {"KEY_YEN", "", ""},
    {"KEY_Z", "", ""},
    {"KEY_ZERO", "0", ""},
    {"NUM_KEY_ENUM", "", ""},
};

// A new key needs its code here at the same position as its row in keyRows. Byte order is not
// numeric order: KEY_F10 to KEY_F15 stand before KEY_F2 because '1' sorts below '2', and KEY_FIVE
// follows KEY_F9 because '9' sorts below 'I'.
const int keyCodes[] = {
    KEY_A, KEY_APOSTROPHE, KEY_APPS, KEY_AT, KEY_AX, KEY_B,
    KEY_BACK, KEY_BACKSLASH, KEY_C, KEY_CALL, KEY_CAMERA, KEY_CAPITAL,
    KEY_CENTER, KEY_CIRCUMFLEX, KEY_CLEAR, KEY_COLON, KEY_COMMA, KEY_CONVERT,
    KEY_D, KEY_DECIMAL, KEY_DELETE, KEY_DIVIDE, KEY_DOWN, KEY_E,
    KEY_EIGHT, KEY_END, KEY_ENDCALL, KEY_ENVELOPE, KEY_EQUALS, KEY_ESCAPE,
    KEY_EXPLORER, KEY_F, KEY_F1, KEY_F10, KEY_F11, KEY_F12,
    KEY_F13, KEY_F14, KEY_F15, KEY_F2, KEY_F3, KEY_F4,
    KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_FIVE,
    KEY_FOCUS, KEY_FOUR, KEY_G, KEY_GRAVE, KEY_H, KEY_HEADSETHOOK,
    KEY_HOME, KEY_I, KEY_INSERT, KEY_J, KEY_K, KEY_KANA,
    KEY_KANJI, KEY_L, KEY_LBRACKET, KEY_LCONTROL, KEY_LEFT, KEY_LMENU,
    KEY_LMETA, KEY_LSHIFT, KEY_M, KEY_MEDIA_FAST_FORWARD, KEY_MEDIA_NEXT, KEY_MEDIA_PREVIOUS,
    KEY_MEDIA_REWIND, KEY_MEDIA_STOP, KEY_MENU, KEY_MINUS, KEY_MULTIPLY, KEY_MUTE,
    KEY_N, KEY_NINE, KEY_NOCONVERT, KEY_NOTIFICATION, KEY_NUMLOCK, KEY_NUMPAD0,
    KEY_NUMPAD1, KEY_NUMPAD2, KEY_NUMPAD3, KEY_NUMPAD4, KEY_NUMPAD5, KEY_NUMPAD6,
    KEY_NUMPAD7, KEY_NUMPAD8, KEY_NUMPAD9, KEY_NUMPADADD, KEY_NUMPADCOMMA, KEY_NUMPADENTER,
    KEY_NUMPADEQUALS, KEY_NUMPADSUBTRACT, KEY_O, KEY_ONE, KEY_P, KEY_PAGEDOWN_NEXT,
    KEY_PAGEUP_PRIOR, KEY_PAUSE, KEY_PERIOD, KEY_PLAY_PAUSE, KEY_PLUS, KEY_POUND,
    KEY_POWER, KEY_Q, KEY_R, KEY_RBRACKET, KEY_RCONTROL, KEY_RETURN,
    KEY_RIGHT, KEY_RMENU, KEY_RMETA, KEY_RSHIFT, KEY_S, KEY_SCROLL,
    KEY_SEARCH, KEY_SEMICOLON, KEY_SEVEN, KEY_SIX, KEY_SLASH, KEY_SLEEP,
    KEY_SPACE, KEY_STAR, KEY_STOP, KEY_SYM, KEY_SYSRQ, KEY_T,
    KEY_TAB, KEY_THREE, KEY_TWO, KEY_U, KEY_UNDERLINE, KEY_UNKNOWN,
    KEY_UNLABELED, KEY_UP, KEY_V, KEY_VOLUME_DOWN, KEY_VOLUME_UP, KEY_W,
    KEY_X, KEY_Y, KEY_YEN, KEY_Z, KEY_ZERO, NUM_KEY_ENUM,
};

// Counts the rows at compile time, NUM_KEY_ENUM's row among them. Adding one row means raising the
// 150 here, in the next assertion and in keyTable.
static_assert(sizeof(keyRows) / sizeof(keyRows[0]) == 150, "one row per key code");
// Only the lengths are checked, not the pairing: two codes swapped in keyCodes would still
// compile, and each of those keys would then be paired with the other's row.
static_assert(sizeof(keyCodes) / sizeof(keyCodes[0]) == 150, "one code per key row");

const NameTextTable keyTable = {keyRows, keyCodes, 150};

const char unset[] = "UNSET";

} // namespace

int32_t Key::fromName(const std::string& keyName) { return lookupTextTableName(keyTable, keyName, __FILE__, __LINE__); }

std::string Key::name(int32_t code) { return textTableName(keyTable, code, unset); }

// Text in the rows is not unique: KEY_RETURN and KEY_NUMPADENTER both carry ENTER and ENT, and
// KEY_SEVEN and KEY_NUMPAD7 both carry 7. Such a text cannot be turned back into one key.
std::string Key::displayName(int32_t code) { return textTableDisplay(keyTable, code, unset); }

std::string Key::shortName(int32_t code) { return textTableShort(keyTable, code, unset); }

// Tries letters, then digits, then the switch. The answer is one key for the character, not the
// keys held to type it: 'a' and 'A' both give KEY_A, with no word on Shift.
int32_t Key::fromCharacter(uint8_t c) {
    // Indexed by the distance from 'A' or 'a', so the result does not depend on the letter codes
    // being consecutive numbers. 'Q' is 81, 81 - 65 = 16, and letters[16] is KEY_Q.
    static const int32_t letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                        KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                        KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    // Starts with KEY_ZERO because '0' is the lowest digit character: '7' - '0' = 7 picks
    // KEY_SEVEN. The KEY_NUMPAD codes are not produced here.
    static const int32_t digits[10] = {KEY_ZERO, KEY_ONE, KEY_TWO,   KEY_THREE, KEY_FOUR,
                                       KEY_FIVE, KEY_SIX, KEY_SEVEN, KEY_EIGHT, KEY_NINE};
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c) {
    case ' ': return KEY_SPACE;
    // Backspace (8) and the ASCII delete character (127) both count as KEY_BACK, so KEY_DELETE
    // never comes out of this method.
    case 8:
    case 127: return KEY_BACK;
    case 9: return KEY_TAB;
    // Line feed and carriage return are one key, so a CR LF pair passed byte by byte gives
    // KEY_RETURN twice.
    case 10:
    case 13: return KEY_RETURN;
    case 27: return KEY_ESCAPE;
    case '\'': return KEY_APOSTROPHE;
    case '*': return KEY_MULTIPLY;
    case ',': return KEY_COMMA;
    case '-': return KEY_MINUS;
    case '.': return KEY_PERIOD;
    case '/': return KEY_SLASH;
    case ';': return KEY_SEMICOLON;
    // The SDL adapter reports the physical '=' key as KEY_PLUS, so the code from this character
    // differs from the one that key press delivers.
    case '=': return KEY_EQUALS;
    case '[': return KEY_LBRACKET;
    case '\\': return KEY_BACKSLASH;
    case ']': return KEY_RBRACKET;
    case '`': return KEY_GRAVE;
    // Characters such as '+', ':', '@' and '_' end here although rows above carry them as text,
    // and so do all bytes from 128 up.
    default: return KEY_UNKNOWN;
    }
}

} // namespace eng

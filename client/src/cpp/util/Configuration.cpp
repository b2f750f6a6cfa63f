#include "util/Configuration.h"

#include "util/Utils.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/GamepadState>
#include <eng/Key>
#include <eng/Logger>

#include <GameContract/SessionLogin.h>

#include <Ice/LocalException.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

static eng::Logger configurationLogger("com.corvane.client.util.Configuration", __FILE__);

namespace eng {

namespace {

// Sorted in byte order, with their values alongside.
const char* const displayModeNames[] = {"BORDERLESS_WINDOWED", "FULLSCREEN", "WINDOWED"};
const int displayModeValues[] = {3, 1, 2};

const char* const playerActionNames[] = {
    "CHEER",   "DASH",    "GATHER",       "HELLO",  "HELP",   "MOVE_DOWN", "MOVE_LEFT", "MOVE_RIGHT", "MOVE_UP",
    "POWERUP", "PRIMARY", "PUSH_TO_TALK", "RELIC1", "RELIC2", "RELIC3",    "SECONDARY", "SWAP",       "USE"};
const int playerActionValues[] = {11, 7, 10, 9, 8, 4, 5, 6, 3, 15, 1, 18, 12, 13, 14, 2, 17, 16};

} // namespace

ENG_DEFINE_ENUM_NAMES(GameClient::DisplayMode, displayModeNames, displayModeValues)
ENG_DEFINE_ENUM_NAMES(GameClient::PlayerAction, playerActionNames, playerActionValues)

} // namespace eng

namespace GameClient {

namespace {

const char UNSET[] = "UNSET";

// Value to name for the texts this class writes: a value without a name is "UNSET", where the
// engine's own conversion would throw.
template <class E>
std::string nameOrUnset(E value) {
    const char* name = eng::findEnumValue(eng::enumNameTable<E>(), static_cast<int>(value));
    return name ? name : UNSET;
}

template <class E>
bool hasName(E value) {
    return eng::findEnumValue(eng::enumNameTable<E>(), static_cast<int>(value)) != nullptr;
}

struct ActionDefaults {
    int32_t key;
    int32_t control; // -1: none
};

// Indexed by the action's value; row 0 stands for every value outside the table.
const ActionDefaults actionDefaults[] = {
    {eng::KEY_UNSET, -1},                              // outside the table
    {eng::KEY_UNSET, -1},                              // PRIMARY
    {eng::KEY_UNSET, eng::XBOX_TRIGGER_RIGHT},         // SECONDARY
    {eng::KEY_W, -1},                                  // MOVE_UP
    {eng::KEY_S, -1},                                  // MOVE_DOWN
    {eng::KEY_A, -1},                                  // MOVE_LEFT
    {eng::KEY_D, -1},                                  // MOVE_RIGHT
    {eng::KEY_SPACE, eng::XBOX_TRIGGER_LEFT},          // DASH
    {eng::KEY_Z, eng::XBOX_DPAD_UP},                   // HELP
    {eng::KEY_X, eng::XBOX_DPAD_LEFT},                 // HELLO
    {eng::KEY_C, eng::XBOX_DPAD_RIGHT},                // GATHER
    {eng::KEY_V, eng::XBOX_DPAD_DOWN},                 // CHEER
    {eng::KEY_ONE, eng::XBOX_BUTTON_X},                // RELIC1
    {eng::KEY_TWO, eng::XBOX_BUTTON_Y},                // RELIC2
    {eng::KEY_THREE, eng::XBOX_BUTTON_B},              // RELIC3
    {eng::KEY_FOUR, eng::XBOX_BUTTON_RSHOULDER},       // POWERUP
    {eng::KEY_E, eng::XBOX_BUTTON_A},                  // USE
    {eng::KEY_TAB, eng::XBOX_BUTTON_LSHOULDER},        // SWAP
    {eng::KEY_G, -1},                                  // PUSH_TO_TALK
};

const ActionDefaults& defaultsOf(PlayerAction action) {
    const int32_t value = static_cast<int32_t>(action);
    const int32_t rows = static_cast<int32_t>(sizeof(actionDefaults) / sizeof(actionDefaults[0]));
    return actionDefaults[value > 0 && value < rows ? value : 0];
}

bool holdsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The file's syntax drops unescaped blanks at a value's ends and escapes only the space among them:
// a value with a tab among the blanks at either end ("x\t", "x\t ", " \tx"), like one with a line
// break, would read back as another value.
bool fileCanHold(const std::string& value) {
    if (holdsLineBreak(value)) return false;
    const std::size_t firstTab = value.find('\t');
    if (firstTab == std::string::npos) return true;
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t");
    return first != std::string::npos && firstTab > first && value.rfind('\t') < last;
}

// Secrets never reach the file: IceSSL's passwords, any other password property, and the
// per-run login secret, whatever prefix they were set under.
bool isSecretKey(const std::string& key) {
    const std::string lower = toLower(key);
    return lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos;
}

// The Ice property-file syntax: in a key, '\\', '#' and '=' are escaped; in a value, '\\' and
// '#', and blanks at either end (the reader drops unescaped ones there).
std::string escapeKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '\\' || c == '#' || c == '=') out += '\\';
        out += c;
    }
    return out;
}

std::string escapeValue(const std::string& value) {
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool edgeBlank = c == ' ' && (first == std::string::npos || i < first || i > last);
        if (c == '\\' || c == '#' || edgeBlank) out += '\\';
        out += c;
    }
    return out;
}

std::string printable(const std::string& key) {
    std::string out = key;
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// A value or line as a Warn shows it: one line, control bytes as '?', at most 80 bytes.
std::string shown(const std::string& text) {
    const std::size_t most = 80;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (text.size() > most) out += "...";
    return out;
}

enum class LineKind { Nothing, Setting, Invalid };

// One line in the Ice property-file syntax, as Ice's own reader takes it: '#' starts a comment;
// the first unescaped '=' ends the key; blanks around key and value are dropped unless escaped;
// "\\", "\#" and "\=" stand for the character, "\ " for a kept blank, and a backslash before
// anything else stays as it is. A line with a key and no '=', or a '=' without a key, is invalid.
LineKind parseLine(const std::string& line, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    bool inValue = false;
    std::string whitespace;
    std::string escapedSpace;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (c == '#') break;
        if (!inValue) {
            if (c == '\\') {
                if (i + 1 < line.size()) {
                    c = line[++i];
                    if (c == '\\' || c == '#' || c == '=') {
                        key += whitespace;
                        whitespace.clear();
                        key += c;
                    } else if (c == ' ') {
                        if (!key.empty()) whitespace += c;
                    } else {
                        key += whitespace;
                        whitespace.clear();
                        key += '\\';
                        key += c;
                    }
                } else {
                    key += whitespace;
                    key += c;
                }
            } else if (blank) {
                if (!key.empty()) whitespace += c;
            } else if (c == '=') {
                whitespace.clear();
                inValue = true;
            } else {
                key += whitespace;
                whitespace.clear();
                key += c;
            }
            continue;
        }
        if (c == '\\') {
            if (i + 1 < line.size()) {
                c = line[++i];
                if (c == ' ') {
                    whitespace += c;
                    escapedSpace += c;
                    continue;
                }
                value += value.empty() ? escapedSpace : whitespace;
                whitespace.clear();
                escapedSpace.clear();
                if (c != '\\' && c != '#' && c != '=') value += '\\';
                value += c;
            } else {
                value += value.empty() ? escapedSpace : whitespace;
                value += c;
            }
        } else if (blank) {
            if (!value.empty()) whitespace += c;
        } else {
            value += value.empty() ? escapedSpace : whitespace;
            whitespace.clear();
            escapedSpace.clear();
            value += c;
        }
    }
    value += escapedSpace;
    if ((!inValue && !key.empty()) || (inValue && key.empty())) return LineKind::Invalid;
    return key.empty() ? LineKind::Nothing : LineKind::Setting;
}

// A setting's name: printable ASCII without blanks. Anything else is no line the client (or Ice)
// wrote, so it is not kept to be written back.
bool isSettingName(const std::string& key) {
    for (char c : key) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return !key.empty();
}

// A whole number as Ice's property set reads one (getPropertyAsInt): the whole text, nothing after.
bool readWhole(const std::string& text, long long& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int value = 0;
    if (!(in >> value) || !in.eof()) return false;
    out = value;
    return true;
}

// A decimal as getFloat reads one: the whole text, nothing after, as readWhole reads a whole
// number ("0.5abc" and "0.5" followed by a zero byte are no decimal).
bool readFloat(const std::string& text, float& out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    float value = 0.0f;
    if (!(in >> value) || !in.eof() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

bool readDecimal(const std::string& text, double& out) {
    float value = 0.0f;
    if (!readFloat(text, value)) return false;
    out = value;
    return true;
}

enum class Kind { Whole, Decimal, DisplayModeName, KeyName, GamepadNames };

struct Rule {
    const char* key;
    Kind kind;
    double least;
    double most;
    const char* expected; // for the Warn
};

const double ANY_WHOLE_LEAST = INT_MIN;
const double ANY_WHOLE_MOST = INT_MAX;
// Seconds whose milliseconds still fit an int.
const double MOST_TIMEOUT_SECONDS = INT_MAX / 1000;

const Rule settingRules[] = {
    {"audio.mute", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"audio.disable", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"pushToTalk", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"screenauto", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"gammaCorrected", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"vsync", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"bloom", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"SSAO", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"FXAA", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"mouseCapture", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"Production", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"hardcore", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"firstLogin", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"runStatus", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"preload", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"NullHandleAbort", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number (0 for off)"},
    {"autolaunch", Kind::Whole, ANY_WHOLE_LEAST, ANY_WHOLE_MOST, "a whole number"},
    {"audio.maxchannels", Kind::Whole, 1, 1024, "a whole number from 1 to 1024"},
    // The menus scale with the window's height, and below 800 x 600 they no longer fit: at
    // 720 x 540 the video options' last rows run into each other, at 640 x 480 the login buttons
    // clip their labels too, and far below nothing can be read or clicked. No window is larger
    // than a GL frame buffer may be.
    {"screenwidth", Kind::Whole, 800, 16384, "a whole number of pixels from 800 to 16384"},
    {"screenheight", Kind::Whole, 600, 16384, "a whole number of pixels from 600 to 16384"},
    // The readers multiply seconds into int milliseconds; a timeout of 0 or less would end every
    // session, level or login at once.
    {"timeout.session", Kind::Whole, 1, MOST_TIMEOUT_SECONDS, "a whole number of seconds from 1 to 2147483"},
    {"timeout.level", Kind::Whole, 1, MOST_TIMEOUT_SECONDS, "a whole number of seconds from 1 to 2147483"},
    {"idleTimeout", Kind::Whole, 1, ANY_WHOLE_MOST, "a whole number of seconds above 0"},
    // Local play's 0 lets the system pick a free port; a router always has a port of its own.
    {"localPort", Kind::Whole, 0, 65535, "a port from 0 (a free one) to 65535"},
    {"onlinePort", Kind::Whole, 1, 65535, "a port from 1 to 65535"},
    // What the options' sliders can set.
    {"audio.gain", Kind::Decimal, 0, 1, "a decimal from 0 to 1"},
    {"audio.music.gain", Kind::Decimal, 0, 1, "a decimal from 0 to 1"},
    {"audio.sound.gain", Kind::Decimal, 0, 1, "a decimal from 0 to 1"},
    {"gamma", Kind::Decimal, 0.1, 10, "a decimal from 0.1 to 10"},
    {"displaymode", Kind::DisplayModeName, 0, 0, "FULLSCREEN, WINDOWED or BORDERLESS_WINDOWED"},
};

bool isKeyName(const std::string& text) {
    if (text == UNSET) return true;
    try {
        eng::Key::fromName(text);
        return true;
    } catch (const eng::IllegalArgumentException&) {
        return false;
    }
}

// As getControllerBinding splits and reads them.
bool areGamepadNames(const std::string& text) {
    if (text == Configuration::CONTROLLER_NONE) return true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        try {
            eng::GamepadState::controlFromName(text.substr(start, bar - start));
        } catch (const eng::IllegalArgumentException&) {
            return false;
        }
        start = bar + 1;
    }
    return true;
}

bool satisfies(const Rule& rule, const std::string& value) {
    switch (rule.kind) {
    case Kind::Whole: {
        long long n = 0;
        return readWhole(value, n) && n >= rule.least && n <= rule.most;
    }
    case Kind::Decimal: {
        double d = 0.0;
        return readDecimal(value, d) && d >= rule.least && d <= rule.most;
    }
    case Kind::DisplayModeName: {
        int mode = 0;
        return eng::findEnumName(eng::enumNameTable<DisplayMode>(), value, mode);
    }
    case Kind::KeyName: return isKeyName(value);
    case Kind::GamepadNames: return areGamepadNames(value);
    }
    return false;
}

} // namespace

Configuration::Configuration(const Ice::PropertiesPtr& communicatorProperties, bool configureLogging)
    : m_communicatorProperties(communicatorProperties), m_dirty(false), m_configureLogging(configureLogging) {
    load();
}

bool Configuration::isSaved(const std::string& key) { return key != "Ice.NullHandleAbort" && !isSecretKey(key); }

bool Configuration::readFile(const std::string& path, std::string& error, std::vector<std::string>& warnings) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        error = eng::formatString("cannot open `%s': %s", path, std::strerror(errno));
        return false;
    }
    std::string line, key, value;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A byte-order mark before the first line, as an editor may write.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const LineKind kind = parseLine(line, key, value);
        if (kind == LineKind::Nothing) continue;
        const char* why = nullptr;
        if (kind == LineKind::Invalid)
            why = "no key=value setting";
        else if (!isSettingName(key))
            why = "no setting's name";
        else if (!fileCanHold(value))
            why = "a value with a line break or a tab among the blanks at an end";
        if (!why) {
            try {
                m_properties->setProperty(key, value);
                continue;
            } catch (const Ice::LocalException&) {
                why = "refused by the property set";
            }
        }
        // The text only when it cannot be a secret's line.
        const std::string lower = toLower(line);
        const bool secret = lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos;
        warnings.push_back(eng::formatString("%s line %d dropped, %s: %s", FILE_NAME, number, why,
                                             secret ? std::string("(not shown)") : shown(line)));
    }
    return true;
}

void Configuration::dropUnreadableSettings(std::vector<std::string>& warnings) {
    std::vector<Rule> rules(std::begin(settingRules), std::end(settingRules));
    std::vector<std::string> bindingKeys;
    const eng::EnumNameTable& actions = eng::enumNameTable<PlayerAction>();
    for (std::size_t i = 0; i < actions.size; ++i) {
        bindingKeys.push_back(std::string(KEY_BINDING_PREFIX) + actions.names[i]);
        bindingKeys.push_back(std::string(CONTROLLER_BINDING_PREFIX) + actions.names[i]);
    }
    for (std::size_t i = 0; i < bindingKeys.size(); ++i) {
        const bool key = i % 2 == 0;
        rules.push_back(Rule{bindingKeys[i].c_str(), key ? Kind::KeyName : Kind::GamepadNames, 0, 0,
                             key ? "a key's name, or UNSET" : "gamepad controls' names joined with |, or NONE"});
    }
    for (const Rule& rule : rules) {
        const std::string value = m_properties->getProperty(rule.key);
        if (value.empty() || satisfies(rule, value)) continue;
        warnings.push_back(eng::formatString("Setting %s=%s cannot be read (it should be %s); the default is used",
                                             rule.key, shown(value), rule.expected));
        m_properties->setProperty(rule.key, "");
    }
}

void Configuration::load() {
    m_properties = m_communicatorProperties->clone();
    // The communicator's log file is the default: it names this folder's log by its absolute
    // path, which must never reach the file (a profile copied elsewhere would log into the old
    // folder). Only the file's own value, relative to the folder, stays in the set.
    m_defaultLogFile = m_properties->getProperty(LOG_FILE);
    m_properties->setProperty(LOG_FILE, "");
    m_folder.clear();
    std::string error;
    // Logged once the file's logging settings are in force, so that they reach the log file.
    std::vector<std::string> warnings;
    try {
        m_folder = eng::simplifyPath(getUserDataPath());
        readFile(m_folder + "/" + FILE_NAME, error, warnings);
    } catch (const eng::Exception& e) {
        // No per-user folder: the settings are the copied ones.
        error = e.message();
    }
    if (!error.empty()) {
        std::cerr << "\nerror reading " << error << std::endl;
        ENG_LOG_ERROR(configurationLogger, "error reading %s: %s", FILE_NAME, error);
    }
    dropUnreadableSettings(warnings);
    mendLogFile(warnings);
    if (m_configureLogging) configureLogging();
    for (const std::string& warning : warnings) ENG_LOG_WARN(configurationLogger, "%s", warning);
}

void Configuration::mendLogFile(std::vector<std::string>& warnings) {
    const std::string value = m_properties->getProperty(LOG_FILE);
    if (value.empty()) return;
    // A name below the folder; '%' would bring in an environment variable's path.
    if (!m_folder.empty() && eng::isSafeRelativePath(value) && value.find('%') == std::string::npos) return;
    m_properties->setProperty(LOG_FILE, "");
    // Earlier versions wrote this folder's own log by its absolute path: that is the default.
    if (!m_defaultLogFile.empty() && eng::simplifyPath(value) == m_defaultLogFile) return;
    warnings.push_back(eng::formatString("Setting %s=%s is not obeyed (it should be a file name in the folder of %s, "
                                         "which a copied or moved profile keeps); the log is %s",
                                         LOG_FILE, shown(value), FILE_NAME,
                                         m_defaultLogFile.empty() ? std::string("the default") : m_defaultLogFile));
}

std::string Configuration::getLogFile() const {
    const std::string value = m_properties->getProperty(LOG_FILE);
    if (value.empty() || m_folder.empty()) return m_defaultLogFile;
    return m_folder + "/" + value;
}

void Configuration::configureLogging() {
    std::map<std::string, std::string> logging;
    const Ice::PropertyDict log4j = m_properties->getPropertiesForPrefix("log4j.");
    logging.insert(log4j.begin(), log4j.end());
    const std::string logFile = getLogFile();
    if (!logFile.empty()) logging[LOG_FILE] = logFile;
    const std::string abortFlag = m_properties->getProperty(NULL_HANDLE_ABORT);
    if (!abortFlag.empty()) logging[NULL_HANDLE_ABORT] = abortFlag;
    eng::configureLogging(logging);
}

std::string Configuration::fileText(std::vector<std::string>& skipped) const {
    std::string text;
    const Ice::PropertyDict all = m_properties->getPropertiesForPrefix("");
    for (const auto& p : all) {
        const std::string& key = p.first;
        if (!isSaved(key)) continue;
        if (holdsLineBreak(key) || !fileCanHold(p.second)) {
            skipped.push_back(key);
            continue;
        }
        text += escapeKey(key);
        text += '=';
        text += escapeValue(p.second);
        text += '\n';
    }
    return text;
}

void Configuration::save() {
    if (!m_dirty) return;
    std::vector<std::string> skipped;
    const std::string text = fileText(skipped);
    for (const std::string& key : skipped)
        ENG_LOG_WARN(configurationLogger,
                     "not saving property %s: its key or value holds a line break (or its value a tab among the blanks "
                     "at an end)",
                     printable(key));

    std::string folder;
    try {
        folder = eng::simplifyPath(getUserDataPath());
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(configurationLogger, "Cannot save %s: %s", FILE_NAME, e.message());
        return;
    }
    const std::string path = folder + "/" + FILE_NAME;
    bool opened = false;
    const int error = eng::replaceFileContents(path, text.data(), text.size(), &opened);
    if (error != 0) {
        if (!opened) std::cerr << "\nCannot open file for writing: " << path << std::endl;
        ENG_LOG_ERROR(configurationLogger, "Cannot write %s: %s", path, std::strerror(error));
        return;
    }
    m_dirty = false;
}

ConfigurationState Configuration::saveState() const {
    ConfigurationState state;
    state.properties = m_properties->clone();
    state.dirty = m_dirty;
    return state;
}

void Configuration::restoreState(const ConfigurationState& state) {
    // A clone, so that the snapshot stays as it was for a second restore.
    m_properties = state.properties->clone();
    m_dirty = state.dirty;
}

void Configuration::store(const std::string& key, const std::string& value) {
    if (holdsLineBreak(key) || holdsLineBreak(value))
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("a setting may not hold a line break: %s", printable(key)));
    m_properties->setProperty(key, value);
    m_dirty = true;
}

void Configuration::setBool(const std::string& key, bool value) { store(key, value ? "1" : "0"); }

void Configuration::setInt(const std::string& key, int value) { store(key, eng::formatString("%d", value)); }

void Configuration::setFloat(const std::string& key, float value) { store(key, eng::formatString("%.4f", value)); }

void Configuration::resetProperty(const std::string& key) { store(key, std::string()); }

float Configuration::getFloat(const std::string& key, float defaultValue) const {
    float value = 0.0f;
    return readFloat(m_properties->getProperty(key), value) ? value : defaultValue;
}

bool Configuration::getBool(const char* key, bool defaultValue) const {
    return m_properties->getPropertyAsIntWithDefault(key, defaultValue ? 1 : 0) != 0;
}

void Configuration::setTextOnChange(const char* key, const char* defaultValue, const std::string& value) {
    if (m_properties->getPropertyWithDefault(key, defaultValue) != value) store(key, value);
}

void Configuration::setBoolOnChange(const char* key, bool defaultValue, bool value) {
    if (getBool(key, defaultValue) != value) setBool(key, value);
}

void Configuration::setIntOnChange(const char* key, int defaultValue, int value) {
    if (m_properties->getPropertyAsIntWithDefault(key, defaultValue) != value) setInt(key, value);
}

void Configuration::resetIfPresent(const std::string& key) {
    if (!m_properties->getProperty(key).empty()) resetProperty(key);
}

std::string Configuration::getAudioDevice() const { return m_properties->getProperty(AUDIO_DEVICE); }

void Configuration::setAudioDevice(const std::string& device) { store(AUDIO_DEVICE, device); }

void Configuration::resetAudioDevice() { resetIfPresent(AUDIO_DEVICE); }

void Configuration::setAudioMute(bool mute) { setBoolOnChange(AUDIO_MUTE, false, mute); }

DisplayMode Configuration::getDisplayMode() const {
    return eng::enumFromName<DisplayMode>(m_properties->getPropertyWithDefault(DISPLAY_MODE, "FULLSCREEN"));
}

void Configuration::setDisplayMode(DisplayMode mode) {
    if (!hasName(mode))
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("unknown display mode %d", static_cast<int>(mode)));
    store(DISPLAY_MODE, nameOrUnset(mode));
}

void Configuration::resetDisplayMode() { resetIfPresent(DISPLAY_MODE); }

void Configuration::setScreenWidth(int width) { setIntOnChange(SCREEN_WIDTH, 1024, width); }

void Configuration::resetScreenWidth() { resetIfPresent(SCREEN_WIDTH); }

int Configuration::getScreenHeight() const { return m_properties->getPropertyAsIntWithDefault(SCREEN_HEIGHT, 768); }

void Configuration::setScreenHeight(int height) { setIntOnChange(SCREEN_HEIGHT, 768, height); }

void Configuration::resetScreenHeight() { resetIfPresent(SCREEN_HEIGHT); }

void Configuration::setScreenAuto() {
    if (!getBool(SCREEN_AUTO, false)) setBool(SCREEN_AUTO, true);
}

std::string Configuration::getAspectRatio() const { return m_properties->getPropertyWithDefault(ASPECT_RATIO, "4:3"); }

void Configuration::setAspectRatio(const std::string& ratio) { setTextOnChange(ASPECT_RATIO, "4:3", ratio); }

void Configuration::resetAspectRatio() { resetIfPresent(ASPECT_RATIO); }

void Configuration::resetGamma() { resetIfPresent(GAMMA); }

void Configuration::setGammaCorrected(bool corrected) { setBoolOnChange(GAMMA_CORRECTED, false, corrected); }

void Configuration::resetGammaCorrected() { resetIfPresent(GAMMA_CORRECTED); }

void Configuration::setVsync(bool vsync) { setBoolOnChange(VSYNC, true, vsync); }

void Configuration::resetVsync() { resetIfPresent(VSYNC); }

void Configuration::setBloom(bool bloom) { setBoolOnChange(BLOOM, false, bloom); }

void Configuration::resetBloom() { resetIfPresent(BLOOM); }

void Configuration::setSSAO(bool ssao) { setBoolOnChange(SSAO, false, ssao); }

void Configuration::resetSSAO() { resetIfPresent(SSAO); }

void Configuration::setFXAA(bool fxaa) { setBoolOnChange(FXAA, false, fxaa); }

void Configuration::resetFXAA() { resetIfPresent(FXAA); }

std::string Configuration::getHost() const { return m_properties->getProperty(HOST); }

void Configuration::setHost(const std::string& host) { setTextOnChange(HOST, "", host); }

bool Configuration::isProduction() const { return getBool(PRODUCTION, true); }

std::string Configuration::getProductionHost() const {
    const std::string host = m_properties->getProperty(PRODUCTION_HOST);
    return host.empty() ? std::string(DEFAULT_PRODUCTION_HOST) : host;
}

int Configuration::getLocalPort() const {
    const int port = m_properties->getPropertyAsIntWithDefault(LOCAL_PORT, GameContract::LocalSessionPort);
    return port >= 0 && port <= 65535 ? port : GameContract::LocalSessionPort;
}

int Configuration::getOnlinePort() const {
    const int port = m_properties->getPropertyAsIntWithDefault(ONLINE_PORT, GameContract::SecureSessionPort);
    return port > 0 && port <= 65535 ? port : GameContract::SecureSessionPort;
}

std::string Configuration::getLastLevel() const { return m_properties->getProperty(LAST_LEVEL); }

void Configuration::setLastLevel(const std::string& level) { setTextOnChange(LAST_LEVEL, "", level); }

bool Configuration::getHardcore() const { return getBool(HARDCORE, false); }

void Configuration::setHardcore(bool hardcore) { setBoolOnChange(HARDCORE, false, hardcore); }

void Configuration::clearFirstLogin() {
    if (getBool(FIRST_LOGIN, true)) setBool(FIRST_LOGIN, false);
}

void Configuration::clearRunStatus() {
    if (getBool(RUN_STATUS, false)) setBool(RUN_STATUS, false);
}

int Configuration::getSessionTimeout() const {
    // Held to the range of an int: a huge setting means "very long", not a negative timeout.
    const long long ms = 1000LL * m_properties->getPropertyAsIntWithDefault(SESSION_TIMEOUT, 60);
    if (ms > INT_MAX) return INT_MAX;
    if (ms < INT_MIN) return INT_MIN;
    return static_cast<int>(ms);
}

std::string Configuration::getLod() const { return m_properties->getPropertyWithDefault(LOD, "HIGH"); }

bool Configuration::isPreload() const { return getBool(PRELOAD, true); }

bool Configuration::isStaticCacheZip() const { return m_properties->getProperty(STATIC_CACHE) == "zip"; }

std::string Configuration::getActionName(PlayerAction action) { return nameOrUnset(action); }

int32_t Configuration::getKeyBinding(PlayerAction action) const {
    const std::string name = m_properties->getProperty(KEY_BINDING_PREFIX + getActionName(action));
    if (name.empty()) return defaultsOf(action).key;
    // setKeyBinding writes the engine's "UNSET" for no key; it reads back as no key.
    if (name == UNSET) return eng::KEY_UNSET;
    return eng::Key::fromName(name);
}

void Configuration::setKeyBinding(PlayerAction action, int32_t key) {
    store(KEY_BINDING_PREFIX + getActionName(action), eng::Key::name(key));
}

void Configuration::resetKeyBinding(PlayerAction action) { resetIfPresent(KEY_BINDING_PREFIX + getActionName(action)); }

std::vector<int32_t> Configuration::getControllerBinding(PlayerAction action) const {
    const std::string text = m_properties->getProperty(CONTROLLER_BINDING_PREFIX + getActionName(action));
    std::vector<int32_t> controls;
    if (text.empty()) {
        const int32_t control = defaultsOf(action).control;
        if (control >= 0) controls.push_back(control);
        return controls;
    }
    if (text == CONTROLLER_NONE) return controls;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        controls.push_back(eng::GamepadState::controlFromName(text.substr(start, bar - start)));
        start = bar + 1;
    }
    return controls;
}

void Configuration::setControllerBinding(PlayerAction action, const std::vector<int32_t>& controls) {
    std::string text;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const std::string name = eng::GamepadState::controlName(controls[i]);
        // An empty name would store a binding that can never be read back.
        if (name.empty())
            throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                                eng::formatString("unknown gamepad control %d", controls[i]));
        if (i > 0) text += '|';
        text += name;
    }
    store(CONTROLLER_BINDING_PREFIX + getActionName(action), controls.empty() ? std::string(CONTROLLER_NONE) : text);
}

void Configuration::resetControllerBinding(PlayerAction action) {
    resetIfPresent(CONTROLLER_BINDING_PREFIX + getActionName(action));
}

} // namespace GameClient

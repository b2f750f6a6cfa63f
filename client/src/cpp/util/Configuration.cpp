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
#include <cstring>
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

} // namespace

Configuration::Configuration(const Ice::PropertiesPtr& communicatorProperties)
    : m_communicatorProperties(communicatorProperties), m_dirty(false) {
    load();
}

void Configuration::load() {
    m_properties = m_communicatorProperties->clone();
    try {
        const std::string path = eng::simplifyPath(getUserDataPath()) + "/" + FILE_NAME;
        m_properties->load(path);
    } catch (const Ice::FileException& e) {
        std::ostringstream text;
        text << e;
        std::cerr << "\nerror reading " << text.str() << std::endl;
        ENG_LOG_ERROR(configurationLogger, "error reading %s: %s", FILE_NAME, text.str());
    } catch (const eng::Exception& e) {
        // No per-user folder: the settings are the copied ones.
        std::cerr << "\nerror reading " << e.message() << std::endl;
        ENG_LOG_ERROR(configurationLogger, "error reading %s: %s", FILE_NAME, e.message());
    }

    std::map<std::string, std::string> logging;
    const Ice::PropertyDict log4j = m_properties->getPropertiesForPrefix("log4j.");
    logging.insert(log4j.begin(), log4j.end());
    const std::string abortFlag = m_properties->getProperty(NULL_HANDLE_ABORT);
    if (!abortFlag.empty()) logging[NULL_HANDLE_ABORT] = abortFlag;
    eng::configureLogging(logging);
}

std::string Configuration::fileText(std::vector<std::string>& skipped) const {
    std::string text;
    const Ice::PropertyDict all = m_properties->getPropertiesForPrefix("");
    for (const auto& p : all) {
        const std::string& key = p.first;
        if (key == "Ice.NullHandleAbort" || isSecretKey(key)) continue;
        if (holdsLineBreak(key) || holdsLineBreak(p.second)) {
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
        ENG_LOG_WARN(configurationLogger, "not saving property %s: its key or value holds a line break", printable(key));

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
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << defaultValue;
    std::istringstream in(m_properties->getPropertyWithDefault(key, out.str()));
    in.imbue(std::locale::classic());
    float value = 0.0f;
    if (!(in >> value)) return defaultValue;
    return value;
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

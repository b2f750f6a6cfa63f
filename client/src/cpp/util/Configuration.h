// The client's user settings: video and audio options, the last host and level, one-time flags,
// timeouts, the player's key and gamepad bindings, and the logging configuration.
//
// The settings live in an Ice property set of the configuration's own: a clone of the property
// set it is made from (so command-line options and the defaults the client set beforehand are
// included) overlaid with the per-user file "tqv.properties". The configuration never writes into
// the set it was made from, so the file cannot change the properties the client connects with.
//
// Readers may read the property set (getProperties) directly with the defaults listed beside the
// key names below; writers go through the setters, which keep the dirty flag. No setter accepts a
// key or value holding CR or LF (eng::IllegalArgumentException), so no value can add lines to the
// file.
//
// No setting stops the game: loading checks every key the client reads against its type and
// range (a display-mode name, key and gamepad names, whole numbers, decimals, timeouts above 0
// whose milliseconds fit an int) and drops a value that fails, with a Warn that names the key and
// the value, so that its reader gets the default. Lines of the file that are no setting (no
// "key=value", a key of blanks, control or non-ASCII bytes, a value holding CR) are dropped with a
// Warn too, and so are never written back.
//
// The file is written whole, sorted by key, "key=value" per line with "\n" line ends, in the Ice
// property-file syntax ('\\', '#' and '=' escaped, blanks at a value's ends escaped), so that it
// reads back to the same values. It never holds a secret: keys that name a password or a secret
// (any letter case, IceSSL's passwords among them) are left out, and so is "Ice.NullHandleAbort".
//
// Used on the main thread only; no locking.
#ifndef GAMECLIENT_UTIL_CONFIGURATION_H
#define GAMECLIENT_UTIL_CONFIGURATION_H

#include <eng/EnumNames>
#include <eng/Handle>

#include <Ice/Properties.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

enum class DisplayMode : int32_t {
    FULLSCREEN = 1,
    WINDOWED = 2,
    BORDERLESS_WINDOWED = 3,
};

// The bindable commands; their names are the suffixes of the "bind." and "controller." keys.
enum class PlayerAction : int32_t {
    PRIMARY = 1,
    SECONDARY = 2,
    MOVE_UP = 3,
    MOVE_DOWN = 4,
    MOVE_LEFT = 5,
    MOVE_RIGHT = 6,
    DASH = 7,
    HELP = 8,
    HELLO = 9,
    GATHER = 10,
    CHEER = 11,
    RELIC1 = 12,
    RELIC2 = 13,
    RELIC3 = 14,
    POWERUP = 15,
    USE = 16,
    SWAP = 17,
    PUSH_TO_TALK = 18,
};

// A snapshot that the options dialog takes when it opens and restores when its changes are
// cancelled.
struct ConfigurationState {
    Ice::PropertiesPtr properties; // a clone of the user property set
    bool dirty = false;
};

class Configuration : public virtual EngObject {
public:
    // The file's name in the per-user data folder.
    static constexpr const char* FILE_NAME = "tqv.properties";

    // Keys, with the default a reader uses when the key is absent.
    static constexpr const char* AUDIO_DEVICE = "audio.device";           // text, empty
    static constexpr const char* AUDIO_GAIN = "audio.gain";               // float, 1.0
    static constexpr const char* AUDIO_MUSIC_GAIN = "audio.music.gain";   // float, 1.0
    static constexpr const char* AUDIO_SOUND_GAIN = "audio.sound.gain";   // float, 1.0
    static constexpr const char* AUDIO_MUTE = "audio.mute";               // bool, 0
    static constexpr const char* AUDIO_MAX_CHANNELS = "audio.maxchannels"; // int, 32
    static constexpr const char* AUDIO_DISABLE = "audio.disable";         // bool, 0
    static constexpr const char* PUSH_TO_TALK = "pushToTalk";             // bool, 1
    static constexpr const char* DISPLAY_MODE = "displaymode";            // DisplayMode name, FULLSCREEN
    static constexpr const char* SCREEN_WIDTH = "screenwidth";            // int, 1024
    static constexpr const char* SCREEN_HEIGHT = "screenheight";          // int, 768
    static constexpr const char* SCREEN_AUTO = "screenauto";              // bool, 0
    static constexpr const char* ASPECT_RATIO = "aspectratio";            // text, "4:3"
    static constexpr const char* GAMMA = "gamma";                         // float, 1.0
    static constexpr const char* GAMMA_CORRECTED = "gammaCorrected";      // bool, 0
    static constexpr const char* VSYNC = "vsync";                         // bool, 1
    static constexpr const char* BLOOM = "bloom";                         // bool, 0
    static constexpr const char* SSAO = "SSAO";                           // bool, 0
    static constexpr const char* FXAA = "FXAA";                           // bool, 0
    static constexpr const char* MOUSE_CAPTURE = "mouseCapture";          // bool, 1
    static constexpr const char* HOST = "host";                           // text, empty
    static constexpr const char* PRODUCTION = "Production";               // bool, 1
    static constexpr const char* PRODUCTION_HOST = "productionHost";      // text, DEFAULT_PRODUCTION_HOST
    static constexpr const char* DEFAULT_PRODUCTION_HOST = "login.thornquill.net";
    static constexpr const char* LOCAL_PORT = "localPort";                // int, 4063; 0: a free port
    static constexpr const char* ONLINE_PORT = "onlinePort";              // int, 4064
    static constexpr const char* LAST_LEVEL = "lastLevel";                // text, empty
    static constexpr const char* HARDCORE = "hardcore";                   // bool, 0
    static constexpr const char* FIRST_LOGIN = "firstLogin";              // bool, 1
    static constexpr const char* AUTOLAUNCH = "autolaunch";               // int, 0
    static constexpr const char* RUN_STATUS = "runStatus";                // bool, 0
    static constexpr const char* SESSION_TIMEOUT = "timeout.session";     // int seconds, 60
    static constexpr const char* LEVEL_TIMEOUT = "timeout.level";         // int seconds, 10
    static constexpr const char* IDLE_TIMEOUT = "idleTimeout";            // int seconds, 300
    static constexpr const char* LOD = "lod";                             // text, "HIGH"
    static constexpr const char* PRELOAD = "preload";                     // bool, 1
    static constexpr const char* STATIC_CACHE = "staticCache";            // text, empty
    static constexpr const char* NULL_HANDLE_ABORT = "NullHandleAbort";   // bool, the flag as it is
    // The log's file, relative to the per-user folder; absent: the communicator's (the client's
    // "tqv.log" in the folder). Anything else (an absolute path, "..") is dropped at load.
    static constexpr const char* LOG_FILE = "log4j.appender.A.File";
    static constexpr const char* KEY_BINDING_PREFIX = "bind.";            // + action name: key name
    static constexpr const char* CONTROLLER_BINDING_PREFIX = "controller."; // + action name
    // A gamepad binding stored as explicitly unbound.
    static constexpr const char* CONTROLLER_NONE = "NONE";

    // Keeps `communicatorProperties` (never written to), then loads. Without `configureLogging`
    // loading leaves the process's logging and null-handle abort flag alone (the file's fuzz
    // target, which must not create the appenders a mutated file names).
    explicit Configuration(const Ice::PropertiesPtr& communicatorProperties, bool configureLogging = true);

    // Rebuilds the property set from a clone of the communicator's properties and the file, read
    // in the Ice property-file syntax (dropping unsaved changes); drops what cannot be read (see
    // the top of this file); then replaces the logging levels and appenders as a whole with the
    // "log4j." keys, and sets the null-handle abort flag from "NullHandleAbort". A missing or
    // unreadable file (or no per-user folder) is reported on standard error and logged at Error;
    // the copied properties stay. The dirty flag is not changed.
    void load();
    // When dirty: writes the file to a temporary file in the same folder, flushes it and renames
    // it over "tqv.properties"; dirty is cleared only then. A failure is logged at Error and
    // leaves dirty set, so a later save tries again. A property whose key or value holds CR or LF
    // is left out with a Warn.
    void save();

    Ice::PropertiesPtr getProperties() const { return m_properties; }
    // Whether save writes the key: not "Ice.NullHandleAbort" and no password or secret.
    static bool isSaved(const std::string& key);
    ConfigurationState saveState() const;
    // Puts a clone of the snapshot's properties in place and restores its dirty flag.
    void restoreState(const ConfigurationState& state);

    // Generic writers; each marks the configuration dirty.
    void setBool(const std::string& key, bool value); // "0" or "1"
    void setInt(const std::string& key, int value);   // "%d"
    void setFloat(const std::string& key, float value); // "%.4f"
    // Stores the empty string, which removes the key.
    void resetProperty(const std::string& key);
    // The key parsed as a float; the default when absent or not a number.
    float getFloat(const std::string& key, float defaultValue) const;
    // The log file that loading applied: the file's LOG_FILE below the per-user folder, or the
    // communicator's; empty when neither names one.
    std::string getLogFile() const;

    std::string getAudioDevice() const;
    void setAudioDevice(const std::string& device);
    void resetAudioDevice();
    void setAudioMute(bool mute);

    // Throws eng::IllegalArgumentException "unknown enumeration value %s" for a stored text that
    // names no display mode.
    DisplayMode getDisplayMode() const;
    // eng::IllegalArgumentException for a value that has no name (it could not be read back).
    void setDisplayMode(DisplayMode mode);
    void resetDisplayMode();
    void setScreenWidth(int width);
    void resetScreenWidth();
    int getScreenHeight() const;
    void setScreenHeight(int height);
    void resetScreenHeight();
    // Raises the flag once; later calls change nothing.
    void setScreenAuto();
    std::string getAspectRatio() const;
    void setAspectRatio(const std::string& ratio);
    void resetAspectRatio();
    void resetGamma();
    void setGammaCorrected(bool corrected);
    void resetGammaCorrected();
    void setVsync(bool vsync);
    void resetVsync();
    void setBloom(bool bloom);
    void resetBloom();
    void setSSAO(bool ssao);
    void resetSSAO();
    void setFXAA(bool fxaa);
    void resetFXAA();

    std::string getHost() const;
    void setHost(const std::string& host);
    bool isProduction() const;
    // The production router's host; the default when the property is absent or empty.
    std::string getProductionHost() const;
    // The port of local play, where the in-process server listens on 127.0.0.1; 0 lets the
    // system pick a free one. The default (4063) when absent or no port.
    int getLocalPort() const;
    // The online router's port, for the production host and a typed host alike; the default
    // (4064) when absent or no port.
    int getOnlinePort() const;
    std::string getLastLevel() const;
    void setLastLevel(const std::string& level);
    bool getHardcore() const;
    void setHardcore(bool hardcore);
    void clearFirstLogin();
    void clearRunStatus();
    // "timeout.session" in milliseconds.
    int getSessionTimeout() const;
    std::string getLod() const;
    bool isPreload() const;
    // True only for the exact text "zip".
    bool isStaticCacheZip() const;

    // Bindings. An action's name, or "UNSET" for a value outside the table.
    static std::string getActionName(PlayerAction action);
    // The key stored under "bind." + name, else the action's default (0: no key). The stored
    // text "UNSET", the engine's name of the code 0, reads as no key. eng::IllegalArgumentException
    // "unknown enumeration value %s" for any other text that names no key.
    int32_t getKeyBinding(PlayerAction action) const;
    // Stores the key's engine name ("UNSET" for 0 and unknown codes) and marks dirty, always.
    void setKeyBinding(PlayerAction action, int32_t key);
    void resetKeyBinding(PlayerAction action);
    // The gamepad controls stored under "controller." + name, in order: the action's default when
    // absent or empty, none for "NONE". Names are split at each "|"; a trailing "|" adds nothing,
    // an empty name between two throws "unknown enumeration value " (nothing stored changes).
    std::vector<int32_t> getControllerBinding(PlayerAction action) const;
    // Stores "NONE" for an empty list, else the controls' names joined with "|"; marks dirty,
    // always. eng::IllegalArgumentException, with nothing stored, for a code that names no control.
    void setControllerBinding(PlayerAction action, const std::vector<int32_t>& controls);
    void resetControllerBinding(PlayerAction action);

private:
    // Every write goes through here: refuses CR and LF, stores, marks dirty.
    void store(const std::string& key, const std::string& value);
    void setTextOnChange(const char* key, const char* defaultValue, const std::string& value);
    void setBoolOnChange(const char* key, bool defaultValue, bool value);
    void setIntOnChange(const char* key, int defaultValue, int value);
    // Removes the key when it is present.
    void resetIfPresent(const std::string& key);
    bool getBool(const char* key, bool defaultValue) const;
    // The whole file as it is written; keys left out for a line break are added to `skipped`.
    std::string fileText(std::vector<std::string>& skipped) const;
    // Reads the file's settings into m_properties, adding a warning for each line dropped; false
    // (with `error`) when it cannot be opened.
    bool readFile(const std::string& path, std::string& error, std::vector<std::string>& warnings);
    // Drops each value of a key the client reads that its reader cannot use, adding a warning.
    void dropUnreadableSettings(std::vector<std::string>& warnings);
    // Drops a LOG_FILE value that is no name below the per-user folder, adding a warning unless
    // it is this folder's default log written by its absolute path (as earlier versions did).
    void mendLogFile(std::vector<std::string>& warnings);
    // The logging levels and appenders of the "log4j." keys, and the null-handle abort flag.
    void configureLogging();

    Ice::PropertiesPtr m_communicatorProperties;
    Ice::PropertiesPtr m_properties;
    // The per-user folder as loading found it (empty: none), and the communicator's log file.
    std::string m_folder;
    std::string m_defaultLogFile;
    bool m_dirty;
    bool m_configureLogging;
};

} // namespace GameClient

namespace eng {
ENG_DECLARE_ENUM_NAMES(GameClient::DisplayMode);
ENG_DECLARE_ENUM_NAMES(GameClient::PlayerAction);
} // namespace eng

#endif

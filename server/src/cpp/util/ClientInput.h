// What the servers take from a client's text before it reaches a record, a look-up or a log.
//
// Any client can send any bytes, up to Ice's message limit, in every string of a request. Ids and
// names that a record keeps are checked where they enter: content ids against the catalogue,
// free names against the rules below. Their length is checked before anything is looked up, and a
// log line or a refusal quotes only the first bytes of what the client sent.
#ifndef LEVELSERVER_UTIL_CLIENTINPUT_H
#define LEVELSERVER_UTIL_CLIENTINPUT_H

#include <eng/StringUtil>

#include <cstddef>
#include <string>

namespace LevelServer {

// The longest id or name a record keeps: content ids, user names, skins, goal, achievement,
// consumable and statistics names, lobby and player ids. The game's own are far shorter.
const size_t MAX_NAME_BYTES = 128;

// How much of a client's text a log line or a refusal quotes (the engine's measure, which the
// client keeps for a server's text).
const size_t QUOTED_BYTES = eng::QUOTED_BYTES;

// The relic slots of a hero.
const size_t RELIC_SLOTS = 3;

// The highest level of an upgradable stat (a hero's health and attack upgrades run 0 to this).
const int MAX_STAT_LEVEL = 5;

// Entries a client may bring to a list whose ids no catalogue names: achievements, the goals of
// one level, each statistics map, consumables, a character's variables. Level scripts record
// such entries by themselves; a client's document or purchase adds at most this many.
const size_t MAX_FREE_ENTRIES = 64;

// The text itself when it has at most QUOTED_BYTES bytes; otherwise its first QUOTED_BYTES
// bytes followed by "... (N bytes)".
std::string quoted(const std::string& text);

// A name that a record may keep: 1 to MAX_NAME_BYTES bytes of well-formed UTF-8, no control
// character, no "..", no '/' or '\\' (names end up in resource paths on the client).
bool isStorableName(const std::string& name);

// Well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate, nothing
// above U+10FFFF. The JSON writer of the records turns any other byte sequence into other text, so
// a record holding one would read back changed.
bool isValidUtf8(const std::string& text);

// `text` cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, size_t bytes);

} // namespace LevelServer

#endif

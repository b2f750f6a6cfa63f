// A keyframe that a definition adds to an animation clip: an event name at a time of the clip.
#ifndef GAMECLIENT_CGO_KEYFRAMEDEFINITION_H
#define GAMECLIENT_CGO_KEYFRAMEDEFINITION_H

#include <string>
#include <vector>

namespace GameClient {

class LuaInputCapsule;

struct KeyframeDefinition {
    KeyframeDefinition() : time(0.0f) {}
    KeyframeDefinition(const std::string& name, float time) : name(name), time(time) {}

    // "name" and "time" of the current table; a missing key leaves "" or 0.
    void read(LuaInputCapsule& capsule);

    std::string name;
    float time; // seconds from the start of the clip
};
typedef std::vector<KeyframeDefinition> KeyframeDefinitionList;

} // namespace GameClient

#endif

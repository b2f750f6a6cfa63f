// What a level instance is made from (LevelInfo) and an entrance of a level (AccessPoint).
#ifndef LEVELSERVER_LEVEL_LEVELINFO_H
#define LEVELSERVER_LEVEL_LEVELINFO_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace LevelServer {

struct LevelInfo {
    // The level's name (its description's name).
    std::string level;
    // The level comes from the production content, not the master content.
    bool production = false;
    // The instance id (a UUID text); also the name of the level's Ice identity.
    std::string instance;
    // The checkpoint the level starts at; 0 is its beginning.
    int32_t checkpoint = 0;
    // Restore data of that checkpoint: the level timer and the level script's saved state.
    bool timerRunning = false;
    int32_t elapsedTime = 0;
    std::string saveState;
    // The lobby that launched the level.
    std::string lobbyId;
};

// An entrance of a level.
class AccessPoint : public virtual EngObject {
public:
    AccessPoint(const std::string& id, const glm::vec3& position, float orientation)
        : id(id), checkpoint(0), position(position), orientation(orientation) {}

    std::string id;
    int32_t checkpoint;
    glm::vec3 position;
    float orientation;
};

} // namespace LevelServer

#endif

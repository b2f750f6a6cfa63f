// A player's presence in a level: a being tied to one player. Only what the scene and its
// entity nodes ask of a character is declared so far.
#ifndef LEVELSERVER_LEVEL_CHARACTER_H
#define LEVELSERVER_LEVEL_CHARACTER_H

#include "level/Being.h"

#include <glm/vec3.hpp>

#include <vector>

namespace LevelServer {

class Character : public Being {
public:
    explicit Character(const EntityBuilder& builder);
    ~Character() override;

    // Hands over the points of the character's latest move of three or more points and keeps
    // none; its scene node tests them against lines once per pass.
    std::vector<glm::vec3> takeLastTrail();

protected:
    std::vector<glm::vec3> m_lastTrail;
};

} // namespace LevelServer

#endif

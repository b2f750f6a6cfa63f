// A player's presence in a level: a being tied to one player. Only what the scene and its
// entity nodes ask of a character is declared so far.
#ifndef LEVELSERVER_LEVEL_CHARACTER_H
#define LEVELSERVER_LEVEL_CHARACTER_H

#include "level/Being.h"

#include <glm/vec3.hpp>

#include <vector>

namespace LevelServer {

class SubscriberInitializer;

class Character : public Being {
public:
    explicit Character(const EntityBuilder& builder);
    ~Character() override;

    // Adds the character's record (its LevelPlayerInfo) to a new subscriber's snapshot; the
    // character's view asks when a player subscribes. The record comes with the character's own
    // state: nothing is added before.
    virtual void describeTo(SubscriberInitializer& initializer);

    // Hands over the points of the character's latest move of three or more points and keeps
    // none; its scene node tests them against lines once per pass.
    std::vector<glm::vec3> takeLastTrail();

protected:
    std::vector<glm::vec3> m_lastTrail;
};

} // namespace LevelServer

#endif

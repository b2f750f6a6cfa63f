// The client's side of the level server's facade for the player: the level requests the client's
// game code sends while a level runs. Requests go out asynchronously and an Ice failure is
// swallowed (logged at Debug): the level's own state updates tell the client what came of them.
// Main thread.
#ifndef GAMECLIENT_CLIENT_LEVELFACADE_H
#define GAMECLIENT_CLIENT_LEVELFACADE_H

#include <eng/Handle>

#include <GameContract/Level.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace GameClient {

class LevelFacade : public virtual EngObject {
public:
    // A null proxy sends nothing (a level shown without a server).
    explicit LevelFacade(const GameContract::LevelFacadePrx& proxy) : proxy(proxy) {}

    // "publishHealth": the local character's health after damage the client applied, with the id
    // of the entity that caused it.
    virtual void publishHealth(int32_t health, const std::string& sourceId);
    // "confirmResultHit": whether a delayed hit found the local character, with its health.
    virtual void confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth);
    // "perform": one use of the ability at `index` by the local player, with the points aimed at
    // and the actor's position, packed.
    virtual void performAbility(Ice::Byte index, const std::string& variation, const std::vector<glm::vec3>& pickPositions,
                                const glm::vec3& actorPosition, const GameContract::HitInfoSeq& targets,
                                bool synchronizePositionPostPerform);
    // "updateOngoingAbility": the current aim of an ability that goes on.
    virtual void updateOngoingAbility(Ice::Byte index, const glm::vec3& pickPosition,
                                      const GameContract::HitInfoSeq& targets);
    // "setAbilityMode": a mode ability switched on or off.
    virtual void setAbilityMode(Ice::Byte index, const glm::vec3& actorPosition, bool state);

    // "swap": the local player swaps heroes where the character stands, with its health and the
    // health the incoming hero is expected to have (-1 when unknown).
    virtual void swap(const glm::vec3& position, int32_t health, int32_t expectedHealth);
    // "stop": the local character stopped moving where it stands.
    virtual void stop(const glm::vec3& position);
    // "endOngoingAbility": the player ended the ongoing ability of that index (counted from 1).
    virtual void endOngoingAbility(Ice::Byte abilityIndex);

    // "interact": the player uses the entity (a door, a lever, a dead character).
    virtual void interact(const std::string& entityId);
    // "pickup": the player takes the prop of that entity id.
    virtual void pickup(const std::string& entityId);
    // "teleportCompleted": the local character's teleport has shown it at its destination.
    virtual void teleportCompleted();
    // "startResurrect": the player holds the use key on the dead hero of that entity id.
    virtual void startResurrect(const std::string& targetId);
    // "resurrectFinished": the local character has come back to life.
    virtual void resurrectFinished();

    const GameContract::LevelFacadePrx& getProxy() const { return proxy; }

private:
    GameContract::LevelFacadePrx proxy;
};
typedef eng::Handle<LevelFacade> LevelFacadePtr;

} // namespace GameClient

#endif

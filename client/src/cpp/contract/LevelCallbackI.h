// The client's servant of the level's callback interface: what the level server tells the local
// player alone (health and energy of the player's character, power-ups, goals and achievements,
// resurrection, airlocks, swaps, lives and coins, chat lines, checkpoints). The level registers it
// as "l" on the session connection when it starts and removes it at its teardown. Main thread:
// the client's dispatcher runs every call there.
#ifndef GAMECLIENT_CONTRACT_LEVELCALLBACKI_H
#define GAMECLIENT_CONTRACT_LEVELCALLBACKI_H

#include <GameContract/Level.h>

#include <string>

namespace GameClient {

class Level;

class LevelCallbackI : public GameContract::LevelCallback {
public:
    // The level outlives the servant (it unregisters it before it goes).
    explicit LevelCallbackI(Level* level) : level(level) {}

    // A chat line of type 1.
    void message(const std::string& text, const Ice::Current& current) override;
    // A change of the player's health; the client answers with the health it arrived at.
    void updateHealth(Ice::Int delta, const std::string& sourceId, const Ice::Current& current) override;
    void updateEnergy(Ice::Int delta, const std::string& sourceId, const Ice::Current& current) override;
    void updateModeAbilityState(Ice::Byte abilityIndex, bool active, const Ice::Current& current) override;
    void givePowerup(const std::string& powerupId, const Ice::Current& current) override;
    // Nothing.
    void moveFailed(const std::string& reason, const Ice::Current& current) override;
    void moveTo(const GameContract::Vector& position, const Ice::Current& current) override;
    void updateCurrency(Ice::Int currency, const Ice::Current& current) override;
    // Ids starting "goal." are the level's goals; others are the platform's achievements.
    void achievementCompleted(const std::string& id, Ice::Int progress, Ice::Int total,
                              const Ice::Current& current) override;
    void achievementFailed(const std::string& id, const Ice::Current& current) override;
    void achievementUpdated(const std::string& id, Ice::Int progress, Ice::Int total,
                            const Ice::Current& current) override;
    // Null records are skipped with a Warn.
    void goalState(const GameContract::GoalInfoSeq& goals, const Ice::Current& current) override;
    void usePowerupResponse(bool used, const Ice::Current& current) override;
    void applyEnergyPowerup(const Ice::Current& current) override;
    void resurrect(const std::string& characterId, bool started, const Ice::Current& current) override;
    // "EXIT LEVEL" in the chat; the level goes on.
    void exitLevel(const Ice::Current& current) override;
    // Marks the session as reloading, then ends the level.
    void checkpoint(const Ice::Current& current) override;
    void swapPending(const std::string& characterAssetId, const Ice::Current& current) override;
    void airlockPending(Ice::Int value, const Ice::Current& current) override;
    void airlockCanceled(const Ice::Current& current) override;
    void resetAbilityCooldown(Ice::Byte abilityIndex, const Ice::Current& current) override;
    // Never below 0.
    void addLives(Ice::Int delta, const Ice::Current& current) override;
    void addCoins(Ice::Int delta, const Ice::Current& current) override;

private:
    // "Failed: ..." and "Updated: ..." of an achievement: a notification when its definition
    // loads, else a chat line.
    void notifyAchievement(const std::string& id, const std::string& text);

    Level* const level;
};
typedef IceInternal::Handle<LevelCallbackI> LevelCallbackIPtr;

} // namespace GameClient

#endif

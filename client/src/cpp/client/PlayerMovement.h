// The player's movement and facing, embedded in the player control and updated from its per-frame
// step: turns the movement input (keys or the stick) into local movement of the main character,
// sends "move" and "stop" at most every 0.25 s, turns the character toward the aim, and performs
// the dash (ability slot 2) with its own cooldown. Main thread only.
//
// Screen input (a to the right, b up) maps to the world ground vector (0.75(a - b), 0,
// -0.75(a + b)); ground angles are atan2(x, z).
#ifndef GAMECLIENT_CLIENT_PLAYERMOVEMENT_H
#define GAMECLIENT_CLIENT_PLAYERMOVEMENT_H

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace GameClient {

class PlayerControl;

class PlayerMovement {
public:
    explicit PlayerMovement(PlayerControl* owner) : owner(owner) {}

    // Forgets the input and the dash, marks the input changed and points `direction` along the
    // character's heading (zero without a character).
    void reset();
    bool canMove() const;
    bool canDash() const;
    // (a, b): the screen-oriented input, each in [-1, 1].
    void setMoveInput(float a, float b);
    // The dash key: resets the ability state (unless a dash is already asked for) and asks for
    // slot 2, when the character can dash.
    void startDash();
    // The slot 2 request of the owner's state machine.
    void dash();
    void updateFacing();
    void update(float dt);
    glm::vec3 getDirection() const { return direction; }
    // The character stops at the owner's request: a stop is due at the next send.
    void stopInput();

    // The facing and aim direction on the ground; initially screen-up.
    glm::vec3 direction = glm::vec3(-0.75f, 0.0f, -0.75f);
    glm::vec3 aimPoint = glm::vec3(0.0f);
    // (x, z) of the last dash and of the movement input.
    glm::vec2 dashDirection = glm::vec2(0.0f);
    glm::vec2 input = glm::vec2(0.0f);
    bool moving = false;
    bool dashing = false;
    bool stateBusy = false;
    bool dashWaiting = false;
    bool inputChanged = false;
    bool moveSent = false;
    bool dashRequested = false;
    glm::vec3 lastSentPosition = glm::vec3(0.0f);
    // Control clock; far in the past so that the first dash is free.
    float lastDashTime = -1000000.0f;
    float sendTimer = 0.0f;

private:
    void sendMove();
    void sendDash();

    PlayerControl* owner;
};

} // namespace GameClient

#endif

// The chat commands of a level facade: an administrator's slash line acts on the level, the
// player's character, the scripts or the player record; anybody else's slash line is chat.
//
// The line is split at blanks the way Ice splits its own option lines (a quoted word may hold
// blanks, an unclosed quote is an error). The command word is matched without regard to case,
// its arguments keep theirs. Usage errors, unknown commands and unknown entities fail the call
// with GameContract::CommandFailedException and the text the player is shown; errors of the level
// or its scripts while a command runs fail it with the error's text.
#include "level/LevelFacadeI.h"
#include "level/LevelFacadeLog.h"

#include "database/Player.h"
#include "level/ChatCommandLine.h"
#include "level/Character.h"
#include "level/LevelManagerI.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "levelscene/Scene.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/ClientFailure.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Random>
#include <eng/StringUtil>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace LevelServer {

namespace {

// Another name for the facade's logger, so command output and failures go to the same log as the
// rest of the facade.
eng::Logger& levelFacadeCommandsLogger = facadeLogger;

// The most props or monsters one command makes: a larger count would stall the level's worker.
const int MAX_CREATED = 100;
// How far from the character placeProps aims, in world units.
const float PROP_DISTANCE = 3.0f;
// Radius of the circle around the character in which spawned monsters appear.
const float SPAWN_RADIUS = 5.0f;
const float PI = 3.14159265358979f;
// Used when spawn names no definition; it passes through monsterDefinition just as a typed one
// does.
const char* const DEFAULT_MONSTER = "monster.zombie.common.fat.male.01";
const char* const LIFE_PROP = "prop.powerUp.t1.life.single.01";
// Seconds a consumable added by command lasts.
const int CONSUMABLE_SECONDS = 3600;

// createPowerupsCommand takes its count from the size of this array, so a new entry is placed
// without further changes and the ring gets denser. With these 14 entries the props stand about
// 25.7 degrees apart.
const char* const POWERUPS[] = {"prop.powerUp.t1.bombsAway.01",
                                "prop.powerUp.t1.health.group.01",
                                "prop.powerUp.t1.damage.group.01",
                                "prop.powerUp.t1.health.single.01",
                                "prop.powerUp.t1.damage.single.01",
                                "prop.powerUp.t1.dance.aura.small.01",
                                "prop.powerUp.t1.immortality.group.01",
                                "prop.powerUp.t1.mime.single.01",
                                "prop.powerUp.t1.defense.group.01",
                                "prop.powerUp.t1.ringOfFire.aura.small.01",
                                "prop.powerUp.t1.defense.single.small.01",
                                "prop.powerUp.t1.sasquatch.activated.01",
                                "prop.powerUp.t1.energy.single.small.01",
                                "prop.powerUp.t1.brutalize.01"};

// The text is fixed: some of the words it names are not commands.
const char* const HELP_TEXT = "Available slash commands: \n"
                              "levels \n"
                              "instances \n"
                              "finish \n"
                              "status <message> \n"
                              "emote <name> \n"
                              "location [<id>] \n"
                              "debug <id> \n"
                              "los [<to>] [<from>] \n"
                              "createProp <sgoId> [<quantity>] \n"
                              "who \n"
                              "spawn \n"
                              "killAll \n"
                              "script \n"
                              "persistLevel true|false> \n"
                              "release \n"
                              "checkpoint [<checkpointNum>]\n"
                              "kill \n"
                              "restore\n"
                              "immortal\n"
                              "root \n";

// Commands that the character script interprets itself; the whole word list goes to it.
const char* const SCRIPT_COMMANDS[] = {"restore", "immortal", "root",    "noaggro",      "power",
                                       "hate",    "rage",     "release", "achievements", "clearachievements",
                                       "relics",  "stats",    "scale",   "swap"};

// Never returns, which lets a function such as entityArgument end in it without a return value.
// The exception reaches slash, which sends its text to the administrator.
[[noreturn]] void fail(const std::string& text) { throw GameContract::CommandFailedException(text); }

// What a command works with.
struct Command {
    // The command word is args[0] and the arguments start at index 1. Like the level and the
    // callback, this is a reference to something that runCommand or the facade holds, so a handler
    // must not keep the Command beyond its call.
    const std::vector<std::string>& args;
    LevelI& level;
    // Null while the player has no character.
    eng::Handle<Character> character;
    LSInstance& instance;
    const GameContract::LevelCallbackPrx& levelCallback;

    // Counts the command word too: a command with one argument has a count of 2.
    size_t count() const { return args.size(); }

    // Starts an asynchronous call and does not wait for the client's answer, so a slow client does
    // not hold up the command.
    void message(const std::string& text) const { levelCallback->begin_message(text); }

    // Null without a character, and also when the character's scripted object is missing or of
    // another type. Handlers test the result and then quietly do nothing.
    CharacterScriptedObject* script() const {
        return character ? dynamic_cast<CharacterScriptedObject*>(character->getScriptedObject()) : nullptr;
    }

    // The namespace has to be spelled out: inside the struct the plain name would find this member
    // and not the free function.
    int intArgument(size_t index, int fallback) const { return LevelServer::intArgument(args, index, fallback); }
    float floatArgument(float fallback) const { return LevelServer::floatArgument(args, fallback); }

    // A monster or else a prop of the level.
    eng::Handle<Entity> entityArgument(size_t index) const {
        // Callers check the word count first; a missing index would throw std::out_of_range, which
        // the administrator sees as an unexpected failure and not as a usage error. Monsters are
        // searched before props, so a monster wins if both have the id.
        const std::string& id = args.at(index);
        if (eng::Handle<Monster> monster = level.findMonster(id))
            return eng::Handle<Entity>(monster.get());
        if (eng::Handle<Prop> prop = level.findProp(id))
            return eng::Handle<Entity>(prop.get());
        fail(eng::formatString("unknown entity: %s", id));
    }

    // Props around the character: `count` of them, each `quantity` of the definition, at the
    // angles `angleOf(i)` from its heading, 3 units out or as far as the way there is free.
    template <class Angle>
    void placeProps(int count, const Angle& angleOf, const std::function<std::string(int)>& definitionOf,
                    int quantity) const {
        // The character must exist, so callers test for it first. Position and heading are read
        // once, so all the props of one command are laid out around the same point.
        const glm::vec3 origin = character->getPosition();
        const glm::vec3 heading = character->getHeading();
        const eng::Handle<PathFinder> pathFinder = character->getPathfinder();
        for (int i = 0; i < count; ++i) {
            const float theta = angleOf(i);
            // A rotation by theta about the vertical y axis, written as w, x, y, z with half the
            // angle. For theta = PI / 2 it is about (0.707, 0, 0.707, 0), which turns the heading
            // (0, 0, 1) into (1, 0, 0); the target is then 3 units along x from the character.
            const glm::quat turn(std::cos(theta / 2.0f), 0.0f, std::sin(theta / 2.0f), 0.0f);
            glm::vec3 target = origin + (turn * heading) * PROP_DISTANCE;
            // Pulls the target back to where the way from the character is blocked, so a prop does
            // not end up behind a wall.
            target = pathFinder->nearestObstruction(std::string(), PathFinder::CHARACTER, origin, target);
            level.createProp(target, 0.0f, definitionOf(i), quantity, true, true, std::string(), origin, true);
        }
    }
};

typedef void (*Handler)(const Command&);

// The administrator is sent only the number of lobbies; the full description of the levels goes to
// the log. Without a level manager the count is 0 and the description empty.
void instancesCommand(const Command& c) {
    LevelManagerI* manager = c.instance.getLevelManager();
    const int count = manager ? static_cast<int>(manager->lobbyCount()) : 0;
    const std::string text = eng::formatString("Level instances: %d", count);
    c.message(text);
    ENG_LOG_OUTPUT(levelFacadeCommandsLogger, "\n%s\n%s", text, manager ? manager->describeLevels() : std::string());
}

void unlockCommand(const Command& c) { c.level.unlock(true); }

void resurrectCommand(const Command& c) {
    if (c.character)
        c.level.revive(c.character);
}

// A bare "status" is accepted and sets an empty status. A message of several words has to be
// quoted, because unquoted blanks would make the count exceed 2.
void statusCommand(const Command& c) {
    if (c.count() > 2)
        fail("command `status' requires one argument: status <message>");
    if (CharacterScriptedObject* script = c.script())
        script->setStatus(c.count() > 1 ? c.args[1] : std::string());
}

void locationCommand(const Command& c) {
    if (c.count() > 2)
        fail("command `location' accepts only a single argument: location <id>");
    // Without an id: where the player's own character is.
    eng::Handle<Entity> entity;
    // An id makes the command independent of the player's character. Without an id and without a
    // character it ends with no message.
    if (c.count() == 2)
        entity = c.entityArgument(1);
    else if (c.character)
        entity = eng::Handle<Entity>(c.character.get());
    else
        return;
    c.message(eng::formatString("%s: location: %s", entity, entity->getPosition()));
}

void losCommand(const Command& c) {
    if (c.count() != 2 && c.count() != 3)
        fail("command `los' accepts one or two arguments: los <to> [<from>]");
    // Only the form with one id needs a character, which then serves as the viewer. With two ids
    // the command also works for a player who has none.
    if (c.count() == 2 && !c.character)
        return;
    const eng::Handle<Entity> to = c.entityArgument(1);
    // The target comes first on the line: "los a b" asks whether b can see a.
    const eng::Handle<Entity> from = c.count() == 3 ? c.entityArgument(2) : eng::Handle<Entity>(c.character.get());
    // A level without a scene answers "no".
    const bool sees = c.level.getScene() && c.level.getScene()->isInRangeOfEntity(from, to, -1.0f);
    c.message(eng::formatString("%s canSee %s: %s", from, to, sees ? "yes" : "no"));
}

void upgradeCommand(const Command& c) {
    if (c.count() != 3)
        fail("command `upgrade' requires two arguments: upgrade <stat> <level>");
    c.intArgument(2, 1);
}

void createPropCommand(const Command& c) {
    if (c.count() != 2 && c.count() != 3)
        fail("command `createProp' requires one argument: createProp <sgoId> [<quantity>]");
    // A missing quantity means 1 and larger ones are cut to the limit, so 500 becomes 100. Zero or
    // a negative number makes nothing, unlike spawn, which raises them to 1.
    const int n = std::min(c.intArgument(2, 1), MAX_CREATED);
    if (!c.character || n <= 0)
        return;
    const std::string definition = c.args[1];
    // The random angle covers the half circle in front of the character: a random value of 0 gives
    // -PI / 2, 0.5 gives 0, which is straight ahead, and 1 gives PI / 2.
    c.placeProps(
        n, [](int) { return (2.0f * eng::randomUnitFloat(sharedRandom()) - 1.0f) * PI / 2.0f; },
        [&](int) { return definition; }, n);
}

void createPowerupsCommand(const Command& c) {
    if (!c.character)
        return;
    const int n = static_cast<int>(sizeof(POWERUPS) / sizeof(POWERUPS[0]));
    // Spreads the props evenly over a full circle that starts at the heading. With 14 of them,
    // number 0 is straight ahead and number 7, at an angle of PI, directly behind.
    c.placeProps(
        n, [n](int i) { return 2.0f * PI * static_cast<float>(i) / static_cast<float>(n); },
        [](int i) { return std::string(POWERUPS[i]); }, 1);
}

void lifeCommand(const Command& c) {
    if (!c.character)
        return;
    // The prop is put on the character's own position, so there is no way to check for
    // obstructions and placeProps is not needed.
    const glm::vec3 position = c.character->getPosition();
    c.level.createProp(position, 0.0f, LIFE_PROP, 1, true, true, std::string(), position, true);
}

void whoCommand(const Command& c) {
    const std::vector<eng::Handle<Character> > characters = c.level.listPlayers();
    const size_t count = characters.size();
    // Verb and noun follow the count: "There is 1 character in the level:", but "There are 0
    // characters in the level:".
    std::string text = std::string("There ") + (count == 1 ? "is " : "are ") + std::to_string(count) + " character" +
                       (count == 1 ? "" : "s") + " in the level:";
    for (const eng::Handle<Character>& character : characters)
        text += eng::formatString("\n    %s", character);
    c.message(text);
}

void spawnCommand(const Command& c) {
    if (c.count() > 3)
        fail("command `spawn' accepts zero, one or two arguments: spawn [<quantity> [<sgoId>]}");
    // Clamps the quantity to 1 through 100: "spawn 0" and "spawn -3" make one monster, "spawn 500"
    // makes a hundred.
    const int quantity = std::max(1, std::min(c.intArgument(1, 1), MAX_CREATED));
    const std::string definition = monsterDefinition(c.count() > 2 ? c.args[2] : std::string(DEFAULT_MONSTER));
    if (!c.character)
        return;
    const glm::vec3 origin = c.character->getPosition();
    const eng::Handle<PathFinder> pathFinder = c.level.getPathFinder();
    // One circle around the character serves the whole command; each monster then draws its own
    // free point in it and its own orientation between 0 and 2 PI.
    const eng::Handle<Shape> area(new Circle(origin, SPAWN_RADIUS));
    for (int i = 0; i < quantity; ++i) {
        const glm::vec3 point = pathFinder->randomUnobstructedPointInShape(PathFinder::MONSTER, area);
        const float orientation = eng::randomUnitFloat(sharedRandom()) * PI * 2.0f;
        c.level.createMonster(definition, point, orientation, origin, std::string(), 0.0f, std::string(),
                              std::string(), std::string());
    }
}

void killAllCommand(const Command& c) {
    for (const eng::Handle<Monster>& monster : c.level.listMonsters()) {
        // Tested anew for each monster, so one that was destroyed by an earlier kill in this loop
        // is skipped as well.
        if (monster->isDestroyed())
            continue;
        if (EntityScriptedObject* script = dynamic_cast<EntityScriptedObject*>(monster->getScriptedObject()))
            script->kill(true);
    }
}

// The word count is checked before the script is looked up, so a usage error is reported even to a
// player without a character. With the right count but no character script the command succeeds
// without doing anything. achieve, auraEnter and auraLeave follow the same pattern.
void interactCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `interact' requires one argument: interact <id>");
    if (CharacterScriptedObject* script = c.script())
        script->interact(c.args[1]);
}

void helpCommand(const Command& c) { c.message(HELP_TEXT); }

void setSpeedCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `setSpeed' accepts only a single argument: setSpeed speed");
    // A negative speed would turn every move around.
    if (c.character)
        c.character->setBaseSpeed(std::max(0.0f, c.floatArgument(5.0f)));
}

// The request goes to the level script and not straight to LevelI. Without a number it passes -1,
// the value LevelI::restoreFromCheckpoint replaces with the level's current checkpoint.
void checkpointCommand(const Command& c) {
    if (LevelScriptedObject* script = c.level.getScriptedObject())
        script->restoreFromCheckpoint(c.count() >= 2 ? c.intArgument(1, -1) : -1);
}

void difficultyCommand(const Command& c) {
    if (LevelScriptedObject* script = c.level.getScriptedObject())
        script->setDifficulty(c.intArgument(1, 1));
}

void deactivateCommand(const Command& c) { c.level.deactivateScripts(); }

// Leaves the ending to the level script; a level that has no script object ignores the command.
void finishCommand(const Command& c) {
    if (LevelScriptedObject* script = c.level.getScriptedObject())
        script->finishLevel();
}

void garbageCommand(const Command& c) {
    // The handle declared in the condition holds the manager for the length of the call; a level
    // without one skips it. profile and luaMemory do the same.
    if (eng::Handle<ScriptingManager> manager = c.level.getScriptingManager())
        manager->garbageCollect();
}

void achieveCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `achieve' requires one argument: achieve <achievement id>");
    if (CharacterScriptedObject* script = c.script())
        script->achieve(c.args[1]);
}

// Hands over the whole word list, command word included, so this one handler can serve every name
// in SCRIPT_COMMANDS and leave the script to tell them apart.
void scriptCommand(const Command& c) {
    if (CharacterScriptedObject* script = c.script())
        script->slashCommand(c.args);
}

void monstersCommand(const Command& c) {
    // The answer goes through the character, so a player without one gets none. The cast makes the
    // size match %llu whatever the width of size_t.
    if (c.character)
        c.character->brainBoxMessage(eng::formatString(
            "Monster count = %llu", static_cast<unsigned long long>(c.level.listMonsters().size())));
}

void profileCommand(const Command& c) {
    if (eng::Handle<ScriptingManager> manager = c.level.getScriptingManager())
        manager->profile();
}

void auraEnterCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `auraEnter' accepts only a single argument: auraEnter auraId");
    if (CharacterScriptedObject* script = c.script())
        script->auraEnter(c.args[1]);
}

void auraLeaveCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `auraLeave' accepts only a single argument: auraLeave auraId");
    if (CharacterScriptedObject* script = c.script())
        script->auraLeave(c.args[1]);
}

void luaMemoryCommand(const Command& c) {
    if (eng::Handle<ScriptingManager> manager = c.level.getScriptingManager())
        manager->printMemory();
}

void consumablesCommand(const Command& c) {
    if (!c.character)
        return;
    const Database::TimeMap consumables = c.character->getPlayerRecord()->getConsumables();
    // Read once, so all entries are measured against the same moment.
    const IceUtil::Time now = c.instance.getWallClock()->now();
    std::string list;
    for (const auto& entry : consumables) {
        if (!list.empty())
            list += "\n";
        // The record stores end times, so the seconds left are the end minus now: an entry ending
        // 90 seconds from now shows 90, and one whose end has passed shows a negative number.
        list += eng::formatString("%s for %d seconds", entry.first,
                                  static_cast<long long>((entry.second - now).toSeconds()));
    }
    c.character->brainBoxMessage(eng::formatString("Consumables\n%s", list));
}

void addConsumableCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `addConsumable' accepts only a single argument: addConsumable consumable");
    if (!c.character)
        return;
    Database::Player& record = *c.character->getPlayerRecord();
    // Works on a copy: the record changes only when the map is handed back through setConsumables.
    Database::TimeMap consumables = record.getConsumables();
    // A consumable the player already has keeps its end time; adding it again does not extend it.
    if (consumables.count(c.args[1]))
        return;
    // Stores the moment it ends and not a duration: added at 12:00:00, it ends at 13:00:00.
    consumables[c.args[1]] = c.instance.getWallClock()->now() + IceUtil::Time::seconds(CONSUMABLE_SECONDS);
    record.setConsumables(consumables);
}

void removeConsumableCommand(const Command& c) {
    if (c.count() != 2)
        fail("command `removeConsumable' accepts only a single argument: removeConsumable consumable");
    if (!c.character)
        return;
    Database::Player& record = *c.character->getPlayerRecord();
    Database::TimeMap consumables = record.getConsumables();
    // Erasing a name that is not in the map changes nothing, so removing an unknown consumable
    // succeeds without a message.
    consumables.erase(c.args[1]);
    record.setConsumables(consumables);
}

// In matching order; the first equal name runs.
const struct {
    // Written in lower case, because the typed word is compared after commandName has dealt with
    // its case: "createProp" is found as "createprop". A name with a capital here would not match.
    const char* name;
    Handler handler;
} COMMANDS[] = {
    {"instances", instancesCommand},
    {"unlock", unlockCommand},
    {"resurrect", resurrectCommand},
    {"status", statusCommand},
    {"location", locationCommand},
    {"los", losCommand},
    {"upgrade", upgradeCommand},
    {"createprop", createPropCommand},
    {"createpowerups", createPowerupsCommand},
    {"life", lifeCommand},
    {"who", whoCommand},
    {"spawn", spawnCommand},
    {"killall", killAllCommand},
    {"interact", interactCommand},
    {"help", helpCommand},
    {"setspeed", setSpeedCommand},
    {"checkpoint", checkpointCommand},
    {"difficulty", difficultyCommand},
    {"deactivate", deactivateCommand},
    {"finish", finishCommand},
    {"garbage", garbageCommand},
    {"achieve", achieveCommand},
    {"monsters", monstersCommand},
    {"profile", profileCommand},
    {"auraenter", auraEnterCommand},
    {"auraleave", auraLeaveCommand},
    {"luamemory", luaMemoryCommand},
    {"consumables", consumablesCommand},
    {"addconsumable", addConsumableCommand},
    {"removeconsumable", removeConsumableCommand},
};

// The table is searched before the script's names, so a word in both would run the table's
// handler. Null means that neither list knows the word.
Handler findHandler(const std::string& word) {
    for (const auto& command : COMMANDS)
        if (word == command.name)
            return command.handler;
    for (const char* name : SCRIPT_COMMANDS)
        if (word == name)
            return scriptCommand;
    return nullptr;
}

} // namespace

void LevelFacadeI::runCommand(const std::string& line) {
    std::vector<std::string> args;
    // Splitting fails on an unclosed quote, for example; no command has been looked up by then, so
    // the text names none.
    if (!splitCommandLine(line, args))
        fail("invalid command");
    // A line of nothing but blanks is no error: it does nothing and slash answers it as a success.
    if (args.empty())
        return;
    // Looked up before the level is tested, so an unknown command is reported even when the level
    // is already gone.
    const Handler handler = findHandler(commandName(args[0]));
    if (!handler)
        fail("unknown command `" + args[0] + "'");
    // Torn down: there is no level left to act on.
    if (!m_level)
        return;
    // A handle of its own keeps the level alive until the handler returns, even if the command
    // makes the facade let go of m_level.
    const eng::Handle<LevelI> level = m_level;
    // Holds references to args and to the level, both of which outlive the handler's call.
    // m_character may be empty, which the handlers have to test for.
    const Command command{args, *level, m_character, *m_instance, m_levelCallback};
    handler(command);
}

// Under Ice's asynchronous dispatch the caller waits until cb is answered, so any new early return
// has to answer it first.
void LevelFacadeI::slash(bool cancelled, const GameContract::AMD_LevelFacade_slashPtr& cb, const std::string& line) {
    // The queue is being torn down: no level is left to talk to.
    if (cancelled) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }
    // The line arrives without its slash, which is put back for the chat: "dance" is said as
    // "/dance". Without a session nothing is said, but the call still succeeds.
    if (!m_player->isAdmin()) {
        if (m_session)
            m_session->say(eng::formatString("/%s", line));
        cb->ice_response();
        return;
    }
    try {
        runCommand(line);
        // Sent only after the handler has returned, so a command that throws is answered by one of
        // the handlers below instead.
        cb->ice_response();
    } catch (const GameContract::CommandFailedException& e) {
        // Caught ahead of std::exception, from which Ice's user exceptions derive too; in the
        // other order the usage texts would be replaced by the general sentence.
        cb->ice_exception(e);
    } catch (const std::exception& e) {
        // The details (a source path, a stack) are for the log; the administrator gets a sentence.
        logUnexpected(levelFacadeCommandsLogger, "slash command", e);
        cb->ice_exception(GameContract::CommandFailedException(UNEXPECTED_FAILURE));
    }
}

} // namespace LevelServer

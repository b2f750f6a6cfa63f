/*
 * Breaks a typed chat line into words and interprets them one at a time. A caller splits the line
 * first, then passes the first word to commandName and the word list to the argument readers. Only
 * the split reports failure; the readers answer a fallback, and monsterDefinition returns a word
 * it does not know. Nothing is kept between calls.
 */
#include "level/ChatCommandLine.h"

#include <eng/StringUtil>

#include <IceUtil/StringUtil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace LevelServer {

namespace {

// Short names of monster definitions for spawn (case-sensitive).
const struct {
    const char* code;
    const char* definition;
} SPAWN_CODES[] = {
    {"ranged", "monster.zombie.common.rangedSkinny.male.01"},
    {"ah", "monster.zombie.specialty.amazingHead.male.01"},
    {"kk", "monster.zombie.common.karateKlutz.male.01"},
    {"kkb", "monster.zombie.specialty.karateKlutz.male.01"},
    {"dvg", "monster.zombie.common.deathValleyGirl.female.01"},
    {"dvgb", "monster.zombie.specialty.deathValleyGirl.female.01"},
    {"tg", "monster.zombie.specialty.theGeneral.male.01"},
    {"zb", "monster.zombie.boss.zombilly.male.01"},
    {"walrus", "monster.zombie.boss.walrus.male.01"},
    {"ha", "monster.zombie.specialty.heartAttacker.male.01"},
    {"goat", "monster.zombie.specialty.goat.male.01"},
    {"ccl", "monster.zombie.specialty.crazyCatLady.female.01"},
    {"zhw", "monster.zombie.common.zombieHoboWarrior.male.01"},
    {"bsb", "monster.zombie.boss.beelsteambub.male.01"},
    {"burglar", "monster.zombie.specialty.theBurglar.male.01"},
    {"skinny", "monster.zombie.common.skinny.male.01"},
    {"mm", "monster.zombie.boss.madMulligan.male.01"},
    {"rk", "monster.zombie.common.roachKnight.male.01"},
    {"nibbles", "monster.alien.common.nibbles.male.01"},
    {"goo", "monster.zombie.common.fatGooZombie.male.01"},
    {"bt", "monster.zombie.specialty.bloodTop.male.01"},
    {"tripper", "monster.zombie.specialty.tripper.male.01"},
    {"turtle", "monster.zombie.specialty.theTurtle.female.01"},
    {"bp", "monster.zombie.common.bodyParts.male.01"},
    {"cb", "monster.zombie.common.cheeseburger.male.01"},
    {"comm", "monster.zombie.common.commando.male.01"},
    {"cp", "monster.zombie.specialty.corpsepile.male.01"},
    {"jhl", "monster.zombie.boss.johnnyHollowlegs.male.01"},
    {"hybrid", "monster.alien.common.alienZombieHybrid.male.01"},
    {"mama", "monster.alien.boss.mamaNibbles.female.01"},
    {"vampire", "monster.vampire.common.male.01"},
    {"charlie", "monster.zombie.common.charlie.male.01"},
};

} // namespace

bool splitCommandLine(const std::string& line, std::vector<std::string>& words) {
    // Emptied first so that no words of an earlier line remain, whatever the split does.
    words.clear();
    return IceUtilInternal::splitString(line, " ", words);
}

std::string commandName(const std::string& word) {
    std::string name = word;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return name;
}

int intArgument(const std::vector<std::string>& words, std::size_t index, int fallback) {
    if (index >= words.size())
        return fallback;
    std::istringstream in(words[index]);
    int value = 0;
    // The end-of-input test rejects words that merely start with a number: "12" gives 12, but
    // "12abc" and "12.5" stop early and give the fallback. An empty or out-of-range word already
    // fails the extraction.
    if ((in >> value) && in.eof())
        return value;
    return fallback;
}

float floatArgument(const std::vector<std::string>& words, float fallback) {
    if (words.size() < 2)
        return fallback;
    std::istringstream in(words[1]);
    float value = 0.0f;
    // The finite test keeps infinities and NaN from reaching callers, should the library's parser
    // accept them.
    if ((in >> value) && in.eof() && std::isfinite(value))
        return value;
    return fallback;
}

// "kk" becomes "monster.zombie.common.karateKlutz.male.01", while "KK" comes back unchanged, so
// the caller must cope with names that match no definition.
std::string monsterDefinition(const std::string& word) {
    if (eng::startsWith(word, "monster."))
        return word;
    for (const auto& code : SPAWN_CODES)
        if (word == code.code)
            return code.definition;
    return word;
}

} // namespace LevelServer

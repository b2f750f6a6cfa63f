// How a chat command line reads, apart from any level.
#include "level/ChatCommandLine.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

using LevelServer::floatArgument;
using LevelServer::intArgument;

// Checks how a typed line is cut into words and how single words become a command name, a number
// or a monster id. One vector goes through every split, so the empty result for the blank line
// also shows that words from an earlier call are dropped. An unclosed quote makes the split fail.
TEST(ChatCommandLineTest, WordsSplitAtBlanksWithQuotedBlanksKept) {
    std::vector<std::string> words;
    ASSERT_TRUE(LevelServer::splitCommandLine("  status  'a b' \"c d\" e ", words));
    EXPECT_THAT(words, ElementsAre("status", "a b", "c d", "e"));
    ASSERT_TRUE(LevelServer::splitCommandLine("   ", words));
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(LevelServer::splitCommandLine("status \"ready", words));
    EXPECT_EQ("spawn", LevelServer::commandName("SpAwN"));
}

TEST(ChatCommandLineTest, NumbersAreTakenOnlyWhenTheWholeWordIsOne) {
    const std::vector<std::string> words{"cmd", "12", "12x", "", "-3", "99999999999", "2.5"};
    // The fallback is 7. Index 5 holds a value too large for int, and index 7 is one past the last
    // word, so overflow and a missing word both give 7.
    const struct {
        size_t index;
        int expected;
    } ints[] = {{1, 12}, {2, 7}, {3, 7}, {4, -3}, {5, 7}, {6, 7}, {7, 7}};
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, intArgument(words, c.index, 7)) << c.index;

    // 1e40 parses as a number but exceeds the range of float, so it falls back to 5.
    const struct {
        const char* word;
        float expected;
    } floats[] = {{"9", 9.0f}, {"2.5", 2.5f}, {"1e40", 5.0f}, {"nan", 5.0f}, {"3m", 5.0f}, {"", 5.0f}};
    for (const auto& c : floats)
        EXPECT_EQ(c.expected, floatArgument({"setSpeed", c.word}, 5.0f)) << c.word;
    EXPECT_EQ(5.0f, floatArgument({"setSpeed"}, 5.0f));
}

TEST(ChatCommandLineTest, SpawnCodesAreCaseSensitiveAndIdsPassUnchanged) {
    EXPECT_EQ("monster.zombie.common.karateKlutz.male.01", LevelServer::monsterDefinition("kk"));
    EXPECT_EQ("monster.vampire.common.male.01", LevelServer::monsterDefinition("vampire"));
    EXPECT_EQ("KK", LevelServer::monsterDefinition("KK"));
    EXPECT_EQ("monster.vampire.common.male.01", LevelServer::monsterDefinition("monster.vampire.common.male.01"));
    // A code inside a longer id is not replaced.
    EXPECT_EQ("monster.kk", LevelServer::monsterDefinition("monster.kk"));
}

} // namespace

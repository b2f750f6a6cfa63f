// Chat command lines as a player's client sends them to its level facade. Reading a line must
// never crash, and what it yields must keep its promises: a command name in lower case, finite
// float arguments and monster definitions that are either the word itself or a known id.
#include "level/ChatCommandLine.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    if (!LevelServer::splitCommandLine(line, words) || words.empty())
        return 0;
    const std::string name = LevelServer::commandName(words[0]);
    if (name.size() != words[0].size())
        std::abort();
    for (char ch : name)
        if (std::isupper(static_cast<unsigned char>(ch)))
            std::abort();
    if (!std::isfinite(LevelServer::floatArgument(words, 5.0f)))
        std::abort();
    for (std::size_t i = 0; i <= words.size(); ++i)
        LevelServer::intArgument(words, i, -1);
    for (const std::string& word : words) {
        const std::string definition = LevelServer::monsterDefinition(word);
        if (definition != word && definition.compare(0, 8, "monster.") != 0)
            std::abort();
    }
    return 0;
}

// How a chat command line reads: its words, its command name and its numeric arguments.
//
// The words are split at blanks the way Ice splits its own option lines: runs of blanks separate
// words, a word in single or double quotes may hold blanks, and an unclosed quote makes the line
// unreadable. Arguments keep their case; the command name is the first word in lower case.
#ifndef LEVELSERVER_LEVEL_CHATCOMMANDLINE_H
#define LEVELSERVER_LEVEL_CHATCOMMANDLINE_H

#include <cstddef>
#include <string>
#include <vector>

namespace LevelServer {

// False when the line cannot be read (an unclosed quote); `words` is then unspecified.
bool splitCommandLine(const std::string& line, std::vector<std::string>& words);
// The word with every character lower-cased by the C library.
std::string commandName(const std::string& word);
// words[index] as a whole decimal integer; `fallback` when the word is missing, empty, out of
// range or has anything after the number.
int intArgument(const std::vector<std::string>& words, std::size_t index, int fallback);
// words[1] as a whole finite float, else `fallback`.
float floatArgument(const std::vector<std::string>& words, float fallback);
// The monster definition a spawn argument names: an id beginning with "monster." as it is, a
// short code (case-sensitive) as its definition, anything else unchanged.
std::string monsterDefinition(const std::string& word);

} // namespace LevelServer

#endif

// The level request that the session service passes to the level manager's create: a level
// name, optionally followed by ":" and the checkpoint to start from. The name becomes the name of
// local asset files, so it is checked before anything is opened.
#ifndef LEVELSERVER_LEVEL_LEVELREQUEST_H
#define LEVELSERVER_LEVEL_LEVELREQUEST_H

#include <string>

namespace LevelServer {

// Splits the request at ':' (quoted parts are not split). Exactly two parts: the name and
// the checkpoint read from the second (leading blanks skipped, trailing text ignored, 0 when no
// number can be read, -1 when the number is beyond the int range). Otherwise the whole
// request is the name, at checkpoint 0.
void parseLevelRequest(const std::string& request, std::string& levelName, int& checkpoint);

// Letters, digits, '.', '_' and '-' only; 1 to MAX_NAME_BYTES (util/ClientInput.h) bytes, not
// starting with '.', no "..".
bool isValidLevelName(const std::string& levelName);

} // namespace LevelServer

#endif

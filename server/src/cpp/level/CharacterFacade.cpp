/*
 * Defines the empty destructor of CharacterFacade outside its class declaration.
 */
#include "level/CharacterFacade.h"

namespace LevelServer {

CharacterFacade::~CharacterFacade() {}

} // namespace LevelServer

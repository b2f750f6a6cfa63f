// The model name of an "obstruction" or "navigation" element. Private to the level data.
#ifndef LEVELSERVER_LEVELDATA_MODELNAME_H
#define LEVELSERVER_LEVELDATA_MODELNAME_H

#include <string>

class TiXmlElement;

namespace LevelServer {

// The element's text; eng::IllegalArgumentException "<tag>: no model specified" when empty.
std::string requireModelName(const TiXmlElement* element);

} // namespace LevelServer

#endif

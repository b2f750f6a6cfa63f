// Names of definitions that arrive from a server (achievements, power-ups, messages, levels) are
// looked up, and may be loaded, as resources: a name that could leave the content folder is
// refused and counts as a missing definition.
#ifndef GAMECLIENT_CONTRACT_DEFINITIONNAME_H
#define GAMECLIENT_CONTRACT_DEFINITIONNAME_H

#include <eng/File>

#include <string>

namespace GameClient {

// Not empty, no separator, no "..", nothing absolute.
inline bool isDefinitionName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && eng::isSafeRelativePath(name);
}

} // namespace GameClient

#endif

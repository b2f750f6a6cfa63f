// Keeps an object alive through handles that it hands out to itself while it is being
// constructed: should its count fall back to 0 meanwhile, the object is not deleted under its
// own constructor (whose failure frees it instead). Private to the level data.
#ifndef LEVELSERVER_LEVELDATA_NODELETESCOPE_H
#define LEVELSERVER_LEVELDATA_NODELETESCOPE_H

#include <eng/Handle>

namespace LevelServer {

class NoDeleteScope {
public:
    explicit NoDeleteScope(const EngObject& object) : m_object(object) { m_object.setNoDelete(true); }
    ~NoDeleteScope() { m_object.setNoDelete(false); }
    NoDeleteScope(const NoDeleteScope&) = delete;
    NoDeleteScope& operator=(const NoDeleteScope&) = delete;

private:
    const EngObject& m_object;
};

} // namespace LevelServer

#endif

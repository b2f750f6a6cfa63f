// The projection of one projected tile texture, as a level description gives it: world x and z
// in tile units through the matrix, then scaled and offset into the texture's atlas cell.
#ifndef GAMECLIENT_SCENE_BUILDER_ATLASINFO_H
#define GAMECLIENT_SCENE_BUILDER_ATLASINFO_H

#include <eng/Handle>

#include <glm/mat4x4.hpp>

namespace GameClient {

class AtlasInfo : public virtual EngObject {
public:
    // Column-major, as the description lists its sixteen floats.
    glm::mat4 matrix = glm::mat4(1.0f);
    float diffU = 1.0f;
    float diffV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
};
typedef eng::Handle<AtlasInfo> AtlasInfoPtr;

} // namespace GameClient

#endif

// The colour a mesh's material hands to its shader (the diffuse colour of its current technique's
// render settings), as the colour ramp, ground marker and health meter FX read and write it.
#ifndef GAMECLIENT_CGO_FX_MESHCOLOUR_H
#define GAMECLIENT_CGO_FX_MESHCOLOUR_H

#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/Mesh>
#include <eng/Spatial>

#include <vector>

namespace GameClient {

// False (and `out` unchanged) for a mesh without material or technique.
bool getMeshColour(const eng::Mesh& mesh, eng::ColorRGBA& out);
// A mesh without material or technique is left alone.
void setMeshColour(eng::Mesh& mesh, const eng::ColorRGBA& colour);
// Every mesh under the spatial, the spatial's own first.
std::vector<eng::Handle<eng::Mesh> > gatherMeshes(const eng::Handle<eng::Spatial>& spatial);

} // namespace GameClient

#endif

/*
 * Gives a material that starts with blending off and both blend factors at -1, and whose apply and
 * update steps do nothing.
 */
#include <eng/Material>

namespace eng {

Material::Material() : blendEnabled(false), blendSource(-1), blendDestination(-1) {}

Material::Material(const Material& other)
    : EngObject(), blendEnabled(other.blendEnabled), blendSource(other.blendSource),
      blendDestination(other.blendDestination) {}

Material::~Material() {}

void Material::apply(Renderer&, Mesh&, MeshData&) {}

void Material::updateUpdaters(Mesh&, float) {}

} // namespace eng

#include <eng/BuiltInMaterials>

namespace eng {

namespace {

// Built before main; nothing reads them before main.
const Handle<MaterialUniformName> opacityName(new MaterialUniformName("opacity"));
const Handle<MaterialUniformName> saturationName(new MaterialUniformName("saturation"));
const Handle<MaterialUniformName> gammaName(new MaterialUniformName("gamma"));

} // namespace

const Handle<MaterialUniformName>& opacityUniformName() { return opacityName; }
const Handle<MaterialUniformName>& saturationUniformName() { return saturationName; }
const Handle<MaterialUniformName>& gammaUniformName() { return gammaName; }

} // namespace eng

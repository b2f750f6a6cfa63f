#include <eng/Particle>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.particle.Particle", __FILE__);

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const renderModeNames[] = {"Billboard", "HorizontalBillboard", "VelocityAligned", "VerticalBillboard"};
const int renderModeValues[] = {0, 1, 3, 2};

const char* const blendModeNames[] = {"Additive", "Modulated", "Multiply"};
const int blendModeValues[] = {0, 1, 2};

const char* const projectionModeNames[] = {"None", "Projection1", "Projection2"};
const int projectionModeValues[] = {0, 1, 2};

} // namespace

ENG_DEFINE_ENUM_NAMES(ParticleRenderMode, renderModeNames, renderModeValues)
ENG_DEFINE_ENUM_NAMES(ParticleBlendMode, blendModeNames, blendModeValues)
ENG_DEFINE_ENUM_NAMES(ParticleProjectionMode, projectionModeNames, projectionModeValues)

} // namespace eng

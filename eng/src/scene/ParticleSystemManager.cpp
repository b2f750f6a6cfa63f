/*
 * A group node that takes only particle systems as children: attachChild ignores null or any other
 * spatial and returns the unchanged child count.
 */
#include <eng/ParticleSystem>

#include <eng/Logger>

static eng::Logger particleSystemManagerLogger("com.corvane.eng.particle.ParticleSystemManager", __FILE__);

namespace eng {

ParticleSystemManager::ParticleSystemManager(const std::string& name, bool prewarm)
    : Node(name), prewarm(prewarm), cullSystems(true) {}

int32_t ParticleSystemManager::attachChild(const Handle<Spatial>& child) {
    if (child && child->asParticleSystem()) return Node::attachChild(child);
    return static_cast<int32_t>(getNumberOfChildren());
}

} // namespace eng

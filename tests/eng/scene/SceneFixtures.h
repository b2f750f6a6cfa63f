// Small scene pieces shared by the scene-graph tests.
#ifndef THQ_TESTS_ENG_SCENEFIXTURES_H
#define THQ_TESTS_ENG_SCENEFIXTURES_H

#include <eng/BoundingSphere>
#include <eng/Camera>
#include <eng/RenderContext>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/Renderer>
#include <eng/Spatial>

#include <ostream>
#include <string>
#include <vector>

namespace scenetest {

// A leaf with an optional model-space bound. It records what was done to it
// in a shared journal, so tests can check the order of calls across a tree.
class Leaf : public eng::Spatial {
public:
    explicit Leaf(const std::string& name, std::vector<std::string>* journal = nullptr)
        : eng::Spatial(name), journal(journal), draws(0) {}

    void draw(eng::Renderer&) override {
        ++draws;
        note("draw");
    }
    void setMaterial(const eng::Handle<eng::Material>&, bool) override {}
    void updateWorldTransform(bool recurse) override {
        eng::Spatial::updateWorldTransform(recurse);
        note("transform");
    }
    void updateWorldBound(bool) override {
        if (modelBound)
            modelBound->transform(m_worldTransform, m_worldBound);
        else
            m_worldBound = nullptr;
        m_dirtyFlags &= static_cast<uint8_t>(~eng::DirtyFlag::Bound);
        note("bound");
    }
    eng::Handle<eng::Spatial> makeCopy(bool, bool) override {
        eng::Handle<Leaf> copy(new Leaf(""));
        copySpatialState(*copy);
        copy->modelBound = modelBound;
        return copy;
    }
    int collideWithVolume(const eng::Handle<eng::BoundingVolume>&, eng::PickResults&) override {
        return getSceneHints()->collidable ? 1 : 0;
    }
    int findPick(const eng::Ray&, eng::PickResults&) override { return getSceneHints()->collidable ? 1 : 0; }
    void print(std::ostream& os) const override { os << "[Leaf " << getName() << "]"; }

    void note(const char* what) {
        if (journal) journal->push_back(getName() + " " + what);
    }

    eng::Handle<eng::BoundingVolume> modelBound;
    std::vector<std::string>* journal;
    int draws;
};

// A node that journals its transform and bound updates like Leaf.
class JournalNode : public eng::Node {
public:
    JournalNode(const std::string& name, std::vector<std::string>* journal) : eng::Node(name), journal(journal) {}
    void updateWorldTransform(bool recurse) override {
        eng::Node::updateWorldTransform(recurse);
        journal->push_back(getName() + " transform");
    }
    void updateWorldBound(bool recurse) override {
        eng::Node::updateWorldBound(recurse);
        journal->push_back(getName() + " bound");
    }
    std::vector<std::string>* journal;
};

inline eng::Handle<eng::BoundingVolume> unitSphere(const glm::vec3& center = glm::vec3(0)) {
    return eng::Handle<eng::BoundingVolume>(new eng::BoundingSphere(1.0f, center));
}

// Makes current a render context with a camera whose six planes bound the
// box [-10, 10] on every axis (normals point inwards).
class ScopedCamera {
public:
    ScopedCamera() : camera(new eng::Camera(800, 600)) {
        eng::RenderContext::setCurrent(
            eng::Handle<eng::RenderContext>(new eng::RenderContext(eng::Handle<eng::ContextCapabilities>())));
        const glm::vec3 normals[6] = {glm::vec3(1, 0, 0),  glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                                      glm::vec3(0, -1, 0), glm::vec3(0, 0, -1), glm::vec3(0, 0, 1)};
        for (int i = 0; i < 6; ++i) {
            camera->worldPlanes[i]->normal = normals[i];
            camera->worldPlanes[i]->constant = -10.0f;
        }
        eng::Camera::setCurrentCamera(camera);
    }
    ~ScopedCamera() { eng::RenderContext::setCurrent(eng::Handle<eng::RenderContext>()); }

    eng::Handle<eng::Camera> camera;
};

} // namespace scenetest

#endif

/*
 * Searches a scene graph for meshes and changes its spatials through visitors that the engine
 * walks over a subtree. The searches share one depth-first helper that takes a predicate. The
 * largest visitor, AdjustSettings, first sets scene hints, then works on a mesh in a fixed order:
 * material, technique, render state, bucket, blending, draw order and texture projection. Later
 * steps read what earlier ones wrote, so the order matters. Uniform names come from a table shared
 * by the whole program and guarded by a mutex.
 */
#include "util/SpatialUtil.h"

#include "scene/builder/BuilderFailure.h"

#include <eng/BoundingVolume>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialDefines>
#include <eng/MaterialUniformName>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>
#include <eng/Technique>

#include <glm/matrix.hpp>

#include <map>
#include <mutex>

static eng::Logger spatialUtilLogger("com.corvane.client.util.SpatialUtil", __FILE__);

namespace GameClient {

namespace SpatialUtil {

namespace {

// The bucket a material gives static geometry; the engine's table has no name for it.
const int STATIC_GEOMETRY_BUCKET = 8;

// Names are shared objects: one each for the whole program.
const eng::Handle<eng::MaterialUniformName>& uniformName(const char* name) {
    // The returned reference outlives the lock: a std::map does not move its nodes when others are
    // inserted, and no entry is erased or replaced once set.
    static std::map<std::string, eng::Handle<eng::MaterialUniformName> > names;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    eng::Handle<eng::MaterialUniformName>& entry = names[name];
    if (!entry) entry = new eng::MaterialUniformName(name);
    return entry;
}

const eng::Handle<eng::MaterialDefineName>& projectionDefine() {
    static const eng::Handle<eng::MaterialDefineName> name(new eng::MaterialDefineName("PROJECTION"));
    return name;
}

// Tests the model before its children, so a parent wins over its descendants. The predicate must
// accept meshes only: an accepted spatial that is no mesh would yield null and its children would
// not be searched.
eng::Mesh* firstMeshWhere(eng::Spatial* model, bool (*accept)(eng::Spatial*)) {
    if (!model) return nullptr;
    if (accept(model)) return model->asMesh();
    eng::Node* node = model->asNode();
    if (!node) return nullptr;
    for (const eng::Handle<eng::Spatial>& child : node->getChildren()) {
        if (eng::Mesh* found = firstMeshWhere(child.get(), accept)) return found;
    }
    return nullptr;
}

bool isMesh(eng::Spatial* spatial) { return spatial->asMesh() != nullptr; }

bool isSkinnedMesh(eng::Spatial* spatial) {
    eng::Mesh* mesh = spatial->asMesh();
    return mesh && mesh->asSkinnedMesh();
}

} // namespace

eng::Spatial* findSpatial(eng::Spatial* model, const std::string& name) {
    if (!model) return nullptr;
    if (model->getName() == name) return model;
    eng::Node* node = model->asNode();
    return node ? node->findChild(name).get() : nullptr;
}

eng::Mesh* findFirstMesh(eng::Spatial* model) { return firstMeshWhere(model, isMesh); }

// The predicate has already established that the mesh is skinned, so the second cast only recovers
// the type.
eng::SkinnedMesh* findSkinnedMesh(eng::Spatial* model) {
    eng::Mesh* mesh = firstMeshWhere(model, isSkinnedMesh);
    return mesh ? mesh->asSkinnedMesh() : nullptr;
}

eng::Mesh* findMesh(eng::Spatial* model, const std::string& name) {
    // Without this an empty name would match the first spatial that has no name of its own.
    if (name.empty()) return nullptr;
    eng::Spatial* spatial = findSpatial(model, name);
    return spatial ? spatial->asMesh() : nullptr;
}

// A spatial that has the name but is no mesh also leads to the fallback, because findMesh gives
// null for it.
eng::Mesh* requireMesh(eng::Spatial* model, const std::string& name) {
    if (eng::Mesh* mesh = findMesh(model, name)) return mesh;
    if (eng::Mesh* mesh = findFirstMesh(model)) return mesh;
    throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing mesh `%s' and no fallback mesh", name));
}

void StoreAndClearCollidableVisitor::visit(eng::Spatial* spatial) {
    eng::SceneHints* hints = spatial->getSceneHints();
    // A spatial without hints adds no entry. ResetCollidableVisitor skips it by the same test,
    // which keeps the two walks in step; adding or removing spatials between them would shift the
    // flags onto the wrong ones.
    if (!hints) return;
    m_flags.push_back(hints->collidable);
    hints->collidable = false;
}

void ResetCollidableVisitor::visit(eng::Spatial* spatial) {
    eng::SceneHints* hints = spatial->getSceneHints();
    if (!hints || m_position >= m_flags.size()) return;
    // The position moves on only when a flag is used. It is not rewound, so a second reset needs a
    // new visitor.
    hints->collidable = m_flags[m_position++];
}

void SetUserData::visit(eng::Spatial* spatial) {
    if (m_overwrite || !spatial->userData) spatial->userData = m_userData;
}

SetCurrentPose::SetCurrentPose(const eng::Handle<eng::SkeletonPose>& pose) : m_pose(pose) {}

SetCurrentPose::~SetCurrentPose() {}

void SetCurrentPose::visit(eng::Spatial* spatial) {
    eng::Mesh* mesh = spatial->asMesh();
    eng::SkinnedMesh* skinned = mesh ? mesh->asSkinnedMesh() : nullptr;
    // The meshes all receive the same pose handle, so they share one pose and not copies of it.
    if (skinned) skinned->setCurrentPose(m_pose);
}

SetModelBound::SetModelBound(const eng::Handle<eng::BoundingVolume>& bound) : m_bound(bound) {}

SetModelBound::~SetModelBound() {}

void SetModelBound::visitMesh(eng::Mesh* mesh) { mesh->setModelBound(m_bound); }

void UpdateSkinnedModelBoundVisitor::visitMesh(eng::Mesh* mesh) {
    eng::SkinnedMesh* skinned = mesh->asSkinnedMesh();
    if (skinned && !skinned->lockedBound) skinned->updateModelBound();
}

void GatherMeshes::visitMesh(eng::Mesh* mesh) { meshes.push_back(eng::Handle<eng::Mesh>(mesh)); }

void SetMaterialFloat::visit(eng::Spatial* spatial) {
    eng::Mesh* mesh = spatial->asMesh();
    // Nodes, and meshes still without a material, are passed over silently.
    if (!mesh || !mesh->getMaterial()) return;
    if (eng::MaterialUniform* uniform = mesh->getMaterial()->getUniform(uniformName(m_uniform)))
        uniform->setFloat(m_value);
}

// The defaults change nothing by themselves: -1 marks an unset code, and the flags ending in Set
// tell whether their value counts, since 0 or false may be a wanted value. The cull hint has 0 as
// its unset mark, so 0 cannot be asked for here.
AdjustSettings::AdjustSettings()
    : applyMaterial(true), replaceMaterial(false), renderStateCode(-1), blendMode(-1), renderBucket(-1),
      colourSet(false), colour(1.0f, 1.0f, 1.0f, 1.0f), alphaMode(-1), alphaValueSet(false), alphaValue(0),
      collidableSet(false), collidable(false), hintValueSet(false), hintValue(1), cullHint(0), hintFlagSet(false),
      hintFlag(false), useBlendAlphaMode(false), suppressAlphaMode(false), staticGeometry(false) {}

AdjustSettings::~AdjustSettings() {}

void AdjustSettings::apply(eng::Spatial* model) {
    if (model) model->acceptVisitor(*this, true);
}

void AdjustSettings::visit(eng::Spatial* spatial) {
    eng::SceneHints* hints = spatial->getSceneHints();
    // Hints are set on nodes as well as meshes, and before the material check, so they also take
    // effect when applyMaterial is false.
    if (hints) {
        if (collidableSet) hints->collidable = collidable;
        if (hintValueSet) hints->pickType = static_cast<eng::PickType>(hintValue);
        if (cullHint != 0) hints->cullHint = static_cast<eng::CullHint>(cullHint);
        if (hintFlagSet) hints->unnamed3 = hintFlag;
    }
    if (!applyMaterial) return;
    eng::Mesh* mesh = spatial->asMesh();
    if (mesh) adjustMesh(*mesh);
}

void AdjustSettings::adjustMesh(eng::Mesh& mesh) {
    // This comes first because the rest reads the mesh's material. A mesh that has one keeps it
    // unless replaceMaterial is set.
    if (materialSource && (!mesh.getMaterial() || replaceMaterial)) materialSource->applyMaterial(mesh, replaceMaterial);
    eng::SceneHints* meshHints = mesh.getSceneHints();
    // Checked after the source has applied its material, which may be what chose the bucket, and
    // before renderBucket is handled, so an explicit bucket still wins.
    if (staticGeometry && meshHints && static_cast<int>(meshHints->renderBucketType) == STATIC_GEOMETRY_BUCKET)
        meshHints->renderBucketType = eng::RenderBucketType::PreBucket;
    const eng::Handle<eng::Material>& material = mesh.getMaterial();
    if (!material) {
        ENG_LOG_WARN(spatialUtilLogger, "%s: no material set on mesh, can't adjust material settings", &mesh);
        return;
    }
    // The technique must be chosen before currentTechnique is read, or the changes below would go
    // to the render state of the previous one.
    if (!technique.empty()) material->setTechnique(technique);
    eng::Technique* current = material->currentTechnique;
    if (!current || !current->renderSettings) {
        // A technique the material type lacks: there is no render state to adjust.
        ENG_LOG_WARN(spatialUtilLogger, "%s: no technique set on mesh material, can't adjust material settings", &mesh);
        return;
    }
    // The render state is reached through the material and not the mesh, so meshes that share the
    // material share these changes too.
    eng::RenderSettings& state = *current->renderSettings;
    eng::SceneHints& hints = *mesh.getSceneHints();

    if (renderStateCode != -1) state.cullFace = static_cast<eng::CullFace>(renderStateCode);
    if (colourSet) state.ambient = state.diffuse = state.specular = state.emissive = colour;
    if (texture) material->setTexture(0, texture);

    if (renderBucket != -1) {
        // Both depth switches are turned on first, so that a bucket only has to name its
        // exceptions and nothing lingers from the material's earlier switches.
        state.depthTest = true;
        state.depthWrite = true;
        // Code 4 names no bucket of the engine's, but depth styles may still ask for it.
        if (renderBucket == static_cast<int>(eng::RenderBucketType::PreBucket)) {
            // The depth test passes whatever the buffer holds, and nothing is written, so geometry
            // drawn later is not hidden by this mesh.
            state.depthFunction = eng::ComparisonFunction::Always;
            state.depthWrite = false;
        } else if (renderBucket == static_cast<int>(eng::RenderBucketType::Transparent) || renderBucket == 4) {
            // Still tested against depth, but not written, so that a see-through surface does not
            // hide what is drawn after it.
            state.depthWrite = false;
        } else if (renderBucket == static_cast<int>(eng::RenderBucketType::Ortho)) {
            hints.unnamed3 = false;
        }
        hints.renderBucketType = static_cast<eng::RenderBucketType>(renderBucket);
    }

    if (blendMode != -1) {
        // Blending is switched off first and comes back on only for a mode with factors.
        // BlendMode::None, 3, therefore ends with blending off and the old factors untouched.
        state.blend = false;
        eng::BlendSourceFactor source = state.sourceRGB;
        eng::BlendDestinationFactor destination = state.destinationRGB;
        bool on = true;
        switch (static_cast<BlendMode>(blendMode)) {
        case BlendMode::Additive:
            source = eng::BlendSourceFactor::SourceAlpha;
            destination = eng::BlendDestinationFactor::One;
            break;
        case BlendMode::Modulated:
            source = eng::BlendSourceFactor::SourceAlpha;
            destination = eng::BlendDestinationFactor::OneMinusSourceAlpha;
            break;
        case BlendMode::Multiply:
            source = eng::BlendSourceFactor::Zero;
            destination = eng::BlendDestinationFactor::SourceColor;
            break;
        default:
            on = false;
            break;
        }
        if (on) {
            // Alpha uses the same factors as colour.
            state.sourceRGB = state.sourceAlpha = source;
            state.destinationRGB = state.destinationAlpha = destination;
            state.blend = true;
        }
    }

    // A local copy, because the visitor goes on to further meshes: storing a derived mode in
    // alphaMode would make it count as explicit for the next one.
    int mode = alphaMode;
    eng::MaterialUniform* alphaTestLevel = material->getUniform(uniformName("alphaTestLevel"));
    // Blending may have been enabled by the material itself and not by blendMode, so the order is
    // derived in that case too.
    if (state.blend) {
        if (alphaTestLevel) alphaTestLevel->setInt(1);
        // Blended meshes do not stay in the opaque bucket, even when renderBucket has just asked
        // for it.
        if (hints.renderBucketType == eng::RenderBucketType::Opaque)
            hints.renderBucketType = eng::RenderBucketType::Transparent;
        // Derives the order from the destination factor. For OneMinusSourceAlpha, an explicit
        // Modulated mode gives 7; a material's own blending gives 8, or 0 with suppressAlphaMode,
        // or 7 with useBlendAlphaMode, which is tested first. Multiply has the destination
        // SourceColor, which no case lists, so the mode stays -1 and the hint below is left alone.
        if (mode == -1) {
            switch (state.destinationRGB) {
            case eng::BlendDestinationFactor::Zero:
                mode = 1;
                if (alphaTestLevel) alphaTestLevel->setInt(255);
                break;
            case eng::BlendDestinationFactor::One:
            case eng::BlendDestinationFactor::OneMinusSourceColor:
                mode = 6;
                break;
            case eng::BlendDestinationFactor::OneMinusSourceAlpha:
                mode = (blendMode != -1 || useBlendAlphaMode) ? 7 : suppressAlphaMode ? 0 : 8;
                break;
            default:
                break;
            }
        }
    } else if (hints.renderBucketType == eng::RenderBucketType::Transparent) {
        ENG_LOG_WARN(spatialUtilLogger, "%s: mesh is set to render in transparent bucket but blend isn't enabled", &mesh);
    }

    // Only -1 and 0 count as unset. A material that already holds 8 keeps it, even against an
    // explicit alphaMode.
    const int held = static_cast<int>(state.blendOrderHint);
    if (mode != -1 && (held == -1 || held == 0)) state.blendOrderHint = static_cast<eng::BlendOrderHint>(mode);
    if (alphaValueSet) state.sortHint = alphaValue;

    // Without a source the projection state is left as it is.
    if (materialSource) {
        TextureProjection projection;
        eng::MaterialUniform* matrix = material->getUniform(uniformName("texProjMatrix"));
        // The source is asked only when the material declares the matrix uniform. The define is
        // then switched on together with the values, and off in the other case, so a technique
        // change cannot leave it on without a projection.
        if (matrix && materialSource->getTextureProjection(projection)) {
            matrix->setMatrix4(glm::transpose(projection.matrix));
            material->setDefine(projectionDefine(), true);
            const struct {
                const char* name;
                float value;
            } floats[] = {{"projUDiff", projection.uExtent},
                          {"projVDiff", projection.vExtent},
                          {"projUOffset", projection.uOffset},
                          {"projVOffset", projection.vOffset}};
            for (const auto& entry : floats) {
                // The four floats are optional one by one: a uniform the material lacks is
                // skipped.
                if (eng::MaterialUniform* uniform = material->getUniform(uniformName(entry.name)))
                    uniform->setFloat(entry.value);
            }
        } else {
            // Only a define that is switched on changes.
            material->setDefine(projectionDefine(), false);
        }
    }
}

} // namespace SpatialUtil

} // namespace GameClient

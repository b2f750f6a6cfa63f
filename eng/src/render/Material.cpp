/*
 * Keeps a material's techniques, defines, uniform values and updaters, and draws meshes with them.
 * A change of define or technique only marks the program stale; the next apply() picks the shader
 * variant, matches the uniforms to it and then draws. Copies may share uniform blocks and
 * techniques with their source, counted by reference, and a sharer must take its own before it
 * writes. While techniques are shared, the chosen variant is kept in the material and not in the
 * technique.
 */
#include <eng/Material>

#include <eng/Logger>
#include <eng/ShaderProgram>
#include <eng/Texture>

#include <functional>
#include <new>

static eng::Logger materialLogger("com.corvane.eng.Material", __FILE__);

namespace eng {

static_assert(sizeof(std::atomic<uint32_t>) == 4 && alignof(MaterialUniform) <= 8,
              "uniforms follow an 8-byte block header");

// Header and values live in one allocation, built by placement new. An empty template list
// allocates nothing and leaves m_block null.
MaterialUniformArray::MaterialUniformArray(const std::vector<std::unique_ptr<MaterialUniform> >& templates)
    : m_block(nullptr) {
    if (templates.empty()) return;
    Block* block = new (::operator new(sizeof(Block) + templates.size() * sizeof(MaterialUniform))) Block;
    block->references.store(1, std::memory_order_relaxed);
    block->count = 0;
    try {
        for (const std::unique_ptr<MaterialUniform>& uniform : templates) {
            new (items(block) + block->count) MaterialUniform(*uniform);
            // Count rises only after a value is built, so release() destroys exactly the finished
            // ones. If the third of five throws, count is 2 and two are destroyed.
            ++block->count;
        }
    } catch (...) {
        release(block);
        throw;
    }
    m_block = block;
}

MaterialUniformArray::MaterialUniformArray(const MaterialUniformArray& other, bool share) : m_block(nullptr) {
    if (!other.m_block) return;
    if (share) {
        m_block = other.m_block;
        // Relaxed order is enough, as other already holds a reference that keeps the block alive.
        m_block->references.fetch_add(1, std::memory_order_relaxed);
    } else {
        m_block = copyBlock(items(other.m_block), other.m_block->count);
    }
}

MaterialUniformArray::~MaterialUniformArray() {
    if (m_block) release(m_block);
}

// Returns a block with one reference, owned by the caller. If a value's copy throws, the partial
// block is freed before the exception passes on.
MaterialUniformArray::Block* MaterialUniformArray::copyBlock(const MaterialUniform* values, std::size_t count) {
    Block* block = new (::operator new(sizeof(Block) + count * sizeof(MaterialUniform))) Block;
    block->references.store(1, std::memory_order_relaxed);
    block->count = 0;
    try {
        for (; block->count < count; ++block->count) new (items(block) + block->count) MaterialUniform(values[block->count]);
    } catch (...) {
        release(block);
        throw;
    }
    return block;
}

void MaterialUniformArray::release(Block* block) {
    // The count before the subtraction tells who was last: only the holder that saw 1 goes on.
    // Acquire-release order makes the other holders' earlier writes visible before the values are
    // destroyed.
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    MaterialUniform* values = items(block);
    for (uint32_t i = block->count; i > 0; --i) values[i - 1].~MaterialUniform();
    block->~Block();
    ::operator delete(block);
}

// Gives this array a block of its own. It needs a non-null m_block, and pointers taken into the
// old block no longer reach this array's values afterwards.
void MaterialUniformArray::part() {
    // The copy is made before the shared block is let go, so a failed copy leaves both as they were.
    Block* own = copyBlock(items(m_block), m_block->count);
    release(m_block);
    m_block = own;
}

Material::Material(const Handle<MaterialType>& type)
    : programDirty(true),
      currentTechnique(*this),
      techniques(*this),
      defines(type->defineType),
      uniforms(type->uniformTemplates),
      currentProgramUniforms(nullptr),
      m_type(type),
      m_sharesWithCopies(false),
      m_sharesTechniques(false),
      m_currentTechnique(nullptr),
      m_shaderBundle(nullptr) {
    // Runs last because each factory receives this material and may read the members set above.
    createUpdaters();
}

// Whether uniforms and techniques are shared or duplicated depends on the source's
// m_sharesWithCopies. The copy starts with that flag off, so copying the copy duplicates again. It
// also starts with a stale program and no uniform mappings, which its first apply() fills in.
Material::Material(const Material& other)
    : EngObject(),
      programDirty(true),
      currentTechnique(*this),
      techniques(*this),
      defines(other.defines),
      uniforms(other.uniforms, other.m_sharesWithCopies),
      currentProgramUniforms(nullptr),
      m_type(other.m_type),
      m_sharesWithCopies(false),
      m_sharesTechniques(false),
      m_currentTechnique(nullptr),
      m_shaderBundle(nullptr) {
    const SmallHandleVector<Technique, 2>& from = other.m_techniques;
    m_techniques.reserve(from.size());
    if (other.m_sharesWithCopies && !from.empty()) {
        // Read by both until either uses them from outside, which gives that one copies of its own.
        for (const Handle<Technique>& technique : from) m_techniques.push_back(technique);
        m_currentTechnique = other.m_currentTechnique;
        m_sharesTechniques = true;
        // The source is marked too, although it is const here: from now on neither side may write
        // these techniques in place.
        other.m_sharesTechniques = true;
    } else {
        // Read only: copying other's techniques leaves them shared where they are.
        for (const Handle<Technique>& technique : from) {
            m_techniques.emplace_back(new Technique(*technique));
            // The selection is a raw pointer into the technique list, so it has to be moved to the
            // matching duplicate.
            if (technique.get() == other.m_currentTechnique) m_currentTechnique = m_techniques.back().get();
        }
    }
    const std::vector<Handle<MaterialUpdaterFactory> >& factories = m_type->updaterFactories;
    // other's updaters came from the same factories, one each, unless the type gained a factory since.
    if (other.updaters.size() != factories.size()) {
        // With differing counts, pairing updaters and factories by index would not hold, so all
        // are made afresh.
        createUpdaters();
        return;
    }
    updaters.resize(factories.size());
    for (std::size_t i = 0; i < factories.size(); ++i) {
        Handle<MaterialUpdater> updater = other.updaters[i]->makeForCopy(*this);
        // An updater that returns none for the copy is replaced by a new one from its factory.
        if (!updater) updater = factories[i]->createUpdater(*this);
        updaters[i].swap(updater);
    }
}

Material::~Material() {}

void Material::createUpdaters() {
    const std::vector<Handle<MaterialUpdaterFactory> >& factories = m_type->updaterFactories;
    updaters.resize(factories.size());
    for (std::size_t i = 0; i < factories.size(); ++i) {
        Handle<MaterialUpdater> updater = factories[i]->createUpdater(*this);
        updaters[i].swap(updater);
    }
}

// Ends the sharing of techniques, by duplicating them or, if nobody else holds them any more, by
// just clearing the flag.
void Material::partTechniques() {
    bool alone = true;
    for (const Handle<Technique>& technique : m_techniques) alone = alone && technique->getRefCount() == 1;
    if (alone) {
        // The materials that shared them have gone: they are this material's own already.
        m_sharesTechniques = false;
        // While shared, rebuildProgram() did not store the variant in the technique, and draws now
        // read it from there, so it must be chosen again.
        programDirty = true;
        return;
    }
    // The copies are made before the shared techniques are let go, so a failed copy leaves the material as it was.
    SmallHandleVector<Technique, 2> own;
    own.reserve(m_techniques.size());
    Technique* current = nullptr;
    for (const Handle<Technique>& technique : m_techniques) {
        own.emplace_back(new Technique(*technique));
        if (technique.get() == m_currentTechnique) current = own.back().get();
    }
    // The swap leaves the shared handles in the local list, which drops them on return.
    for (std::size_t i = 0; i < own.size(); ++i) m_techniques[i].swap(own[i]);
    m_currentTechnique = current;
    m_sharesTechniques = false;
    // The own copies hold no program variant yet.
    programDirty = true;
}

// Techniques are created at their first selection and found by name afterwards, so each keeps its
// settings while another is selected. A name the type does not know clears the selection, and
// apply() then draws nothing.
void Material::setTechnique(const std::string& name) {
    // Selecting one of the techniques writes none of them: shared ones stay shared.
    for (const Handle<Technique>& technique : m_techniques) {
        if (technique->techniqueType->name == name) {
            m_currentTechnique = technique.get();
            programDirty = true;
            return;
        }
    }
    TechniqueType* type = m_type->findTechniqueType(name);
    if (!type) {
        m_currentTechnique = nullptr;
        return;
    }
    ownTechniques();
    m_techniques.emplace_back(new Technique(Handle<TechniqueType>(type)));
    m_currentTechnique = m_techniques.back().get();
    programDirty = true;
}

// A name the type lacks is ignored, and setting the present state again causes no rebuild.
void Material::setDefine(const Handle<MaterialDefineName>& name, bool on) {
    const int32_t index = m_type->defineType->indexOf(name);
    if (index < 0) return;
    uint8_t& byte = defines.bytes[static_cast<std::size_t>(index)];
    const bool current = (byte & MaterialDefineList::SWITCH) != 0;
    if (current == on) return;
    // The low bits cache the define's position in the shader sources, so switching must leave them
    // as they are.
    byte = static_cast<uint8_t>(on ? byte | MaterialDefineList::SWITCH : byte & MaterialDefineList::POSITION_MASK);
    defines.changed = true;
}

// Tells whether the type declares the name, not whether the define is switched on.
bool Material::hasDefine(const Handle<MaterialDefineName>& name) const {
    return m_type->defineType->indexOf(name) != -1;
}

MaterialUniform* Material::getUniform(const Handle<MaterialUniformName>& name) {
    const int32_t index = m_type->indexOfUniform(name);
    if (index < 0 || static_cast<std::size_t>(index) >= uniforms.size()) return nullptr;
    return &uniforms[static_cast<std::size_t>(index)];
}

// Finds the index of a uniform from its address, or -1 for null or a pointer from elsewhere.
// std::less orders unrelated pointers consistently, which the plain operator does not promise.
int32_t Material::indexOf(const MaterialUniform* uniform) const {
    if (!uniform || uniforms.empty()) return -1;
    const MaterialUniform* first = uniforms.data();
    const std::less<const MaterialUniform*> before;
    if (before(uniform, first) || !before(uniform, first + uniforms.size())) return -1;
    return static_cast<int32_t>(uniform - first);
}

// Builds the bit mask that selects a shader variant: switched-on defines at positions 0 and 3 give
// 1 + 8 = 9. Each position is looked up by name once and then cached in the define's byte.
uint32_t Material::activeDefineMask() {
    const MaterialDefineType& defineType = *m_type->defineType;
    uint32_t mask = 0;
    for (std::size_t i = 0; i < defines.bytes.size(); ++i) {
        uint8_t& byte = defines.bytes[i];
        uint8_t low = byte & MaterialDefineList::POSITION_MASK;
        if (low == MaterialDefineList::NOT_LOOKED_UP) {
            const int32_t position = m_type->indexOfDefineName(defineType.names.at(i)->name);
            // Positions past the 32nd have no bit of the mask: never switched.
            low = position < 0 || position >= 32 ? MaterialDefineList::NOT_IN_SOURCES : static_cast<uint8_t>(position);
            byte = static_cast<uint8_t>((byte & MaterialDefineList::SWITCH) | low);
        }
        if (low == MaterialDefineList::NOT_IN_SOURCES) continue;
        if (byte & MaterialDefineList::SWITCH) mask |= 1u << low;
    }
    return mask;
}

// Needs a selected technique, which apply() checks first.
void Material::rebuildProgram() {
    const uint32_t mask = activeDefineMask();
    ShaderBundle* bundle = m_currentTechnique->techniqueType->getShaderBundle(mask);
    // A shared technique is not written: the material keeps the variant it draws with.
    m_shaderBundle = bundle;
    if (!m_sharesTechniques) m_currentTechnique->shaderBundle = bundle;
    ShaderProgram* program = bundle ? bundle->program.get() : nullptr;
    if (!program) {
        // Nothing to match the uniforms against: the draw is skipped until a
        // rebuild finds a program.
        currentProgramUniforms = nullptr;
        ENG_LOG_ERROR(materialLogger, "no shader program for technique %s; the material is not drawn",
                      m_currentTechnique->techniqueType->name);
    } else {
        // Mappings are kept per program, so returning to an earlier variant repeats no lookup by
        // name. Entry i of a mapping belongs to uniform i of the material.
        std::map<ShaderProgram*, std::vector<ShaderUniform*> >::iterator it = programUniforms.find(program);
        if (it == programUniforms.end()) {
            std::vector<ShaderUniform*> mapping;
            mapping.reserve(uniforms.size());
            for (std::size_t i = 0; i < uniforms.size(); ++i) {
                mapping.push_back(program->findUniform(m_type->uniformNames[i]->name).get());
            }
            it = programUniforms.insert(std::make_pair(program, mapping)).first;
        }
        // Map nodes do not move on insertion, so this pointer stays good when other programs are
        // added.
        currentProgramUniforms = &it->second;
    }
    // Cleared even when no program was found: the next attempt, and the next error line, wait for
    // another change.
    programDirty = false;
}

void Material::apply(Renderer& renderer, Mesh& mesh, MeshData& data) {
    if (!m_currentTechnique) return;
    if (defines.changed || programDirty) {
        rebuildProgram();
        defines.changed = false;
    }
    if (!currentProgramUniforms) return;
    const std::vector<ShaderUniform*>& mapping = *currentProgramUniforms;
    // Read only: a copy drawn with its prototype's values keeps sharing them.
    const MaterialUniformArray& values = uniforms;
    for (std::size_t i = 0; i < values.size() && i < mapping.size(); ++i) values[i].applyTo(mapping[i]);
    // A shared technique may hold no variant or another one, so this material's own choice is
    // passed along.
    if (m_sharesTechniques)
        m_currentTechnique->draw(renderer, mesh, data, m_shaderBundle);
    else
        m_currentTechnique->draw(renderer, mesh, data);
}

// Mirrors the choice apply() makes between the material's variant and the technique's. It can be
// null before the first rebuild.
const ShaderBundle* Material::drawnShaderBundle() const {
    if (m_sharesTechniques) return m_shaderBundle;
    return m_currentTechnique ? m_currentTechnique->shaderBundle : nullptr;
}

void Material::updateUpdaters(Spatial& spatial, float time) {
    for (const Handle<MaterialUpdater>& updater : updaters) updater->update(spatial, time);
}

void Material::setTexture(int unit, const Handle<TextureKey>& texture) {
    if (!m_currentTechnique) return;
    if (unit < 0 || unit >= TextureSettings::UNITS) return;
    // Comes before m_currentTechnique is used for writing, because parting may point it at a new
    // copy.
    ownTechniques();
    m_currentTechnique->textureSettings->units[unit].setTexture(texture);
}

} // namespace eng

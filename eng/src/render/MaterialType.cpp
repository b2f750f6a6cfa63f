/*
 * Holds typed uniform values in raw words, and the material type that gathers uniforms, techniques
 * and define names. The type code of a MaterialUniform decides how many words count and which
 * shader call applyTo makes. MaterialType keeps uniform names and templates side by side by index,
 * with a map from name to index. When the techniques or their sources change, updateDefines has to
 * run again, since indexOfDefineName searches the sorted list it builds.
 */
#include <eng/MaterialType>

#include <eng/Logger>
#include <eng/ShaderUniform>

#include <algorithm>

static eng::Logger materialTypeLogger("com.corvane.eng.MaterialType", __FILE__);

namespace eng {

MaterialUniform::MaterialUniform() : type(UniformType::None), m_matrix(nullptr) {
    for (Word& w : m_value) w.i = 0;
}

// Words past a value's elements are never anything but zero (setType clears them all), so the
// words copy as the value.
int MaterialUniform::elementCount(int32_t code) {
    switch (code) {
    case UniformType::Int:
    case UniformType::Float:
        return 1;
    case UniformType::Int2:
    case UniformType::Float2:
        return 2;
    case UniformType::Int3:
    case UniformType::Float3:
        return 3;
    case UniformType::Int4:
    case UniformType::Float4:
    case UniformType::Matrix2:
        return 4;
    case UniformType::Matrix3:
        return 9;
    case UniformType::Matrix4:
        return 16;
    default:
        return 0;
    }
}

void MaterialUniform::setType(int32_t code) {
    type = code;
    for (Word& w : m_value) w.i = 0;
    // Values too long for the inline words use a heap block, which is kept from one such type to
    // the next and freed on the change to a short one. It needs clearing each time, as new leaves
    // the words unset and a reused block holds the old value.
    if (elementCount(code) > INLINE_WORDS) {
        if (!m_matrix) m_matrix = new Word[MATRIX_WORDS];
        for (int i = 0; i < MATRIX_WORDS; ++i) m_matrix[i].i = 0;
    } else {
        delete[] m_matrix;
        m_matrix = nullptr;
    }
}

void MaterialUniform::setInt(int32_t n) {
    if (type != UniformType::Int) setType(UniformType::Int);
    words()[0].i = n;
}

void MaterialUniform::setFloat(float f) {
    if (type != UniformType::Float) setType(UniformType::Float);
    words()[0].f = f;
}

void MaterialUniform::setVec4(const glm::vec4& v) {
    if (type != UniformType::Float4) setType(UniformType::Float4);
    Word* const w = words();
    for (int i = 0; i < 4; ++i) w[i].f = v[i];
}

void MaterialUniform::setMatrix4(const glm::mat4& m) {
    if (type != UniformType::Matrix4) setType(UniformType::Matrix4);
    // glm stores a matrix column by column, so word 4 is the first element of the second column.
    const float* elements = &m[0][0];
    Word* const w = words();
    for (int i = 0; i < 16; ++i) w[i].f = elements[i];
}

void MaterialUniform::getFloats(float* destination) const {
    // This leans on the order of the codes: the float types lie from Float to Matrix4 and the
    // integer types outside, and for those nothing is written. The caller provides room for
    // elementCount floats, 9 for a Matrix3.
    if (type < UniformType::Float || type > UniformType::Matrix4) return;
    const Word* const w = words();
    for (int i = 0; i < elementCount(type); ++i) destination[i] = w[i].f;
}

void MaterialUniform::applyTo(ShaderUniform* uniform) const {
    if (!uniform) return;
    const Word* v = words();
    switch (type) {
    case UniformType::Int:
        return uniform->set1i(v[0].i);
    case UniformType::Int2:
        return uniform->set2i(v[0].i, v[1].i);
    case UniformType::Int3:
        return uniform->set3i(v[0].i, v[1].i, v[2].i);
    case UniformType::Int4:
        return uniform->set4i(v[0].i, v[1].i, v[2].i, v[3].i);
    case UniformType::Float:
        return uniform->set1f(v[0].f);
    case UniformType::Float2:
        return uniform->set2f(v[0].f, v[1].f);
    case UniformType::Float3:
        return uniform->set3f(v[0].f, v[1].f, v[2].f);
    case UniformType::Float4:
        return uniform->set4f(v[0].f, v[1].f, v[2].f, v[3].f);
    case UniformType::Matrix2:
        // A matrix goes out only if the shader's uniform has the same matrix type, and is dropped
        // silently otherwise. Scalars and vectors are sent without this check.
        if (uniform->type == UniformType::Matrix2) uniform->setMatrix2(glm::mat2(v[0].f, v[1].f, v[2].f, v[3].f));
        return;
    case UniformType::Matrix3:
        if (uniform->type == UniformType::Matrix3) {
            glm::mat3 m;
            for (int i = 0; i < 9; ++i) (&m[0][0])[i] = v[i].f;
            uniform->setMatrix3(m);
        }
        return;
    case UniformType::Matrix4:
        if (uniform->type == UniformType::Matrix4) {
            glm::mat4 m;
            for (int i = 0; i < 16; ++i) (&m[0][0])[i] = v[i].f;
            uniform->setMatrix4(m);
        }
        return;
    default:
        return;
    }
}

MaterialType::MaterialType() : defineType(new MaterialDefineType) {}

// Declaring A, B, A gives three names and three templates, while the map still sends A to 0. The
// list owns the returned uniform, whose address stays the same as the list grows.
MaterialUniform* MaterialType::addUniform(const Handle<MaterialUniformName>& name) {
    const int32_t index = static_cast<int32_t>(uniformNames.size());
    uniformIndex.insert(std::make_pair(name, index)); // the first declaration keeps its index
    uniformNames.push_back(name);
    uniformTemplates.push_back(std::unique_ptr<MaterialUniform>(new MaterialUniform));
    return uniformTemplates.back().get();
}

TechniqueType* MaterialType::findTechniqueType(const std::string& name) const {
    for (const Handle<TechniqueType>& technique : techniques) {
        if (technique->name == name) return technique.get();
    }
    return nullptr;
}

namespace {

// lower_bound finds the first entry not less than the name, so one comparison tells a repeat from
// a new name and the list stays sorted.
void insertSorted(std::vector<std::string>& names, const std::string& name) {
    std::vector<std::string>::iterator at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.insert(at, name);
}

} // namespace

void MaterialType::updateDefines() {
    defineNames.clear();
    for (const Handle<TechniqueType>& technique : techniques) {
        const TechniqueType& t = *technique;
        // Without a vertex source a technique adds no names at all; without a fragment source it
        // adds just those of the vertex source.
        if (!t.vertexSource) continue;
        for (const std::string& name : t.vertexSource->defineNames) insertSorted(defineNames, name);
        if (!t.fragmentSource) continue;
        for (const std::string& name : t.fragmentSource->defineNames) insertSorted(defineNames, name);
    }
    if (defineNames.size() > 32) {
        ENG_LOG_WARN(materialTypeLogger, "%u define names in the shaders of a material type; those after %s are never switched",
                     static_cast<unsigned>(defineNames.size()), defineNames[31]);
    }
    // This waits until the list is complete, because a name inserted for a later technique can
    // shift the positions of earlier ones.
    for (const Handle<TechniqueType>& technique : techniques) technique->updateDefines(defineNames);
}

int32_t MaterialType::indexOfDefineName(const std::string& text) const {
    std::vector<std::string>::const_iterator at = std::lower_bound(defineNames.begin(), defineNames.end(), text);
    if (at == defineNames.end() || *at != text) return -1;
    return static_cast<int32_t>(at - defineNames.begin());
}

int32_t MaterialType::indexOfUniform(const Handle<MaterialUniformName>& name) const {
    std::map<Handle<MaterialUniformName>, int32_t, NameLess>::const_iterator it = uniformIndex.find(name);
    return it == uniformIndex.end() ? -1 : it->second;
}

Handle<MaterialType> MaterialType::clone() const {
    // The define type and the techniques are shared with the original, so a change to one of those
    // objects shows in both. The uniform templates are copied one by one, so the copy's values can
    // be set on their own.
    Handle<MaterialType> copy(new MaterialType);
    copy->defineType = defineType;
    copy->uniformNames = uniformNames;
    copy->uniformIndex = uniformIndex;
    copy->techniques = techniques;
    copy->defineNames = defineNames;
    copy->updaterFactories = updaterFactories;
    for (const std::unique_ptr<MaterialUniform>& uniform : uniformTemplates) {
        copy->uniformTemplates.push_back(std::unique_ptr<MaterialUniform>(new MaterialUniform(*uniform)));
    }
    return copy;
}

} // namespace eng

/*
 * Records the shaders of a run with their defines, and the vertex and fragment pairs linked from
 * them, and writes both as XML. addShader gives each new combination of name and defines an id and
 * ties the instance to it. addProgram looks up both instances, so shaders have to be added before
 * their program. New entries set a change flag, which write tests; the destructor calls write.
 */
#include <eng/PrecompileDB>

#include <eng/File>
#include <eng/Logger>
#include <eng/ResourceSource>
#include <eng/ShaderProgram>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

// Declared before the database so that it outlives the write at exit.
static eng::Logger precompileDBLogger("com.corvane.eng.PrecompileDB", __FILE__);

namespace eng {

namespace {

const std::string DEFINE_DIRECTIVE = "#define ";
// The platform target defines every preamble carries; the reader of the file
// adds its own.
const char* const TARGET_DEFINE_MARK = "KVX_TARGET";

// Made before main; writes its file when destroyed after main returns.
PrecompileDB processDatabase;

std::string joined(const std::vector<std::string>& defines) {
    std::string text;
    for (const std::string& define : defines) {
        if (!text.empty()) text += ' ';
        text += define;
    }
    return text;
}

} // namespace

// The id takes no part in the order, so addShader can look for an entry before it has one.
bool PrecompileDB::ShaderEntry::operator<(const ShaderEntry& other) const {
    return std::tie(name, defines) < std::tie(other.name, other.defines);
}

bool PrecompileDB::ProgramEntry::operator<(const ProgramEntry& other) const {
    return std::tie(fragment, vertex) < std::tie(other.fragment, other.vertex);
}

// Takes the text after each directive up to the end of its line, or of the preamble if no newline
// follows. The three lines #define A 1, #define KVX_TARGET 2 and #define B give A 1 and B.
std::vector<std::string> preambleDefines(const std::string& preamble) {
    std::vector<std::string> defines;
    std::string::size_type pos = 0;
    while ((pos = preamble.find(DEFINE_DIRECTIVE, pos)) != std::string::npos) {
        pos += DEFINE_DIRECTIVE.size();
        const std::string::size_type end = preamble.find('\n', pos);
        const std::string define = preamble.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (define.find(TARGET_DEFINE_MARK) == std::string::npos) defines.push_back(define);
    }
    return defines;
}

PrecompileDB& PrecompileDB::global() { return processDatabase; }

PrecompileDB::PrecompileDB() : m_recording(false), m_nextId(0), m_changed(false) {}

PrecompileDB::~PrecompileDB() { write(); }

// Entries gathered before this call are kept and go to the new path.
void PrecompileDB::startRecording(const std::string& path) {
    m_path = path;
    m_recording = true;
}

void PrecompileDB::stopRecording() { m_recording = false; }

void PrecompileDB::addShader(const Handle<ShaderInstance>& instance, const Handle<ResourceSource>& source,
                             const std::string& preamble) {
    // Without a source there is no name to store, so the instance gets no id here.
    if (!source) return;
    ShaderEntry entry;
    entry.defines = preambleDefines(preamble);
    entry.name = baseName(simplifyPath(source->getName()));
    std::set<ShaderEntry>::const_iterator it = m_shaders.find(entry);
    if (it == m_shaders.end()) {
        // The id has to be set before the insert, because elements of a set cannot be changed
        // afterwards. Ids count up from 0.
        entry.id = m_nextId++;
        m_changed = true;
        ENG_LOG_OUTPUT(precompileDBLogger, "adding new shader: id=%d name=`%s' defines=`%s'", entry.id, entry.name,
                       joined(entry.defines));
        it = m_shaders.insert(entry).first;
    }
    // Instances with equal name and defines share one id. An instance already in the map keeps its
    // id, since insert does not overwrite.
    m_instanceIds.insert(std::make_pair(instance, it->id));
}

void PrecompileDB::addProgram(const Handle<ShaderInstance>& vertexInstance,
                              const Handle<ShaderInstance>& fragmentInstance) {
    const int32_t vertex = idOf(vertexInstance.get());
    const int32_t fragment = idOf(fragmentInstance.get());
    // An id of -1 means that the instance has not been through addShader with a source, and a pair
    // with such a half is left out.
    if (vertex < 0 || fragment < 0) return;
    if (!m_programs.insert(ProgramEntry{vertex, fragment}).second) return;
    m_changed = true;
    ENG_LOG_OUTPUT(precompileDBLogger, "adding new program: vert=%d frag=%d", vertex, fragment);
}

int32_t PrecompileDB::idOf(const ShaderInstance* instance) const {
    std::map<Handle<ShaderInstance>, int32_t, InstanceLess>::const_iterator it = m_instanceIds.find(instance);
    return it == m_instanceIds.end() ? -1 : it->second;
}

std::string PrecompileDB::toXml() const {
    TiXmlDocument document;
    // LinkEndChild hands a node over to its parent, which deletes it, so nothing is freed by hand
    // here.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "false"));
    TiXmlElement* root = new TiXmlElement("precompile");
    document.LinkEndChild(root);

    std::vector<const ShaderEntry*> byId;
    for (const ShaderEntry& entry : m_shaders) byId.push_back(&entry);
    // The set is ordered by name; sorting by id lists the shaders in the order they were added.
    std::sort(byId.begin(), byId.end(), [](const ShaderEntry* a, const ShaderEntry* b) { return a->id < b->id; });
    for (const ShaderEntry* entry : byId) {
        TiXmlElement* shader = new TiXmlElement("shader");
        shader->SetAttribute("name", entry->name);
        shader->SetAttribute("id", entry->id);
        for (const std::string& define : entry->defines) {
            TiXmlElement* element = new TiXmlElement("define");
            element->SetAttribute("name", define);
            shader->LinkEndChild(element);
        }
        root->LinkEndChild(shader);
    }
    // The set already holds them by fragment id, then vertex id.
    for (const ProgramEntry& entry : m_programs) {
        TiXmlElement* program = new TiXmlElement("program");
        program->SetAttribute("fragment", entry.fragment);
        program->SetAttribute("vertex", entry.vertex);
        root->LinkEndChild(program);
    }

    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

void PrecompileDB::write() {
    // With nothing new the file is left alone, as opening it for writing would empty it.
    if (!m_changed) return;
    ENG_LOG_OUTPUT(precompileDBLogger, "writing new shader precompilation database");
    const std::string text = toXml();
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    if (!file) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a short write. The flag drops only if both steps succeed, so
    // after a failure the next call tries again.
    if (std::fclose(file) == 0 && written) m_changed = false;
}

} // namespace eng

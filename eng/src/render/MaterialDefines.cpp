#include <eng/MaterialDefines>

namespace eng {

bool MaterialDefineType::addDefine(const Handle<MaterialDefineName>& name, bool defaultOn) {
    const std::string& text = name->name;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& entry = names[i]->name;
        if (entry == text) {
            const bool previous = defaults[i];
            defaults[i] = defaultOn;
            return previous;
        }
        if (entry > text) {
            names.insert(names.begin() + static_cast<std::ptrdiff_t>(i), name);
            defaults.insert(defaults.begin() + static_cast<std::ptrdiff_t>(i), defaultOn);
            return defaultOn;
        }
    }
    names.push_back(name);
    defaults.push_back(defaultOn);
    return defaultOn;
}

int32_t MaterialDefineType::indexOf(const Handle<MaterialDefineName>& name) const {
    const std::string& text = name->name;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& entry = names[i]->name;
        if (entry == text) return static_cast<int32_t>(i);
        if (entry > text) return -1; // sorted: the name is not further on
    }
    return -1;
}

MaterialDefineList::MaterialDefineList(const Handle<MaterialDefineType>& type) : changed(true) {
    const MaterialDefineType& defineType = *type;
    bytes.reserve(defineType.names.size());
    for (std::size_t i = 0; i < defineType.names.size(); ++i) {
        bytes.push_back(static_cast<uint8_t>(NOT_LOOKED_UP | (defineType.defaults[i] ? SWITCH : 0)));
    }
}

MaterialDefineList::MaterialDefineList(const MaterialDefineList& other) : changed(true), bytes(other.bytes) {}

} // namespace eng

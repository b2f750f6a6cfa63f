/*
 * Keeps the define names of a material type sorted by name, with their defaults in a parallel
 * array, and byte lists with one byte per name. addDefine inserts in name order, and indexOf
 * relies on that order to stop early. A MaterialDefineList takes its length from the type when it
 * is built, so its bytes fit the indexes as they stood then.
 */
#include <eng/MaterialDefines>

#include <cstring>

namespace eng {

// A name already present gets the new default and the call returns the old one. With A and C
// stored, adding B stops at C and inserts at 1, so C moves from 1 to 2 and an index fetched
// earlier no longer fits.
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

MaterialDefineBytes::MaterialDefineBytes(std::size_t count, uint8_t value) : m_size(count) {
    if (count > INLINE_CAPACITY) m_heap.reset(new uint8_t[count]);
    std::memset(data(), value, count);
}

MaterialDefineBytes::MaterialDefineBytes(const MaterialDefineBytes& other) : m_size(other.m_size) {
    if (m_size > INLINE_CAPACITY) m_heap.reset(new uint8_t[m_size]);
    if (m_size) std::memcpy(data(), other.data(), m_size);
}

bool MaterialDefineBytes::operator==(const MaterialDefineBytes& other) const {
    return m_size == other.m_size && (m_size == 0 || std::memcmp(data(), other.data(), m_size) == 0);
}

MaterialDefineList::MaterialDefineList(const Handle<MaterialDefineType>& type)
    : changed(true), bytes((*type).names.size(), NOT_LOOKED_UP) {
    const MaterialDefineType& defineType = *type;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (defineType.defaults[i]) bytes[i] = static_cast<uint8_t>(NOT_LOOKED_UP | SWITCH);
    }
}

// Just the bytes are taken over: a copy starts out as changed whatever the flag of the source
// says.
MaterialDefineList::MaterialDefineList(const MaterialDefineList& other) : changed(true), bytes(other.bytes) {}

} // namespace eng

/*
 * Interpolates particle attributes such as colour, size and velocity over an age t from 0 to 1. An
 * entry may set some attributes and leave others open, and has flags record which. validate makes
 * sure that entries stand at offsets 0 and 1 and gives them defaults, compile fills the gaps in
 * between, and getValues blends two neighbouring entries; until compile has run it searches the
 * whole ramp on each call. Entries must be in ascending offset order, as the searches stop at the
 * first one past t.
 */
#include <eng/ParticleRamp>

#include <eng/Logger>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

static eng::Logger particleRampLogger("com.corvane.eng.particle.ParticleRamp", __FILE__);

namespace eng {

namespace {

typedef std::vector<Handle<ParticleRampEntry> > RampEntries;

// The defaults that complete a ramp's first and last entries.
Handle<ParticleRampEntry> defaultEntry(float offset) {
    Handle<ParticleRampEntry> entry(new ParticleRampEntry(offset));
    entry->color = glm::vec4(1.0f);
    entry->alpha = 1.0f;
    entry->size = 0.0f;
    entry->spin = 0.0f;
    entry->mass = 1.0f;
    entry->velocity = glm::vec3(0.0f);
    entry->localVelocity = glm::vec3(0.0f);
    entry->hasColor = entry->hasAlpha = entry->hasSize = entry->hasSpin = entry->hasMass = true;
    entry->hasVelocityX = entry->hasVelocityY = entry->hasVelocityZ = true;
    entry->hasLocalVelocityX = entry->hasLocalVelocityY = entry->hasLocalVelocityZ = true;
    return entry;
}

// One attribute of the ramp at t, from the entries that set it: between the
// last one at or before t and the first one after t (or at 1). Without an
// entry before, the first entry stands at offset 0; without one after, the
// last entry stands at offset 1.
template <class T, class Has, class Get>
T searchAttribute(const RampEntries& entries, float t, Has has, Get get) {
    // Entries without the attribute are skipped, so the interval can span several of them. With
    // size 2 at offset 0, none at 0.5 and 6 at 1, t = 0.25 finds entries 0 and 2, giving w = 0.25
    // and size 3.
    int previous = -1;
    int next = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ParticleRampEntry& entry = *entries[i];
        if (!has(entry)) continue;
        // An entry at offset 1 closes the interval even for t = 1, where w comes to 1 and yields
        // that entry's value.
        if (entry.offset > t || entry.offset >= 1.0f) {
            next = static_cast<int>(i);
            break;
        }
        previous = static_cast<int>(i);
    }
    // With nothing before t, entry 0 is read even if its flag is off, so the list must not be
    // empty. An unset velocity is NaN and would spread into the result, so validate has to
    // complete both ends first.
    const T previousValue = get(*entries[previous >= 0 ? previous : 0]);
    const float previousOffset = previous >= 0 ? entries[previous]->offset : 0.0f;
    const T nextValue = get(*entries[next >= 0 ? next : entries.size() - 1]);
    const float nextOffset = next >= 0 ? entries[next]->offset : 1.0f;
    const float span = nextOffset - previousOffset;
    const float w = span > 0.0f ? (t - previousOffset) / span : 0.0f;
    return previousValue + (nextValue - previousValue) * w;
}

template <class T>
T mixValues(const T& a, const T& b, float w) {
    return a + (b - a) * w;
}

} // namespace

// Offsets above 1 are cut to 1, so validate can compare the last one with 1 exactly. The other
// starting values are placeholders; the has flags tell whether an attribute is set.
ParticleRampEntry::ParticleRampEntry(float offset)
    : offset(std::min(offset, 1.0f)), color(-1.0f), alpha(-1.0f), size(0.0f), spin(0.0f),
      mass(std::numeric_limits<float>::max()), velocity(std::numeric_limits<float>::quiet_NaN()),
      localVelocity(std::numeric_limits<float>::quiet_NaN()), hasAlpha(false), hasColor(false), hasMass(false),
      hasSize(false), hasSpin(false), hasVelocityX(false), hasVelocityY(false), hasVelocityZ(false),
      hasLocalVelocityX(false), hasLocalVelocityY(false), hasLocalVelocityZ(false) {}

void ParticleRampEntry::print(std::ostream& os) const {
    os << "ParticleRampEntry: ";
    if (offset > 0.0f) os << "prev+" << static_cast<int>(offset * 100.0f) << "% age...\n";
    if (hasColor) {
        static const char digits[] = "0123456789abcdef";
        os << " color: #";
        for (int i = 0; i < 3; ++i) {
            const int v = std::min(std::max(static_cast<int>(color[i] * 255.0f + 0.5f), 0), 255);
            os << digits[v >> 4] << digits[v & 15];
        }
        os << " a: " << static_cast<int>(color.a * 100.0f) << "%";
    }
    if (hasSize) os << " size: " << size << "\n";
    if (hasMass) os << " mass: " << mass << "\n";
    if (hasSpin) os << " spin: " << spin << "\n";
}

ParticleRamp::ParticleRamp() : compiled(false) {}

void ParticleRamp::validate() {
    const Handle<ParticleRampEntry> start = defaultEntry(0.0f);
    const Handle<ParticleRampEntry> end = defaultEntry(1.0f);
    // The start goes in first so that back() below has an entry to read. An empty ramp gets both
    // defaults, because the new start at offset 0 then fails the end test as well.
    if (entries.empty() || entries.front()->offset != 0.0f) {
        ENG_LOG_WARN(particleRampLogger, "Ramp missing start entry, adding default.");
        entries.insert(entries.begin(), start);
    }
    if (entries.back()->offset != 1.0f) {
        ENG_LOG_WARN(particleRampLogger, "Ramp missing end entry, adding default.");
        entries.push_back(end);
    }
    const auto complete = [](ParticleRampEntry& e, const ParticleRampEntry& d) {
        if (!e.hasVelocityX) e.velocity.x = d.velocity.x, e.hasVelocityX = true;
        if (!e.hasVelocityY) e.velocity.y = d.velocity.y, e.hasVelocityY = true;
        if (!e.hasVelocityZ) e.velocity.z = d.velocity.z, e.hasVelocityZ = true;
        if (!e.hasLocalVelocityX) e.localVelocity.x = d.localVelocity.x, e.hasLocalVelocityX = true;
        if (!e.hasLocalVelocityY) e.localVelocity.y = d.localVelocity.y, e.hasLocalVelocityY = true;
        if (!e.hasLocalVelocityZ) e.localVelocity.z = d.localVelocity.z, e.hasLocalVelocityZ = true;
        if (!e.hasColor) e.color = d.color, e.hasColor = true;
        if (!e.hasAlpha) e.alpha = d.alpha, e.hasAlpha = true;
        if (!e.hasSize) e.size = d.size, e.hasSize = true;
        if (!e.hasSpin) e.spin = d.spin, e.hasSpin = true;
    };
    complete(*entries.front(), *start);
    complete(*entries.back(), *end);
}

// Velocity components are searched one by one because each has its own flag: x may come from a
// different pair of entries than y.
void ParticleRamp::search(float t, glm::vec3& velocity, glm::vec3& localVelocity, glm::vec4& color, float& alpha,
                          float& spin, float& size, float& mass) const {
    typedef const ParticleRampEntry& E;
    color = searchAttribute<glm::vec4>(entries, t, [](E e) { return e.hasColor; }, [](E e) { return e.color; });
    alpha = searchAttribute<float>(entries, t, [](E e) { return e.hasAlpha; }, [](E e) { return e.alpha; });
    spin = searchAttribute<float>(entries, t, [](E e) { return e.hasSpin; }, [](E e) { return e.spin; });
    size = searchAttribute<float>(entries, t, [](E e) { return e.hasSize; }, [](E e) { return e.size; });
    mass = searchAttribute<float>(entries, t, [](E e) { return e.hasMass; }, [](E e) { return e.mass; });
    velocity.x = searchAttribute<float>(entries, t, [](E e) { return e.hasVelocityX; }, [](E e) { return e.velocity.x; });
    velocity.y = searchAttribute<float>(entries, t, [](E e) { return e.hasVelocityY; }, [](E e) { return e.velocity.y; });
    velocity.z = searchAttribute<float>(entries, t, [](E e) { return e.hasVelocityZ; }, [](E e) { return e.velocity.z; });
    localVelocity.x = searchAttribute<float>(entries, t, [](E e) { return e.hasLocalVelocityX; },
                                             [](E e) { return e.localVelocity.x; });
    localVelocity.y = searchAttribute<float>(entries, t, [](E e) { return e.hasLocalVelocityY; },
                                             [](E e) { return e.localVelocity.y; });
    localVelocity.z = searchAttribute<float>(entries, t, [](E e) { return e.hasLocalVelocityZ; },
                                             [](E e) { return e.localVelocity.z; });
}

// An entry filled here becomes a source for those after it. Its values lie on the line between its
// neighbours, so later entries get the same result, apart from rounding.
void ParticleRamp::compile() {
    for (const Handle<ParticleRampEntry>& handle : entries) {
        ParticleRampEntry& e = *handle;
        glm::vec3 velocity, localVelocity;
        glm::vec4 color;
        float alpha, spin, size, mass;
        search(e.offset, velocity, localVelocity, color, alpha, spin, size, mass);
        if (!e.hasColor) e.color = color, e.hasColor = true;
        if (!e.hasAlpha) e.alpha = alpha, e.hasAlpha = true;
        if (!e.hasSpin) e.spin = spin, e.hasSpin = true;
        if (!e.hasSize) e.size = size, e.hasSize = true;
        if (!e.hasMass) e.mass = mass, e.hasMass = true;
        // Assigning the whole vector keeps a component that was already set: at the entry's own
        // offset the search returns that entry's value, provided no other entry shares the offset.
        if (!e.hasVelocityX || !e.hasVelocityY || !e.hasVelocityZ) {
            e.velocity = velocity;
            e.hasVelocityX = e.hasVelocityY = e.hasVelocityZ = true;
        }
        if (!e.hasLocalVelocityX || !e.hasLocalVelocityY || !e.hasLocalVelocityZ) {
            e.localVelocity = localVelocity;
            e.hasLocalVelocityX = e.hasLocalVelocityY = e.hasLocalVelocityZ = true;
        }
    }
    compiled = true;
}

// The caller keeps cursor between calls. It only moves forward, so t must not fall unless the
// cursor is set back. With offsets 0, 0.5 and 1, t = 0.7 moves it to 1, and w = 0.4 blends the
// last two entries.
void ParticleRamp::getValues(float t, uint32_t& cursor, glm::vec3& velocity, glm::vec3& localVelocity,
                             glm::vec4& color, float& spin, float& size, float& mass) const {
    if (!compiled) {
        float alpha;
        search(t, velocity, localVelocity, color, alpha, spin, size, mass);
        // Alpha has its own flag and curve, so it replaces the fourth component of the blended
        // colour, here and in the compiled path.
        color.a = alpha;
        return;
    }
    const std::size_t n = entries.size();
    while (cursor + 1 < n && t > entries[cursor + 1]->offset) ++cursor;
    // Past the last entry both indices are clamped to it, the span is 0 and w = 0 holds its
    // values. For an empty ramp n - 1 wraps round and at() throws before b is read.
    const ParticleRampEntry& a = *entries.at(std::min<std::size_t>(cursor, n - 1));
    const ParticleRampEntry& b = *entries[std::min<std::size_t>(cursor + 1, n - 1)];
    const float span = b.offset - a.offset;
    const float w = span > 0.0f ? (t - a.offset) / span : 0.0f;
    velocity = mixValues(a.velocity, b.velocity, w);
    localVelocity = mixValues(a.localVelocity, b.localVelocity, w);
    color = mixValues(a.color, b.color, w);
    color.a = mixValues(a.alpha, b.alpha, w);
    spin = mixValues(a.spin, b.spin, w);
    size = mixValues(a.size, b.size, w);
    mass = mixValues(a.mass, b.mass, w);
}

} // namespace eng

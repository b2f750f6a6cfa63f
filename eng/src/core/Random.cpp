/*
 * Supplies 64-bit and 32-bit pseudo-random numbers from two engines started from one seed. The
 * locking variant wraps the base calls with one mutex per engine, so the two kinds of draw do not
 * block each other, while reseeding takes both.
 */
#include <eng/Random>

#include <eng/Logger>

#include <chrono>

static eng::Logger randomLogger("com.corvane.eng.Random", __FILE__);

namespace eng {

uint64_t RandomGen::clockSeed() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

RandomGen::RandomGen() : RandomGen(clockSeed()) {}

// The 32-bit engine gets only the low half, so seeds 1 and 0x100000001 give the same nextInt
// sequence.
RandomGen::RandomGen(uint64_t seed)
    : m_engine64(seed), m_engine32(static_cast<uint32_t>(seed)), m_seed(seed) {}

RandomGen::~RandomGen() {}

uint64_t RandomGen::nextLong() { return m_engine64(); }

uint32_t RandomGen::nextInt() { return static_cast<uint32_t>(m_engine32()); }

void RandomGen::setSeed(uint64_t seed) {
    m_engine64.seed(seed);
    m_engine32.seed(static_cast<uint32_t>(seed));
    m_seed.store(seed, std::memory_order_relaxed);
}

TSRandomGen::TSRandomGen() : RandomGen() {}

TSRandomGen::TSRandomGen(uint64_t seed) : RandomGen(seed) {}

uint64_t TSRandomGen::nextLong() {
    std::lock_guard<std::mutex> lock(m_mutex64);
    return RandomGen::nextLong();
}

uint32_t TSRandomGen::nextInt() {
    std::lock_guard<std::mutex> lock(m_mutex32);
    return RandomGen::nextInt();
}

void TSRandomGen::setSeed(uint64_t seed) {
    std::lock_guard<std::mutex> lock64(m_mutex64);
    std::lock_guard<std::mutex> lock32(m_mutex32);
    RandomGen::setSeed(seed);
}

RandomGen& globalRandom() {
    // Allocated once and never deleted, so static destructors can still draw from it.
    static RandomGen* const generator = new RandomGen();
    return *generator;
}

TSRandomGen& globalThreadSafeRandom() {
    static TSRandomGen* const generator = new TSRandomGen();
    return *generator;
}

} // namespace eng

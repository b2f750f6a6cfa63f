/*
 * Checks that eng::RandomGen draws its 32-bit and 64-bit values from two separate sequences, equal
 * to those of std::mt19937 and std::mt19937_64, and that the reported seed is enough to rebuild a
 * generator. The threaded tests share one TSRandomGen; the draw test compares it with a
 * single-threaded RandomGen of the same seed, so it relies on both classes producing the same
 * sequences. The last test reseeds a process-wide generator, which stays changed afterwards.
 */
#include <eng/Random>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(RandomGen, SequencesAreThoseOfTheStandardEngines) {
    // Includes a seed whose low 32 bits are zero: the 32-bit engine gets 0.
    for (uint64_t seed : {uint64_t(0), uint64_t(5489), uint64_t(0x123456789abcdef0ull), uint64_t(0xffffffff00000000ull)}) {
        SCOPED_TRACE(seed);
        eng::RandomGen gen(seed);
        std::mt19937_64 ref64(seed);
        // The cast keeps the low half of the seed: 0x123456789abcdef0 seeds this engine with
        // 0x9abcdef0.
        std::mt19937 ref32(static_cast<uint32_t>(seed));
        for (int i = 0; i < 1000; ++i) {
            // Interleaved draws: the engines advance independently.
            ASSERT_EQ(ref64(), gen.nextLong());
            // Two 32-bit draws for each 64-bit one put the engines at different positions, so
            // values cut from one common engine would not match.
            ASSERT_EQ(ref32(), gen.nextInt());
            ASSERT_EQ(ref32(), gen.nextInt());
        }
    }
}

TEST(RandomGen, KnownValuesAndReseeding) {
    // The standard engines' published 10000th outputs for the default seed 5489.
    eng::RandomGen gen(5489);
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    for (int i = 0; i < 10000; ++i) {
        v32 = gen.nextInt();
        v64 = gen.nextLong();
    }
    EXPECT_EQ(4123659995u, v32);
    EXPECT_EQ(9981545732273789042ull, v64);

    // Both engines are 10000 draws in by now; one that setSeed left running would differ from the
    // fresh generator.
    gen.setSeed(42);
    EXPECT_EQ(42u, gen.seed());
    eng::RandomGen fresh(42);
    EXPECT_EQ(fresh.nextLong(), gen.nextLong());
    EXPECT_EQ(fresh.nextInt(), gen.nextInt());
}

TEST(RandomGen, ClockSeededGeneratorsReproduceFromTheirSeed) {
    eng::RandomGen a;
    eng::RandomGen b(a.seed());
    EXPECT_EQ(b.nextLong(), a.nextLong());
    EXPECT_EQ(b.nextInt(), a.nextInt());
}

TEST(TSRandomGen, ConcurrentDrawsLoseNothing) {
    const int threads = 4, perThread = 2000;
    eng::TSRandomGen shared(7);
    // The outer vectors get their full size before the threads start, and each worker appends only
    // to its own element, so the generator is the one object they contend for.
    std::vector<std::vector<uint32_t>> ints(threads);
    std::vector<std::vector<uint64_t>> longs(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value because the loop goes on changing it; the references stay
        // valid because the threads are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                ints[t].push_back(shared.nextInt());
                longs[t].push_back(shared.nextLong());
            }
        });
    }
    for (std::thread& w : workers) w.join();

    // Together the threads drew exactly the first N values of each engine.
    std::multiset<uint32_t> gotInts, wantInts;
    // Multisets ignore the unpredictable order of the threads but keep duplicates, so a value
    // handed out twice in place of another shows up.
    std::multiset<uint64_t> gotLongs, wantLongs;
    for (int t = 0; t < threads; ++t) {
        gotInts.insert(ints[t].begin(), ints[t].end());
        gotLongs.insert(longs[t].begin(), longs[t].end());
    }
    eng::RandomGen reference(7);
    for (int i = 0; i < threads * perThread; ++i) {
        wantInts.insert(reference.nextInt());
        wantLongs.insert(reference.nextLong());
    }
    EXPECT_EQ(wantInts, gotInts);
    EXPECT_EQ(wantLongs, gotLongs);
}

TEST(TSRandomGen, SeedReadableWhileAnotherThreadReseeds) {
    eng::TSRandomGen shared(1);
    std::thread reseeder([&] {
        for (uint64_t s = 2; s <= 2000; ++s) shared.setSeed(s);
    });
    uint64_t last = 1;
    for (int i = 0; i < 2000; ++i) {
        uint64_t now = shared.seed();
        ASSERT_GE(now, last); // seeds only grow: a torn or stale-then-fresh read would show
        last = now;
        shared.nextInt();
    }
    reseeder.join();
    EXPECT_EQ(2000u, shared.seed());
}

TEST(RandomGen, GlobalGeneratorsAreSingleAndSeedable) {
    EXPECT_EQ(&eng::globalRandom(), &eng::globalRandom());
    EXPECT_EQ(&eng::globalThreadSafeRandom(), &eng::globalThreadSafeRandom());
    // Seeding first makes the expected value independent of draws made earlier in the process.
    eng::globalThreadSafeRandom().setSeed(99);
    eng::RandomGen reference(99);
    EXPECT_EQ(reference.nextInt(), eng::globalThreadSafeRandom().nextInt());
}

} // namespace

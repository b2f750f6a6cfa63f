/*
 * Checks how eng::Handle counts and deletes the objects it points to, then SmallHandleVector,
 * access through an empty handle, and Buffer. The counting test types raise a counter in their
 * destructor, so a test can read both the reference count and the number of deletions at each
 * step. That counter is a plain int owned by the test body and reached by pointer, so it has to
 * outlive the objects. The tests with threads join them before they read it.
 */
#include <eng/Buffer>
#include <eng/Exception>
#include <eng/Handle>
#include <eng/SmallHandleVector>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Counted : public virtual EngObject {
    explicit Counted(int* deletions) : deletions(deletions) {}
    ~Counted() override { ++*deletions; }
    int* deletions;
};

struct Derived : public Counted {
    explicit Derived(int* d) : Counted(d) {}
};

struct Unrelated : public virtual EngObject {};

// Hands itself to a handle while it is being destroyed.
struct SelfHandleInDestructor : public virtual EngObject {
    explicit SelfHandleInDestructor(int* d) : deletions(d) {}
    ~SelfHandleInDestructor() override {
        // Counts first, then makes the handle: when that handle ends, the reference count drops
        // back to zero while the destructor is still running, the moment at which a second delete
        // could start.
        ++*deletions;
        eng::Handle<SelfHandleInDestructor> self(this);
    }
    int* deletions;
};

TEST(Handle, CopiesShareOneCountAndDeleteOnce) {
    int deletions = 0;
    {
        eng::Handle<Counted> a(new Counted(&deletions));
        EXPECT_EQ(1, a->getRefCount());
        {
            eng::Handle<Counted> b(a);
            EXPECT_EQ(2, a->getRefCount());
            eng::Handle<Counted> c;
            c = b;
            c = a; // same object: nothing changes
            EXPECT_EQ(3, a->getRefCount());
            // Assigns the handle its own raw pointer. The count must come out at 3 again (a, b and
            // c), with no reference added or lost.
            c = c.get();
            EXPECT_EQ(3, a->getRefCount());
        }
        EXPECT_EQ(1, a->getRefCount());
        EXPECT_EQ(0, deletions);
    }
    EXPECT_EQ(1, deletions);
}

TEST(Handle, SwapHandsOverWithoutCounting) {
    int deletions = 0;
    eng::Handle<Counted> a(new Counted(&deletions));
    eng::Handle<Counted> b;
    Counted* const held = a.get();
    b.swap(a);
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(held, b.get());
    EXPECT_EQ(1, held->getRefCount());
    eng::Handle<Counted> c(new Counted(&deletions));
    c.swap(b);
    EXPECT_EQ(held, c.get());
    EXPECT_EQ(1, c->getRefCount());
    EXPECT_EQ(1, b->getRefCount());
    b = nullptr;
    c = nullptr;
    EXPECT_EQ(2, deletions);
}

// Entries stay in place up to the inline capacity and move to the heap past it, each counted
// once by the list whatever way it came in.
TEST(SmallHandleVector, GrowsPastItsInlineEntriesAndReleasesWhatItDrops) {
    int deletions = 0;
    eng::Handle<Counted> kept(new Counted(&deletions));
    {
        eng::SmallHandleVector<Counted, 2> list;
        EXPECT_TRUE(list.empty());
        list.push_back(kept);
        list.emplace_back(new Counted(&deletions));
        EXPECT_EQ(2, kept->getRefCount());
        EXPECT_EQ(1, list[1]->getRefCount()) << "made in place: counted once";
        // Remembered by address, to tell after the growth whether the entry still points to the
        // same object.
        Counted* const second = list[1].get();
        list.emplace_back(new Counted(&deletions)); // past the two inline entries
        list.push_back(kept);
        ASSERT_EQ(4u, list.size());
        EXPECT_EQ(kept.get(), list[0].get());
        EXPECT_EQ(second, list[1].get());
        EXPECT_EQ(kept.get(), list.back().get());
        EXPECT_EQ(1, second->getRefCount()) << "moved, not copied";
        EXPECT_EQ(3, kept->getRefCount());
        int walked = 0;
        for (const eng::Handle<Counted>& entry : list) walked += entry ? 1 : 0;
        EXPECT_EQ(4, walked);
        // Drops entries 1 to 3. Entries 1 and 2 held the last references to their objects, so both
        // are deleted; entry 3 gives back one count of kept, from 3 to 2.
        list.resize(1);
        EXPECT_EQ(2, deletions) << "the two made in place are gone";
        EXPECT_EQ(2, kept->getRefCount());
        list.resize(3);
        EXPECT_FALSE(list[2]);
    }
    EXPECT_EQ(1, kept->getRefCount());
    {
        eng::SmallHandleVector<Counted, 2> inlineOnly;
        inlineOnly.resize(2);
        inlineOnly[1] = kept;
        // The storage of entry 1 is part of the list and stays, so the handle in it has to be
        // released here and not when the list ends.
        inlineOnly.resize(1);
        EXPECT_EQ(1, kept->getRefCount()) << "dropped from the inline entries";
    }
    EXPECT_EQ(2, deletions);
}

// A parent that alone keeps its child alive.
struct Parent : public Counted {
    Parent(int* d, Counted* c) : Counted(d), child(c) {}
    eng::Handle<Counted> child;
};

TEST(Handle, AssigningWhatOnlyTheOldObjectHoldsKeepsItAlive) {
    int deletions = 0;
    // Parent and child share one counter, so 1 below means the parent has gone and 2 that the
    // child has followed.
    eng::Handle<Counted> h(new Parent(&deletions, new Counted(&deletions)));
    // The new object must be retained before the old one is released: the
    // release deletes the parent and with it the parent's handle to the child.
    h = dynamic_cast<Parent*>(h.get())->child;
    EXPECT_EQ(1, deletions);
    EXPECT_EQ(1, h->getRefCount());
    h = nullptr;
    EXPECT_EQ(2, deletions);
}

TEST(Handle, OrderingFollowsAddressesWithEmptyFirst) {
    int deletions = 0;
    eng::Handle<Counted> a(new Counted(&deletions)), b(new Counted(&deletions)), empty;
    // Both pointers are converted to EngObject first: it is a virtual base, so its address can
    // differ from that of the Counted object. Which of the two lies lower is up to the allocator,
    // hence the expected result is worked out here.
    const bool aFirst = reinterpret_cast<uintptr_t>(static_cast<const EngObject*>(a.get())) <
                        reinterpret_cast<uintptr_t>(static_cast<const EngObject*>(b.get()));
    EXPECT_EQ(aFirst, a < b);
    EXPECT_EQ(!aFirst, b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < empty);
    EXPECT_FALSE(empty < empty);
}

TEST(Handle, NoDeleteSurvivesLastRelease) {
    int deletions = 0;
    Counted* raw = new Counted(&deletions);
    raw->setNoDelete(true);
    { eng::Handle<Counted> h(raw); }
    EXPECT_EQ(0, deletions);
    // Reading the count is valid only because the object outlived its handle; the test then has to
    // delete it by hand.
    EXPECT_EQ(0, raw->getRefCount());
    delete raw;
    EXPECT_EQ(1, deletions);
}

TEST(Handle, SelfHandleInDestructorDoesNotDeleteTwice) {
    int deletions = 0;
    { eng::Handle<SelfHandleInDestructor> h(new SelfHandleInDestructor(&deletions)); }
    EXPECT_EQ(1, deletions);
}

TEST(Handle, EqualityAndPrinting) {
    int deletions = 0;
    eng::Handle<Counted> empty1, empty2;
    eng::Handle<Counted> a(new Counted(&deletions));
    eng::Handle<Counted> b(new Counted(&deletions));
    EXPECT_TRUE(empty1 == empty2);
    EXPECT_FALSE(empty1 == a);
    EXPECT_FALSE(a == empty1);
    EXPECT_TRUE(a == eng::Handle<Counted>(a));
    EXPECT_FALSE(a == b);

    std::ostringstream os;
    os << empty1;
    EXPECT_EQ("(null)", os.str());
    std::ostringstream os2;
    os2 << a;
    EXPECT_NE(std::string::npos, os2.str().find(": 0x"));
}

TEST(Handle, DynamicCast) {
    int deletions = 0;
    eng::Handle<Counted> base(new Derived(&deletions));
    EXPECT_EQ(1, base->getRefCount());
    eng::Handle<Unrelated> none = eng::dynamicHandleCast<Unrelated>(base);
    EXPECT_FALSE(none);
    EXPECT_EQ(1, base->getRefCount());
    eng::Handle<Derived> derived = eng::dynamicHandleCast<Derived>(base);
    ASSERT_TRUE(derived);
    EXPECT_EQ(2, base->getRefCount());
    EXPECT_FALSE(eng::dynamicHandleCast<Derived>(eng::Handle<Counted>()));
}

TEST(Handle, HashCodeIsAddressShiftedByFour) {
    int deletions = 0;
    Counted c(&deletions);
    const EngObject* base = &c;
    // The result is cut to 32 bits after the shift: an address of 0x7ffc12345670 becomes
    // 0x7ffc1234567 and then 0xc1234567, a negative number.
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<intptr_t>(base) >> 4), c.hashCode());
}

TEST(Handle, ManyThreadsCopyAndDropDeleteExactlyOnce) {
    int deletions = 0;
    eng::Handle<Counted> shared(new Counted(&deletions));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 100000; ++i) {
                // A round takes two counts and gives both back, so the 800000 rounds of the 8
                // threads must end at the one count of shared. A lost update would leave another
                // number or delete early.
                eng::Handle<Counted> copy(shared);
                eng::Handle<Counted> second;
                second = copy;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, shared->getRefCount());
    EXPECT_EQ(0, deletions);
    shared = nullptr;
    EXPECT_EQ(1, deletions);
}

TEST(Handle, LastDropOnAnotherThreadDeletes) {
    int deletions = 0;
    eng::Handle<Counted> h(new Counted(&deletions));
    // The capture copies h before the new thread starts, so the count is 2 before either side
    // drops its share. Which drop comes last is left open.
    std::thread t([copy = h]() mutable { copy = nullptr; });
    h = nullptr;
    // Joining also makes the other thread's write to the plain int visible here.
    t.join();
    EXPECT_EQ(1, deletions);
}

TEST(Handle, NullMemberAccessThrowsWithHeaderPathAndLine) {
    eng::Handle<Counted> empty;
    try {
        (void)empty->getRefCount();
        FAIL() << "no exception";
    } catch (const eng::NullHandleException& e) {
        // The line of the Handle header that throws for the arrow operator; the dereference below
        // expects 58. Moving code in that header means changing these numbers.
        EXPECT_EQ(43, e.line());
        std::string text = e.what();
        EXPECT_NE(std::string::npos, text.find("include/eng/Handle:43: NullHandleException")) << text;
        EXPECT_NE(std::string::npos, text.find(" : 0 : ")) << text;
    }
    try {
        (void)*empty;
        FAIL() << "no exception";
    } catch (const eng::NullHandleException& e) {
        EXPECT_EQ(58, e.line());
    }
}

TEST(HandleDeathTest, NullMemberAccessAbortsWhenFlagSet) {
    // This style runs the statement in a freshly started process. The abort flag is set in that
    // child, so it does not carry over to later tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            eng::setNullHandleAbort(true);
            eng::Handle<Counted> empty;
            (void)empty->getRefCount();
        },
        "");
}

TEST(Buffer, FromCountAndFromRange) {
    eng::Handle<eng::Buffer<float> > f(new eng::Buffer<float>(4));
    // A count gives that many elements, with the limit already at the capacity.
    EXPECT_EQ(4u, f->limit());
    EXPECT_EQ(4u, f->capacity());
    const unsigned char bytes[] = {1, 2, 3};
    eng::Handle<eng::Buffer<unsigned char> > b(new eng::Buffer<unsigned char>(bytes, bytes + 3));
    EXPECT_EQ(3u, b->limit());
    EXPECT_EQ(2, (*b)[1]);
}

} // namespace

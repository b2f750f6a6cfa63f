// Every class of the contracts (GameContract, GameServer) starts with defined members. The C++98
// mapping leaves a scalar member uninitialised unless its Slice declaration gives a default, and
// writing such an instance sends whatever the memory held (UBSan reports a bool that is neither
// 0 nor 1). Each class is constructed twice, over memory filled with 0x00 and with 0xbe, and both
// must encode to the same bytes; under UBSan, writing the 0xbe one must not report either.
#include "ContractTestStreams.h"

#include <GameContract/Level.h>
#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <GameServer/Admin.h>
#include <GameServer/ContentDB.h>
#include <GameServer/Level.h>
#include <GameServer/Metrics.h>
#include <GameServer/Session.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Encodes a default-constructed T made over memory holding `fill`.
template <class T>
Ice::ByteSeq encodeDefault(const Ice::CommunicatorPtr& communicator, unsigned char fill) {
    alignas(alignof(std::max_align_t)) unsigned char storage[sizeof(T)];
    std::memset(storage, fill, sizeof storage);
    // The compiler may drop stores to memory whose object's lifetime has not begun; this keeps them.
    asm volatile("" : : "r"(storage) : "memory");
    T* value = new (storage) T; // default-initialised, as the mapping makes them: T() would zero first
    value->__setNoDelete(true); // the storage is ours: no handle may delete it
    Ice::ByteSeq bytes;
    try {
        Ice::OutputStream out(communicator, Ice::Encoding_1_1);
        out.write(Ice::ValuePtr(value));
        out.writePendingValues();
        out.finished(bytes);
    } catch (...) {
        value->~T();
        throw;
    }
    value->~T();
    return bytes;
}

template <class T>
void checkDefaults(const Ice::CommunicatorPtr& communicator, const char* name) {
    Ice::ByteSeq zeroed;
    Ice::ByteSeq filled;
    try {
        zeroed = encodeDefault<T>(communicator, 0x00);
        filled = encodeDefault<T>(communicator, 0xbe);
    } catch (const Ice::Exception& e) {
        ADD_FAILURE() << name << ": " << e.what(); // an enumerator out of range, most likely
        return;
    }
    EXPECT_EQ(contracttest::hex(zeroed), contracttest::hex(filled)) << name;
}

TEST(ContractDefaults, EveryClassEncodesTheSameWhateverTheMemoryHeld) {
    Ice::CommunicatorPtr communicator = contracttest::makeCommunicator();
    std::vector<std::string> checked;
#define THQ_CONTRACT_CLASS(T)                     \
    checked.push_back(#T);                        \
    checkDefaults<T>(communicator, #T);
#include "ContractClasses.inc"
#undef THQ_CONTRACT_CLASS
    communicator->destroy();
    // The list comes from the generated code; an empty one would prove nothing.
    EXPECT_GE(checked.size(), 30u);
    EXPECT_NE(std::find(checked.begin(), checked.end(), "::GameContract::KnockBackEffect"), checked.end());
}

} // namespace

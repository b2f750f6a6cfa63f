// Shared by the contract tests: a communicator, encoding to and decoding from Ice 1.1
// bytes outside any encapsulation, and bytes written out as hex for golden comparisons.
#ifndef TESTS_SLICE_CONTRACTTESTSTREAMS_H
#define TESTS_SLICE_CONTRACTTESTSTREAMS_H

#include <Ice/Ice.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace contracttest {

inline Ice::CommunicatorPtr makeCommunicator(const std::vector<std::pair<std::string, std::string> >& props =
                                                 std::vector<std::pair<std::string, std::string> >()) {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    for (size_t i = 0; i < props.size(); ++i)
        init.properties->setProperty(props[i].first, props[i].second);
    return Ice::initialize(init, ICE_INT_VERSION);
}

template <class T>
Ice::ByteSeq encode(const Ice::CommunicatorPtr& communicator, const T& value) {
    Ice::OutputStream out(communicator, Ice::Encoding_1_1);
    out.write(value);
    out.writePendingValues();
    Ice::ByteSeq bytes;
    out.finished(bytes);
    return bytes;
}

template <class T>
void decode(const Ice::CommunicatorPtr& communicator, const Ice::ByteSeq& bytes, T& value) {
    Ice::InputStream in(communicator, Ice::Encoding_1_1, bytes);
    in.read(value);
    in.readPendingValues();
}

// "01 7f 20"
inline std::string hex(const Ice::ByteSeq& bytes) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
        s += buf;
    }
    return s;
}

// An Ice string written out as hex: its size byte, then its characters.
inline std::string hexString(const std::string& text) {
    Ice::ByteSeq bytes(1, static_cast<Ice::Byte>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return hex(bytes);
}

} // namespace contracttest

#endif

// Asset objects made from a JSON description (see tools/assetc/README.md for the format), and the
// file helpers of the assetc tool. The payload and container encodings are the engine's
// (<eng/IOWriter>).
#ifndef ASSETC_ASSETWRITER_H
#define ASSETC_ASSETWRITER_H

#include <eng/IOWriter>

#include <Ice/Object.h>

#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace assetc {

typedef std::vector<unsigned char> Bytes;

// The asset object that a description gives. A bad description throws
// eng::IllegalArgumentException naming the place of the fault ("children[1].vertices: ...").
Ice::ObjectPtr assetFromJson(const Json::Value& description);

// The same from JSON text; malformed JSON throws eng::IllegalArgumentException.
Ice::ObjectPtr assetFromJsonText(const std::string& text);

// Writes the bytes to a file, replacing it; failures throw eng::IOException with errno.
void writeFile(const std::string& path, const Bytes& bytes);

// The whole content of a file; failures throw eng::IOException with errno.
std::string readTextFile(const std::string& path);

} // namespace assetc

#endif

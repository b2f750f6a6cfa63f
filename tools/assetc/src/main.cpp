// assetc: writes an asset container from a JSON description.
//
//     assetc [--payload] <description.json> <output>
//
// --payload writes the inflated payload (the Ice encapsulation) instead of the container.
#include <assetc/AssetWriter.h>

#include <eng/Exception>

#include <Ice/Exception.h>

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    bool payloadOnly = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--payload") == 0) {
        payloadOnly = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::cerr << "usage: assetc [--payload] <description.json> <output>\n";
        return 2;
    }
    try {
        const Ice::ObjectPtr root = assetc::assetFromJsonText(assetc::readTextFile(argv[first]));
        const assetc::Bytes payload = eng::encodeAsset(root);
        assetc::writeFile(argv[first + 1], payloadOnly ? payload : eng::containerFromPayload(payload));
    } catch (const eng::Exception& e) {
        std::cerr << "assetc: " << argv[first] << ": " << e.message() << "\n";
        return 1;
    } catch (const Ice::Exception& e) {
        std::cerr << "assetc: " << argv[first] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

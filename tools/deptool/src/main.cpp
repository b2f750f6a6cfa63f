// The dependency tool: writes a level's list of asset dependencies, as the client reads it through
// its "Dependency" location, from a text list.
//
//     thq_deptool <list.txt> <output file>
//
// Each line of the list names one asset: its kind's name (as the asset contract names it, "CGO",
// "TEXTURE", ...) and the asset's name, separated by blanks; "#" starts a comment. The output is
// the list in the Ice encoding 1.1: a size, then for each asset its name and its kind.
#include <GameContract/Asset.h>
#include <GameContract/AssetPath.h>

#include <Ice/Ice.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: thq_deptool <list.txt> <output file>\n";
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::cerr << "thq_deptool: cannot read " << argv[1] << "\n";
        return 1;
    }
    GameContract::AssetIdSeq assets;
    std::string line;
    int number = 0;
    while (std::getline(list, line)) {
        ++number;
        const std::string::size_type hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        std::string name;
        std::string extra;
        if (!(words >> kind)) continue;
        GameContract::AssetId asset;
        if (!(words >> name) || (words >> extra) || !GameContract::parseAssetType(kind, asset.type)) {
            std::cerr << argv[1] << ":" << number << ": expected an asset kind and a name\n";
            return 1;
        }
        asset.name = name;
        assets.push_back(asset);
    }

    Ice::CommunicatorHolder ice(Ice::initialize());
    Ice::OutputStream out(ice.communicator(), Ice::Encoding_1_1);
    out.write(assets);
    std::vector<Ice::Byte> bytes;
    out.finished(bytes);

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "thq_deptool: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

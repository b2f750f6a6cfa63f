// Makes the seed inputs of the chat_line fuzz target at build time: chat texts as the server and the
// player send them (a type byte, then the text): plain chat, bracketed text, the local commands with
// their arguments (numbers among them that are not finite), emotes and an odd type.
//
//   thq_chat_fuzz_seeds chat-lines <out>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "chat-lines") {
        std::fprintf(stderr, "usage: thq_chat_fuzz_seeds chat-lines <out>\n");
        return 2;
    }
    const std::string out = argv[2];
    const std::vector<std::pair<int, std::string> > lines = {
        {2, "Knight: hello there"},       {1, "unknown command `nosuch'"},   {2, "[b]x"},
        {2, "\\[b] and [color=red]x\\]"}, {4, "bloom expected 0 arguments: "}, {2, "/say  hi"},
        {2, "?waves"},                    {2, "/SETSPEED 3"},                 {2, "/setspeed 1e999"},
        {2, "/here nan inf -inf"},        {2, "/debug monsters count ids"},   {2, "/ui 1 "},
        {7, "odd type"},                  {5, "Squire: regroup"}};
    bool ok = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::ofstream file((out + "/chat-" + std::to_string(i)).c_str(), std::ios::binary);
        file.put(static_cast<char>(lines[i].first));
        file << lines[i].second;
        ok = static_cast<bool>(file) && ok;
    }
    return ok ? 0 : 1;
}

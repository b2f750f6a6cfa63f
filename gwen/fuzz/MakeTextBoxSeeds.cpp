// Writes the text box tests' edit scripts as the seeds of the text_box_edits fuzz target:
//
//   thq_gwen_fuzz_seeds text-box-scripts <out>
#include "TextBoxEditScript.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "text-box-scripts") {
        std::fprintf(stderr, "usage: thq_gwen_fuzz_seeds text-box-scripts <out>\n");
        return 2;
    }
    const std::string out = argv[2];
    for (const gwenedit::NamedScript& script : gwenedit::textBoxScripts()) {
        std::ofstream file((out + "/" + script.name).c_str(), std::ios::binary);
        file << script.script;
        if (!file) {
            std::fprintf(stderr, "thq_gwen_fuzz_seeds: cannot write %s\n", script.name.c_str());
            return 1;
        }
    }
    return 0;
}

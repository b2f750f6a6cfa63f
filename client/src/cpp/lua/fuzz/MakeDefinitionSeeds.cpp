// Makes the seed inputs of the cgo_definition fuzz target at build time: the project's sample
// definitions (every file of the folder given, when it exists) and texts that reach each part of
// the reader (nested tables, lists, maps, multimaps, parents, overrides, named kinds):
//
//   thq_definition_fuzz_seeds cgo-definitions <sample definitions folder> <out>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const texts[] = {
    "{ script = \"cgo/fx/node\", parameters = { radius = 2.5 } }",
    "script = \"cgo/material/scene\", parameters = { fogEnabled = true, texture = { name = \"a\", type = TEXTURE } }",
    "{ [1.0] = \"a\", [2] = \"b\", [\"x.y\"] = 3, q = \"say \\\"hi\\\"\" }",
    "{ parent = \"a\", script = \"cgo/fx/node\", parameters = { x = 1, tags = { [1] = \"c\" }, "
    "child = { [\"_dontInherit\"] = true, script = \"cgo/fx/node\", parameters = { } } } }",
    "{ parameters = { withdrawType = { time = { time = 1.5 } }, targetArea = { wedge = { startWidth = 2 } }, "
    "targetingData = { maxTargets = 3, selectionType = FARTHEST, targetArea = { angle = { angle = 90 } } } } }",
    "{ parameters = { fxs = { [1] = { cgo = { script = \"cgo/fx/node\", parameters = { } }, name = \"hit\" }, "
    "[2] = { foley = \"fx.step\", keyframe = \"step\" } }, map = { [1] = { name = \"open\", info = { a = 1 } } } } }",
    "{ parameters = { pos = { 1, 2, 3 }, uv = { 0.5, 1 }, color = { 1, 0.5, 0.25, 1 }, duration = 2, "
    "model = { name = \"knight\", type = ANIMATION }, attach = { kind = \"Local\", pointType = \"Torso\" } } }",
    "{ [\"character.x.01\"] = { [1] = { \"health=120\", \"tags[2]=u\" }, [2] = { \"fx.scale=2\", \"y=\\\"7\\\"\" } } }",
    "{ a = { b = { c = { d = { e = 1 } } } }, 1e+5, fx2 = 1, [{ }] = 2 }",
    "{ script = \"cgo/relic\", parameters = { effects = { [1] = { name = \"lucky\", effect = { luck = { chance = "
    "0.1 } } }, x = { health = { }, energy = { } }, a = 5 } } }",
    "{ script = \"cgo/particleConfig\", parameters = { emitter = { Mesh = { meshName = \"hand\" } }, ramp = { [1] = "
    "{ offset = 0.5, hasSize = true, size = 2 } }, animation = { [1] = { offset = 0.5, frame = 1 } }, loop = false } }",
    // Loaded as "fuzz" beside "fuzz.back", an FX that names "fuzz": references that loop back
    // into a definition being loaded, by itself and through another, of several kinds.
    "{ script = \"cgo/fx/node\", parameters = { children = { [1] = { cgo = \"fuzz\", name = \"start\" } } } }",
    "{ script = \"cgo/fx/node\", parameters = { children = { [1] = { cgo = \"fuzz.back\", name = \"start\" }, "
    "[2] = { cgo = { script = \"cgo/fx/node\", parameters = { children = { [1] = { cgo = \"fuzz\", name = \"x\" } } } }, "
    "name = \"end\" } } } }",
    "{ script = \"cgo/model/model\", parameters = { fxs = { [1] = { cgo = \"fuzz.back\", name = \"idle\" } }, "
    "material = \"fuzz\" } }",
    "{ script = \"cgo/damage\", parameters = { damageAnimation = { name = \"hit\", keyframes = { [1] = { cgo = "
    "\"fuzz\", name = \"start\" } } }, blockAnimation = { keyframes = { [1] = { cgo = \"fuzz.back\", name = \"start\" "
    "} } } } }",
    "{ script = \"cgo/entityfx/buff\", parameters = { cgo = \"fuzz.back\", damageCgo = \"fuzz\" } }",
    "{ script = \"cgo/ability/rangedAttack\", parameters = { projectile = \"fuzz\", damage = \"fuzz.back\" } }",
    "{ script = \"cgo/goal\", parameters = { conditions = { goldCollected = { quantity = 500 } }, "
    "updateText = \"%d of %d\", portrait = \"Ward\", goals = { [\"2\"] = \"b\", [\"1\"] = \"a\" } } }",
};

// Replaces a file of the same name, and binary mode keeps the bytes as given. If `out` does not
// exist the open fails, the insertion does nothing and the result is false; the folder is not
// created here.
bool write(const std::string& out, const std::string& name, const std::string& text) {
    std::ofstream file((out + "/" + name).c_str(), std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so three arguments make 4; testing it first keeps argv[1] from
    // being read when it is absent.
    if (argc != 4 || std::string(argv[1]) != "cgo-definitions") {
        std::fprintf(stderr, "usage: thq_definition_fuzz_seeds cgo-definitions <definitions folder> <out>\n");
        return 2;
    }
    const std::string folder = argv[2];
    const std::string out = argv[3];
    bool ok = true;
    int n = 0;
    // write stands left of && so that it runs even after an earlier failure: if text-0 fails,
    // text-1 is still written and ok stays false. The number is the position in the array, so an
    // entry inserted in the middle renames those after it.
    for (const char* text : texts) ok = write(out, "text-" + std::to_string(n++), text) && ok;
    // A folder that cannot be opened leaves ok untouched, so the built-in texts alone still give
    // exit code 0.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Drops "." and ".." along with hidden files.
            if (name.empty() || name[0] == '.') continue;
            std::ifstream in((folder + "/" + name).c_str(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // `in` tells whether the file opened; one that did not is passed over without failing
            // the run. An empty file sets the fail bit on `text`, not on `in`, so it still gives
            // an empty seed. The prefix keeps a sample called text-0 from replacing the built-in
            // one.
            if (in) ok = write(out, "sample-" + name, text.str()) && ok;
        }
        closedir(dir);
    }
    return ok ? 0 : 1;
}

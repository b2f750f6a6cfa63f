// Makes the seed inputs of the server's fuzz targets with the server's own writers, at build time:
//
//   thq_server_fuzz_seeds zip-archives <out>           archives built by the test zip builder
//   thq_server_fuzz_seeds level-descriptions <out>     level XML using every element tag
//   thq_server_fuzz_seeds pathfinder-data <out>        obstruction images and elevation assets
//   thq_server_fuzz_seeds records <out>                player and account files as the database writes them,
//                                                      and their plain text
//   thq_server_fuzz_seeds lua-chunks <content> <out>   every script and game-object definition under a folder
//   thq_server_fuzz_seeds level-requests <out>         level requests as the session service passes them
//   thq_server_fuzz_seeds chat-commands <out>          chat command lines as players type them
//
// The path-finding seeds use the layout of the pathfinder_data target: one selector byte (even: the
// level's grid, odd: a model's cells), the image's length as 4 bytes little-endian, the image, and
// the elevation asset in the rest.
#include "database/Account.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include <support/PngSupport.h>
#include <support/ZipSupport.h>

#include <assetc/AssetWriter.h>

#include <eng/Buffer>
#include <eng/File>
#include <eng/IOModel.h>
#include <eng/IOWriter>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

void write(const std::string& out, const std::string& name, const Bytes& bytes) {
    assetc::writeFile(out + "/" + name, bytes);
}

void writeText(const std::string& out, const std::string& name, const std::string& text) {
    write(out, name, Bytes(text.begin(), text.end()));
}

int zipArchives(const std::string& out) {
    const std::string script = "local t = {}\nfor i = 1, 10 do t[i] = i * i end\nreturn t\n";
    testsupport::ZipBuilder content;
    content.addFolder("scripts/")
        .add("scripts/serverengine.lua", script)
        .addDeflated("sgo/character.knight", "return { script = \"knight\" }\n")
        .addDeflated("server_level/lvl", std::string(2000, 'x'))
        .add("model/empty", "");
    write(out, "content", content.bytes());
    write(out, "empty", testsupport::ZipBuilder().bytes());

    testsupport::ZipBuilder names;
    names.add("../outside", "a").add("/absolute", "b").add("C:drive", "c").add("Same", "d").add("sAME", "e");
    write(out, "odd-names", names.bytes());

    Bytes lying = content.bytes();
    testsupport::setRecordedSize(lying, "sgo/character.knight", 5);
    write(out, "recorded-size-short", lying);
    lying = content.bytes();
    testsupport::setRecordedSize(lying, "scripts/serverengine.lua", 4000);
    write(out, "recorded-size-long", lying);
    return 5;
}

int levelDescriptions(const std::string& out) {
    const char* const levels[] = {
        "<level>"
        "  <obstruction>obs.level</obstruction>"
        "  <navigation>nav.missing</navigation>"
        "  <dependents><dependent>model.a</dependent></dependents>"
        "  <model id='gate' eid='1'>"
        "    <script goId='sceneObject.gate'/>"
        "    <spatial><translation x='2' y='0' z='1'/><rotation x='0' y='-0.7071068' z='0' w='0.7071068'/>"
        "      <scale x='1' y='2' z='1'/></spatial>"
        "    <alternateSpatial><translation x='0' y='3' z='0'/></alternateSpatial>"
        "  </model>"
        "  <model id='off' eid='3'><dynamicObstruction disabled='no'/><alternateObstruction disabled='yes'/></model>"
        "  <navigation>nav.level</navigation>"
        "</level>",
        "<level>"
        "  <accessPoint id='start' eid='10'><spatial><translation x='1' y='0' z='1'/></spatial></accessPoint>"
        "  <monster id='m1' eid='11' goId='monster.rat'><spatial/></monster>"
        "  <prop id='p1' eid='12' goId='prop.chest'/>"
        "  <pathNode id='n1' eid='13'><shape type='sphere' radius='2'/></pathNode>"
        "  <tripZone id='z1' eid='14'><shape type='box' x='1' y='1' z='1'/></tripZone>"
        "  <tripWire id='w1' eid='15'><shape type='line' x='4' y='0' z='0'/></tripWire>"
        "  <group><monster id='hidden'/></group>"
        "  <unknownThing id='u'/>"
        "</level>",
        "<level>"
        "  <script id='s' eid='20' goId='script.spawner'><spatial><translation x='0' y='0' z='5'/></spatial>"
        "    <instances><instance a='1'/><instance b='2'/></instances></script>"
        "  <scriptGroups><group goId='g1'><spatial/></group><group goId='g2'/></scriptGroups>"
        "</level>",
        "<?xml version='1.0'?><!-- a comment --><level/>",
        "<level><model id='deep'><spatial><translation x='nan' y='1e40' z='-0'/></spatial></model></level>",
    };
    int written = 0;
    for (const char* level : levels) writeText(out, "level-" + std::to_string(written++), level);
    return written;
}

Bytes elevationAsset(size_t count, float originX, float maxZ) {
    std::vector<float> heights(count);
    for (size_t i = 0; i < count; ++i) heights[i] = static_cast<float>(i % 7) - 2.5f;
    eng::Handle<eng::Buffer<float> > buffer(new eng::Buffer<float>(heights.data(), heights.data() + heights.size()));
    return eng::writeAssetContainer(new GameContract::IO::ElevationData(buffer, originX, maxZ));
}

Bytes pathfinderInput(bool cells, const Bytes& image, const Bytes& elevation) {
    Bytes input(1, cells ? 1 : 0);
    const uint32_t n = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) input.push_back(static_cast<unsigned char>(n >> (8 * i)));
    input.insert(input.end(), image.begin(), image.end());
    input.insert(input.end(), elevation.begin(), elevation.end());
    return input;
}

int pathfinderData(const std::string& out) {
    const std::vector<std::vector<std::string> > images = {
        {"....", "...."},
        {"..#B..", "....R.", "BB....", "...ww.", "  ....", "....G."},
        {".....", ".....", "....."}, // odd sides
        {"##..", "#B..", "....", "...."},
    };
    int written = 0;
    for (const auto& rows : images) {
        const Bytes png = testsupport::rgbaPng(rows);
        const size_t cells = (rows.size() / 2) * (rows[0].size() / 2);
        write(out, "grid-" + std::to_string(written), pathfinderInput(false, png, elevationAsset(cells, 10.0f, 20.0f)));
        write(out, "cells-" + std::to_string(written), pathfinderInput(true, png, Bytes()));
        ++written;
    }
    // An image of another colour type, which the decoders refuse.
    const Bytes grey = testsupport::encodePng(4, 4, 0 /* PNG_COLOR_TYPE_GRAY */, 8, Bytes(16, 0xff));
    write(out, "grid-grey", pathfinderInput(false, grey, elevationAsset(4, 0.0f, 0.0f)));
    return 2 * written + 1;
}

// Each record twice: its file as the database writes it, and its plain text ("<name>.json"),
// which the target also scrambles and decodes so that mutations reach the JSON directly.
void writeRecord(const std::string& out, const std::string& name, const std::string& text) {
    write(out, name, Database::encodeRecord(text));
    writeText(out, name + ".json", text);
}

int records(const std::string& out) {
    using namespace Database;
    writeRecord(out, "player-new", Player::create()->toJSON());

    eng::Handle<Player> player = Player::create();
    player->setUserId("s:76561197960287930");
    player->setUserName("Player \"one\" \xc3\xa9");
    player->setAccountId("a-1");
    player->setLastCharacterId("character.knight");
    player->setStatus("online");
    player->setRestoreHighestLevel("level.2");
    player->setInitialized();
    player->setHardcore(true);
    player->setChestOpened(3);
    player->setCurrencyCurrent(120);
    player->setCurrencyTotal(500);
    player->setUnlocks({"character.knight", "relic.a"});
    player->setCompletedLevels({"level.1"});
    player->setAchievements({"first"});
    player->setGoals({{"level.1", {"goal.a", "goal.b"}}});
    player->setMonsterKills({{"monster.rat", 12}});
    player->setCharacterLogins({{"character.knight", 2}});
    writeRecord(out, "player-full", player->toJSON());

    // What a hostile client brings: catalogue ids among unknown and overlong ones, more relic
    // slots than a hero has, more achievements and statistics names than a record takes.
    eng::Handle<Player> beyond = Player::create();
    const std::string overlong(200, 'x');
    beyond->setUserName(overlong);
    beyond->setLastCharacterId("character." + overlong);
    beyond->setUnlocks({"character.mage", "relic.fang", "level.meadow", "relic.unknown", "character." + overlong});
    beyond->setRelics({"relic.fang", "relic.unknown", "", "relic.fang", "relic.fang"});
    beyond->setCompletedLevels({"meadow", "level.castle", "level.nowhere"});
    Database::StringList achievements;
    Database::IntMap kills;
    for (int i = 0; i < 70; ++i) {
        achievements.push_back("achievement." + std::to_string(i));
        kills["monster." + std::to_string(i)] = i;
    }
    achievements.push_back("../" + overlong);
    beyond->setAchievements(achievements);
    beyond->setMonsterKills(kills);
    beyond->setGoals({{"level.meadow", {"goal.a", "goal/b"}}, {"level.nowhere", {"goal.c"}}});
    PlayerCharacter rogue;
    rogue.sgoId = "character.rogue";
    rogue.skin = "..";
    rogue.variables = {{"mood", "calm"}, {overlong, "x"}};
    PlayerCharacter stranger;
    stranger.sgoId = "character.stranger";
    beyond->setCharacters({rogue, stranger, rogue});
    writeRecord(out, "player-beyond-bounds", beyond->toJSON());

    writeRecord(out, "account-new", Account::create()->toJSON());
    writeRecord(out, "not-an-object", "[1, 2, 3]");
    writeRecord(out, "comments", "/* c */ {\"id\": \"x\", // line\n \"type\": \"player\"}");

    // The damaged files a login sets aside or mends: an account cut short by a crash or a full
    // disk, an empty file, garbage; a player whose one flipped byte puts an upgrade beyond its
    // range (3 becomes 7); records holding members of kinds their readers cannot convert, or a
    // user id that names another user.
    eng::Handle<Account> account = Account::create();
    setMemberString(account->document(), "userId", "s:76561197960287930");
    setMemberString(account->document(), "playerId", player->getId());
    setMemberInt(account->document(), "lives", 3);
    account->setPurchasedRelics({"relic.a"});
    const Bytes accountFile = encodeRecord(account->toJSON());
    write(out, "account-truncated", Bytes(accountFile.begin(), accountFile.begin() + accountFile.size() / 2));
    write(out, "record-empty", Bytes());
    const char garbage[] = "\x7f\x01 not a record \xff";
    writeText(out, "record-garbage", std::string(garbage, sizeof garbage - 1));
    PlayerCharacter knight;
    knight.sgoId = "character.knight";
    knight.healthUpgrade = 3;
    player->setCharacters({knight});
    const std::string text = player->toJSON();
    Bytes flipped = encodeRecord(text);
    flipped.at(text.find("\"healthUpgrade\" : 3") + std::strlen("\"healthUpgrade\" : ")) ^= 0x04;
    write(out, "player-flipped-byte", flipped);
    writeRecord(out, "player-wrong-kinds",
                "{\"id\": \"p\", \"userId\": \"s:43\", \"admin\": \"yes\", \"chestOpened\": \"many\", "
                "\"characters\": [{\"sgoId\": \"character.knight\", \"healthUpgrade\": {\"x\": 1}}], "
                "\"monsterKills\": [{\"wolf\": \"lots\"}], \"currencyCurrent\": -5, \"userName\": [1]}");
    writeRecord(out, "account-wrong-kinds",
                "{\"id\": \"a\", \"userId\": \"s:43\", \"lives\": \"three\", \"friends\": [{}], "
                "\"blocked\": [{\"userId\": []}], \"purchasedConsumables\": [{\"potion\": \"soon\"}]}");
    return 20;
}

int luaChunks(const std::string& folder, const std::string& out, const std::string& prefix) {
    int written = 0;
    for (const std::string& file : eng::listDirectory(folder)) {
        const std::string name = eng::baseName(file);
        const std::string label = prefix.empty() ? name : prefix + "." + name;
        if (eng::directoryExists(file)) {
            written += luaChunks(file, out, label);
        } else if (eng::extension(name) != "md") {
            writeText(out, label, assetc::readTextFile(file));
            ++written;
        }
    }
    return written;
}

// A level name with or without a checkpoint, and the forms the level manager refuses.
int levelRequests(const std::string& out) {
    const char* const requests[][2] = {
        {"name", "forest"},           {"checkpoint", "forest:3"},     {"letters", "forest:ab"},
        {"two-colons", "forest:1:2"}, {"negative", "forest:-1"},      {"overflow", "forest:99999999999"},
        {"parent", "../forest"},      {"hidden", ".forest"},          {"separator", "levels/forest"},
        {"quoted", "\"forest:3\""},   {"punctuation", "forest.v2_b-1:  7x"},
    };
    for (const auto& request : requests)
        writeText(out, request[0], request[1]);
    return static_cast<int>(sizeof(requests) / sizeof(requests[0]));
}

// Administrators' command lines: quoted words, codes, numbers that are and are not numbers.
int chatCommands(const std::string& out) {
    const char* const lines[][2] = {
        {"spawn", "SPAWN 2 kk"},
        {"spawn-id", "spawn 2 monster.vampire.common.male.01"},
        {"spawn-negative", "spawn -3"},
        {"create-prop", "createProp prop.powerUp.t1.life.single.01 abc"},
        {"status-quoted", "status \"ready to go\""},
        {"status-single", "status 'a b' c"},
        {"unclosed", "status \"ready"},
        {"blanks", "   "},
        {"speed", "setSpeed 1e40"},
        {"checkpoint", "checkpoint 3x"},
        {"los", "los door.1 monster.7"},
        {"help", "Help"},
    };
    for (const auto& line : lines)
        writeText(out, line[0], line[1]);
    return static_cast<int>(sizeof(lines) / sizeof(lines[0]));
}

int usage() {
    std::fprintf(stderr, "usage: thq_server_fuzz_seeds zip-archives|level-descriptions|pathfinder-data|records|level-requests|chat-commands <out>\n"
                         "       thq_server_fuzz_seeds lua-chunks <content folder> <out>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string what = argv[1];
    int written;
    try {
        if (what == "lua-chunks" && argc == 4) {
            written = luaChunks(argv[2], argv[3], "");
        } else if (argc != 3) {
            return usage();
        } else if (what == "zip-archives") {
            written = zipArchives(argv[2]);
        } else if (what == "level-descriptions") {
            written = levelDescriptions(argv[2]);
        } else if (what == "pathfinder-data") {
            written = pathfinderData(argv[2]);
        } else if (what == "records") {
            written = records(argv[2]);
        } else if (what == "level-requests") {
            written = levelRequests(argv[2]);
        } else if (what == "chat-commands") {
            written = chatCommands(argv[2]);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thq_server_fuzz_seeds %s: %s\n", what.c_str(), e.what());
        return 1;
    }
    if (written == 0) {
        std::fprintf(stderr, "thq_server_fuzz_seeds %s: no seeds\n", what.c_str());
        return 1;
    }
    return 0;
}

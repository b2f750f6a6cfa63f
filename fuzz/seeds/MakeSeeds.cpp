// Makes the seed inputs of the fuzz targets with the project's own writers, at build time:
//
//   thq_fuzz_seeds asset-containers <description folder> <out>   assetc's writer, containers
//   thq_fuzz_seeds asset-payloads <description folder> <out>     the same objects, inflated payloads
//   thq_fuzz_seeds state-update-batches <out>                    the level server's batch writer
//   thq_fuzz_seeds format-templates <out>
//   thq_fuzz_seeds resource-names <out>
//   thq_fuzz_seeds logging-configs <out>
//   thq_fuzz_seeds shader-sources <out>                          the rendering tests' shader texts
//   thq_fuzz_seeds markup-texts <out>
//   thq_fuzz_seeds itineraries <out>                             the asset cache tests' itineraries
//
// Asset descriptions are JSON files (tools/assetc/README.md); each gives one seed. Every batch
// seed is written by StateUpdateBatchWriter: one per state-update code with its structure as
// default-constructed, so a code added later is seeded without touching this file, and a few
// batches with class instances shared between entries.
#include "FuzzSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/File>
#include <eng/IOWriter>

#include "client/util/ItineraryFixtures.h"
#include "eng/render/ShaderFixtures.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using assetc::Bytes;
using namespace GameContract;

// The name is joined to the folder with a slash, so callers pass a bare file name.
void write(const std::string& out, const std::string& name, const Bytes& bytes) {
    assetc::writeFile(out + "/" + name, bytes);
}

// The bytes are taken by the string's length, not up to a NUL, so inputs with NUL bytes inside are
// written whole.
void writeText(const std::string& out, const std::string& name, const std::string& text) {
    write(out, name, Bytes(text.begin(), text.end()));
}

int assets(const std::string& folder, const std::string& out, bool containers) {
    std::vector<std::string> files = eng::listDirectory(folder);
    // Sorting makes the order of work, and so which bad description is reported first, independent
    // of the order the folder listing gives.
    std::sort(files.begin(), files.end());
    int written = 0;
    for (const std::string& file : files) {
        // Other files in the folder are passed over and not counted.
        if (eng::extension(file) != "json") continue;
        const Ice::ObjectPtr root = assetc::assetFromJsonText(assetc::readTextFile(file));
        std::string name = eng::baseName(file);
        // Cuts the five characters of .json, which the extension test above makes sure are there:
        // door.json has 9 characters and becomes door.
        name.resize(name.size() - 5);
        // Suffix and encoding hang on the same flag and must change together. Both modes start
        // from the same object, so a description gives a container and a payload of the same base
        // name.
        write(out, name + (containers ? ".vqm" : ".payload"),
              containers ? eng::writeAssetContainer(root) : eng::encodeAsset(root));
        ++written;
    }
    // Stays 0 when the folder holds no description, which main reports as a failure.
    return written;
}

// Copies the writer's Ice sequence into the byte type that write takes. Callers go on adding to
// the same writer afterwards, so they rely on finish leaving it ready for a new batch.
Bytes finish(StateUpdateBatchWriter& writer) {
    Ice::ByteSeq bytes;
    writer.finish(bytes);
    return Bytes(bytes.begin(), bytes.end());
}

int stateUpdateBatches(const std::string& out) {
    // The first writer is finished after each code, giving batches of one entry; the second is
    // finished once after the loop and holds an entry for each code visited.
    StateUpdateBatchWriter writer(fuzzsupport::communicator());
    StateUpdateBatchWriter all(fuzzsupport::communicator());
    int written = 0;
    for (int code = 0; code <= kMaxStateActionCode; ++code) {
        // The tag carries the structure's type for this code, so one generic body serves them all.
        // File and count are made inside the callback: a code for which it is not called leaves a
        // gap in the file numbers and is not counted.
        visitStateAction(code, [&](auto tag) {
            typename decltype(tag)::type action;
            writer.add(action);
            all.add(action);
            write(out, "code-" + std::to_string(code), finish(writer));
            ++written;
        });
    }
    write(out, "all-codes", finish(all));

    // Codes without a structure, which the writer has no call for: count 3, SET_RELICS, MESSAGE,
    // END_LEVEL.
    write(out, "codes-without-structure", Bytes{3, 0, 0, 0, SET_RELICS, MESSAGE, END_LEVEL});

    // Class instances: one effect referenced from two entries, results of every kind, effect
    // updates, level effects, and nested sequences.
    KnockBackEffectPtr knockBack = new KnockBackEffect;
    // This object is used again below by handle: in the hit, in the delayed result, in the added
    // effects and in the batch with nulls. Setting a field here changes it in each of those
    // places.
    knockBack->id = "fx1";
    knockBack->source = "monster.a";
    knockBack->cgo = "entityfx.knockback";
    knockBack->position = packPosition(1, 0, 1);
    knockBack->travelTime = 10;
    knockBack->duration = 20;
    knockBack->damage = 5;
    knockBack->label = "k";

    HitResultPtr hit = new HitResult;
    hit->id = "monster.a";
    hit->damage = 12;
    hit->died = true;
    hit->needHitConfirm = false;
    // The sequence holds one handle to the effect above, not a copy of it, so the hit and the
    // entries further down refer to the same instance.
    hit->effects = EntityEffectSeq(1, knockBack);
    PropInfo loot;
    loot.id = "prop.1";
    loot.goId = "item.coin";
    loot.quantity = 3;
    // Unlike the effects, the loot is a plain structure: the hit gets a copy, and so does the
    // created prop below. A change to loot after these lines would reach neither.
    hit->lootList = PropInfoSeq(1, loot);
    MoveResultPtr move = new MoveResult;
    move->id = "hero1";
    move->position = packPosition(2, 0, 3);
    move->travelTime = 0.5f;
    FeedbackResultPtr feedback = new FeedbackResult;
    feedback->id = "hero1";
    feedback->source = "monster.a";
    feedback->damage = 3;
    CreatePropResultPtr created = new CreatePropResult;
    created->id = "hero1";
    created->prop = loot;
    DelayedResultPtr delayed = new DelayedResult;
    delayed->id = "monster.b";
    delayed->effects.push_back(new DurationEffect("fx2", "hero1", "entityfx.glow", 30));
    // The second path to the shared effect within one entry: once through the hit, once through
    // this delayed result.
    delayed->effects.push_back(knockBack);

    SAActionPerformed action;
    action.actorId = "hero1";
    action.abilityIndex = 2;
    action.targetId = "monster.a";
    // Five results with fields set stand beside two left as default-constructed, so filled and
    // bare instances follow each other in one list.
    action.effects = {hit, move, feedback, created, delayed, new BlockResult, new ActionResult};
    // Nothing is written to disk yet. The entries from here to the character below collect in one
    // batch, which is what lets instances be shared between entries.
    writer.add(action);

    SAAddEntityEffects added;
    added.entityId = "monster.a";
    // Starts with the effect already used by the action above, then goes on with
    // default-constructed effects of other classes. The last one has quote characters inside its
    // string, unlike the same name in the delayed result.
    added.effects = {knockBack, new PositionEffect, new ResistedEffect, new SpringBoardEffect, new PushBackEffect,
                     new DamageOverTimeEffect, new IncapacitateEffect, new PullInEffect, new DelayedDamageEffect,
                     new DurationEffect, new EntityEffect("fx3", "hero1", "\"entityfx.glow\"")};
    writer.add(added);

    EffectUpdatePtr update = new EffectUpdate;
    // The same id as the knock-back effect, so the update names an effect that an earlier entry of
    // the batch carries.
    update->id = "fx1";
    // The hit is shared as well, and through its effect list this entry reaches the knock-back
    // effect again, one level deeper.
    update->results = {hit};
    update->remove = true;
    SAUpdateEffects updates;
    // The second update is left at its defaults, so it has none of the id and results set on the
    // first.
    updates.updates = {update, new EffectUpdate};
    writer.add(updates);

    SAAddLevelEffects levelEffects;
    LevelEffectPtr levelEffect = new LevelEffect;
    levelEffect->id = "lfx";
    levelEffect->cgo = "levelfx.fire";
    // The same handle twice in one list: sharing inside a single entry, where the cases above
    // share between entries or between nested lists.
    levelEffects.effects = {levelEffect, levelEffect};
    writer.add(levelEffects);

    SAAddPolygonAura aura;
    aura.id = "aura";
    // Three corners, the fewest that make a polygon; the middle coordinate is 0 for each.
    aura.points = {packPosition(0, 0, 0), packPosition(4, 0, 0), packPosition(4, 0, 4)};
    aura.flag = true;
    writer.add(aura);

    SAAddCharacter character;
    character.info.playerId = "s:76561197960287930";
    character.info.characterId = "hero1";
    character.info.state.abilities = {"ability.slash", "ability.dash"};
    TimedName timed;
    timed.name = "potion";
    timed.time = 1700000000;
    // Two equal entries, so the list holds a duplicate name with the same time. They are copies,
    // not a shared instance.
    character.info.timedNames = {timed, timed};
    writer.add(character);
    // Ends the batch begun with the action: six entries in one file. The writer is then used for
    // the next batch.
    write(out, "shared-instances", finish(writer));

    // Null elements where the contract allows a class instance: an effect, an action result and an
    // effect update. The client skips them.
    SAAddEntityEffects nullEffect;
    nullEffect.entityId = "monster.a";
    // The null comes first and a real effect after it, so a reader has to get past the empty
    // element to reach the next one.
    nullEffect.effects = {EntityEffectPtr(), knockBack};
    writer.add(nullEffect);
    SAAbilityUpdated nullResult;
    nullResult.actorId = "hero1";
    // The same order for action results: a null, then the hit with its nested effect.
    nullResult.effects = {ActionResultPtr(), hit};
    writer.add(nullResult);
    EffectUpdatePtr nullInside = new EffectUpdate;
    nullInside->id = "fx1";
    // Here the null is the only element, one level down, in the results of an update that itself
    // is not null.
    nullInside->results = {ActionResultPtr()};
    SAUpdateEffects nullUpdate;
    // Combines both depths: a null update, then one whose result list holds just a null.
    nullUpdate.updates = {EffectUpdatePtr(), nullInside};
    writer.add(nullUpdate);
    // A plain entry with no null elements closes the batch, so there is still data to read
    // correctly after the nulls.
    SAResurrectCharacter resurrect;
    resurrect.id = "hero1";
    resurrect.healthPercent = 50;
    writer.add(resurrect);
    write(out, "null-elements", finish(writer));
    // The loop counted only the files for single codes. The 4 are all-codes,
    // codes-without-structure, shared-instances and null-elements; a further batch written above
    // needs this number raised.
    return written + 4;
}

int formatTemplates(const std::string& out) {
    // choice byte, template, NUL, text argument, NUL, number bytes
    const std::vector<std::pair<int, std::string> > templates = {
        {0, "%d items in %s (%5.2f ms)"},
        {0, "%08x %-10s|%+.3e % d"},
        {1, "%s: %lld %c"},
        {1, "%.3s|%10.2s|%-5s|"},
        {2, "%u %g %s %i"},
        {2, "%#o %#x %#X %e %E %G"},
        {3, "%s %p %c %s"},
        {3, "%p %d %x"},
        {4, "%s at %d,%d: %s"},
        {5, "%*d|%-*.*f|%.*s"},
        {5, "%*.*d %*s"},
        {6, "100%% plain text %% and a lone %"},
        {6, "%"},
        {7, "%02x %d %hd %llu"},
        {7, "%c%c %5hhd %.0llu"},
    };
    int written = 0;
    for (const auto& t : templates) {
        // The choice is stored as the byte's value, not as a digit, so 6 becomes the byte 6 and
        // not the character 6.
        std::string input(1, static_cast<char>(t.first));
        input += t.second;
        // Appended as a character. As a string literal the NUL would end the text at once and add
        // nothing, and the separator would be missing.
        input += '\0';
        input += "argument text";
        input += '\0';
        // The explicit length of 16 keeps the NUL bytes; without it the string would end after the
        // first byte. For the template that is a lone percent sign the whole input has 1 + 1 + 1 +
        // 13 + 1 + 16 = 33 bytes.
        input += std::string("\x07\x00\x00\x00\xff\xff\xff\x7f\x1f\x85\xebQ\xb8\x1e\t@", 16);
        writeText(out, "template-" + std::to_string(written++), input);
    }
    return written;
}

int resourceNames(const std::string& out) {
    // Plain names stand beside ones with single dots, doubled slashes, backslashes, drive letters
    // and steps upwards: sub/../../secret.txt goes down one folder and up two, ending one above
    // its start. The name with a NUL inside gives its length, 10, or it would stop at a.txt.
    const std::vector<std::string> names = {
        "a.txt", "sub/b.txt", "sub/deeper/c.txt", "./a.txt", "sub//b.txt", "sub/./deeper/c.txt",
        "../secret.txt", "sub/../../secret.txt", "..", "/etc/hostname", "\\\\server\\share\\a.txt",
        "C:a.txt", "c:/a.txt", "sub\\..\\..\\secret.txt", "../root.txt", "sub/deeper/../../../secret.txt",
        std::string("a.txt\0.png", 10), "....//a.txt", ".../a.txt", "sub/.../b.txt", "~/a.txt", "",
    };
    int written = 0;
    // The number is the place in the list, so a name put in the middle renames the seeds after it,
    // while one added at the end does not.
    for (const std::string& name : names) writeText(out, "name-" + std::to_string(written++), name);
    return written;
}

int loggingConfigs(const std::string& out) {
    // The texts vary the case of level names, line endings, empty parts in logger names and two
    // appenders on one file with opposite Append values. The name between percent signs is written
    // as it stands; nothing here replaces it.
    const std::vector<std::string> configs = {
        "log4j.logger=DEBUG\nlog4j.logger.com.corvane.eng=warn\nlog4j.logger.com.corvane.eng.Node=Trace\n",
        "log4j.logger=info\nlog4j.appender.A=ConsoleAppender\nlog4j.appender.B=DebugAppender\n",
        "log4j.appender.F=FileAppender\nlog4j.appender.F.File=%THQ_FUZZ_LOGS%/client.log\n"
        "log4j.appender.F.MaxBackupIndex=3\nlog4j.logger.com.corvane.client=ALL\n",
        "log4j.appender.F=FileAppender\nlog4j.appender.F.File=fuzz.log\nlog4j.appender.F.Append=true\n"
        "log4j.appender.G=FileAppender\nlog4j.appender.G.File=fuzz.log\nlog4j.appender.G.Append=false\n",
        "log4j.appender.X=TeapotAppender\nlog4j.logger.a..b.=off\nlog4j.logger.=Fatal\nlog4j.logger.a.b.c=bogus\n",
        "NullHandleAbort=0\nlog4j.logger=OFF\r\nlog4j.appender.F=FileAppender\r\nlog4j.appender.F.MaxBackupIndex=99999\r\n",
        "NullHandleAbort=x1\nlog4j.appender.F=FileAppender\nlog4j.appender.F.File=logs/missing/dir.log\n",
    };
    int written = 0;
    for (const std::string& config : configs) writeText(out, "config-" + std::to_string(written++), config);
    return written;
}

int shaderSources(const std::string& out) {
    // Each behind a four-byte variant mask (little-endian): none, bits 0 and 2, all.
    const std::vector<std::string> texts = {
        rendertest::VARIANT_VERTEX,
        rendertest::COLOR_FRAGMENT,
        rendertest::BROKEN_FRAGMENT,
        rendertest::LIGHTING_VERTEX,
        rendertest::SHADE_FRAGMENT,
        rendertest::SKINNING_VERTEX,
        rendertest::WHITE_FRAGMENT,
        "#ifdef A // was #ifdef B\n#if defined(SKINNED) || defined(MORPH)\n#elif !defined(X)\n#endif\n",
        "#ifdef GL_ES\nprecision highp float;\n#endif\r\n  #  ifdef\tLAST",
    };
    // The first two masks contain NUL bytes, so their length of 4 is given by hand. The consumer
    // finds the shader text right after these four bytes, so each mask must keep that length.
    const std::string masks[] = {std::string(4, '\0'), std::string("\x05\0\0\0", 4), std::string(4, '\xff')};
    int written = 0;
    for (const std::string& text : texts) {
        // Masks go round by position, so each text gets just one: texts 0, 3 and 6 get none, 1, 4
        // and 7 get bits 0 and 2, and 2, 5 and 8 get all. Moving a text in the list can change its
        // mask.
        writeText(out, "shader-" + std::to_string(written), masks[written % 3] + text);
        ++written;
    }
    return written;
}

int markupTexts(const std::string& out) {
    // Each behind the two bytes of the wrap width (little-endian).
    const std::vector<std::string> texts = {
        "[b]Hi[/b] there",
        "[c=#ff0000]red[/c] and [c=#0f08]faded[/c] [c=red]bad",
        "[size=24]big [f=Arial]face[/f][/size] small\\n\\[not a tag\\]",
        "[x]y[b]z[/b][/b][/i][i][i]open",
        "hello world, a line that wraps at a narrow width\nand\n\nanother\tafter a tab",
        "[b[c=#fff]]nested[/c]] [size=-5]neg[/size][size=99999999999]huge",
        "AV AV\\",
    };
    int written = 0;
    for (const std::string& text : texts) {
        // Spreads the widths below 120: 0, 37, 74, 111, 28, 65 and 102 for the seven texts.
        // Staying below 256 is what allows the high byte to be a fixed NUL on the next line.
        const int wrap = written * 37 % 120;
        writeText(out, "markup-" + std::to_string(written), std::string(1, static_cast<char>(wrap)) + '\0' + text);
        ++written;
    }
    return written;
}

int itineraries(const std::string& out) {
    int written = 0;
    // Each itinerary is a C string, so it is taken up to its terminating NUL.
    for (const char* text : itineraryfixture::ALL) writeText(out, "itinerary-" + std::to_string(written++), text);
    return written;
}

int usage() {
    std::fprintf(stderr,
                 "usage: thq_fuzz_seeds asset-containers|asset-payloads <description folder> <out>\n"
                 "       thq_fuzz_seeds state-update-batches|format-templates|resource-names|logging-configs|shader-sources|"
                 "markup-texts|itineraries"
                 " <out>\n");
    // Exit status 2 means a wrong command line; 1 means that making the seeds failed or gave none.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before the arguments are read: with at least three, the kind and the output folder
    // are both present and are different arguments.
    if (argc < 3) return usage();
    const std::string kind = argv[1];
    // The output folder is the last argument in both forms, with or without a description folder.
    const std::string out = argv[argc - 1];
    try {
        int written;
        // The argument count is part of the match. An asset kind without its description folder
        // falls through the whole chain to usage, and another kind with an extra argument stops at
        // the next test.
        if ((kind == "asset-containers" || kind == "asset-payloads") && argc == 4)
            written = assets(argv[2], out, kind == "asset-containers");
        else if (argc != 3)
            return usage();
        else if (kind == "state-update-batches")
            written = stateUpdateBatches(out);
        else if (kind == "format-templates")
            written = formatTemplates(out);
        else if (kind == "resource-names")
            written = resourceNames(out);
        else if (kind == "logging-configs")
            written = loggingConfigs(out);
        else if (kind == "shader-sources")
            written = shaderSources(out);
        else if (kind == "markup-texts")
            written = markupTexts(out);
        else if (kind == "itineraries")
            written = itineraries(out);
        else
            return usage();
        // An empty result counts as a failure, so a description folder without any .json file does
        // not pass unnoticed.
        if (written == 0) {
            std::fprintf(stderr, "thq_fuzz_seeds %s: no seeds made\n", kind.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        // Seeds written before the exception stay in the output folder; nothing here removes them.
        std::fprintf(stderr, "thq_fuzz_seeds %s: %s\n", kind.c_str(), e.what());
        return 1;
    }
    return 0;
}

/*
 * Checks the text side of the shader handling, with no GL involved: which switch names are found
 * in a shader's preprocessor lines, how the prefix put before a shader is assembled, and whether
 * the tables of attribute and uniform names are consistent. The three tests are independent and
 * share no state.
 */
#include <eng/ShaderNames>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Names;

TEST(ShaderNames, DefineScan) {
    // The switches are the expected result, compared as an ordered list: sorted by byte, so
    // capitals come before small letters, and free of repeats. In the case with SKINNED and MORPH
    // the text names SKINNED first, but MORPH is listed first. The scan does not skip comments,
    // and ifndef by itself yields no name.
    struct Case {
        const char* name;
        const char* text;
        Names switches;
    } cases[] = {
        {"ifdef, if with two defined, elif, ifndef",
         "#ifdef A\n#if defined(B) && defined ( C )\n#elif defined D\n#ifndef E\n#endif\n", {"A", "B", "C", "D"}},
        {"GL_ES never counts", "#ifdef GL_ES\nprecision highp float;\n#endif\n#if defined(GL_ES)\n#endif\n", {}},
        {"listed once, in byte order", "#ifdef lighting\n#ifdef Zeta\n#ifdef FOG\n#if defined(FOG)\n",
         {"FOG", "Zeta", "lighting"}},
        {"negation and plain tests yield nothing", "#if !defined(X)\n#if Y\n#elif Z > 1\n", {}},
        {"no name after the word", "#ifdef\n#if defined\n#ifdef   \n", {}},
        {"spaces, tabs and carriage returns", "  #  ifdef\tA\r\n#\tif\tdefined(B)\r\n", {"A", "B"}},
        {"last line without line feed", "void main() {}\n#ifdef LAST", {"LAST"}},
        {"other directives", "#define X 1\n#undef X\n#else\n#endif\n#version 120\n#ifndef Y\n", {}},
        {"every # starts a directive, also later on its line", "#ifdef A // was #ifdef B\n", {"A", "B"}},
        {"a later directive on an if line", "#ifndef X // #if defined(P) || defined(Q)\n", {"P", "Q"}},
        {"a defined word after an ifdef's own", "#ifdef A defined B\n", {"A"}},
        {"or of two names", "#if defined(SKINNED) || defined(MORPH)\n", {"MORPH", "SKINNED"}},
        {"no directive", "void main() { gl_FragColor = vec4(1.0); }", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.switches, eng::scanShaderDefines(c.text)) << c.name;
}

TEST(ShaderNames, PrefixPutsTheVersionFirstAndTheDefinesLast) {
    const std::string targets = "#define KVX_TARGET_WIN32\n#define KVX_TARGET_DESKTOP\n#define KVX_TARGET_RELEASE\n";
    EXPECT_EQ(targets, eng::buildShaderPrefix("", ""));
    // GLSL wants the version line before any other directive, so it precedes the target defines;
    // an empty version leaves the line out altogether. The caller's defines are added as they
    // stand, line feeds included.
    EXPECT_EQ("#version 120\n" + targets, eng::buildShaderPrefix("120", ""));
    EXPECT_EQ("#version 130\n" + targets + "#define FOG\n#define LIGHTING\n",
              eng::buildShaderPrefix("130", "#define FOG\n#define LIGHTING\n"));
}

TEST(ShaderNames, NamesAreDistinctAndFollowTheConvention) {
    std::set<std::string> all;
    // insert reports false for a name that is already in the set, so a name used twice fails even
    // when it comes from two different tables.
    auto add = [&all](const char* name) {
        EXPECT_EQ(0u, std::string(name).find("eng_")) << name;
        EXPECT_TRUE(all.insert(name).second) << name;
    };
    for (const char* name : eng::SHADER_ATTRIBUTE_NAMES) add(name);
    for (const char* name : eng::SHADER_SINGLE_UNIFORM_NAMES) add(name);
    for (const auto& term : eng::SHADER_POINT_LIGHT_NAMES)
        for (const char* name : term) add(name);
    for (const char* name : {eng::SHADER_MAT_AMBIENT, eng::SHADER_MAT_DIFFUSE, eng::SHADER_MAT_EMISSIVE,
                             eng::SHADER_MATRIX_PALETTE})
        add(name);
    // 9 attributes, 11 single uniforms, 6 point light terms for 4 lights each, and the 4 names
    // added last: 48 in all. A name added to a table has to be counted here too.
    EXPECT_EQ(9u + 11u + 24u + 4u, all.size());
    EXPECT_STREQ("eng_Position", eng::SHADER_ATTRIBUTE_NAMES[0]);
    // The first index picks the term and the second the light, counted from 0, so [0][2] is the
    // position of the third light. The first light carries no number in its name, as [5][0] shows.
    EXPECT_STREQ("eng_pl3Position", eng::SHADER_POINT_LIGHT_NAMES[0][2]);
    EXPECT_STREQ("eng_plAtten2", eng::SHADER_POINT_LIGHT_NAMES[5][0]);
}

} // namespace

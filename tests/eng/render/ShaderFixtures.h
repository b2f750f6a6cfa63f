// Shader texts of the rendering tests, GLSL 1.10 without a version line as
// the engine's own are. The fuzz target of the shader define scan starts from
// them too (thq_fuzz_seeds shader-sources).
#ifndef THQ_TESTS_ENG_RENDER_SHADERFIXTURES_H
#define THQ_TESTS_ENG_RENDER_SHADERFIXTURES_H

namespace rendertest {

// Tests A; B and C together; D; and (not) E. Compiles with any of them on.
constexpr const char* VARIANT_VERTEX = "attribute vec4 eng_Position;\n"
                                       "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                       "#ifdef A\n"
                                       "varying float a;\n"
                                       "#endif\n"
                                       "#if defined(B) && defined ( C )\n"
                                       "#define BOTH 1\n"
                                       "#elif defined D\n"
                                       "#define BOTH 0\n"
                                       "#endif\n"
                                       "#ifndef E\n"
                                       "#define NOT_E\n"
                                       "#endif\n"
                                       "void main() {\n"
                                       "#ifdef A\n"
                                       "    a = 1.0;\n"
                                       "#endif\n"
                                       "    gl_Position = eng_WorldViewProjectionMatrix * eng_Position;\n"
                                       "}\n";

// The material's colour, flat.
constexpr const char* COLOR_FRAGMENT = "uniform vec4 color;\n"
                                       "void main() { gl_FragColor = color; }\n";

// A statement without its semicolon.
constexpr const char* BROKEN_FRAGMENT = "void main() { gl_FragColor = vec4(1.0) }\n";

// Reads every light and material uniform and the vertex colour, so that all
// of them are active.
constexpr const char* LIGHTING_VERTEX = "attribute vec4 eng_Position;\n"
                                        "attribute vec4 eng_Color;\n"
                                        "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                        "uniform vec3 eng_CameraPosition;\n"
                                        "uniform vec4 eng_dlDirection;\n"
                                        "uniform vec4 eng_dlAmbient;\n"
                                        "uniform vec4 eng_dlDiffuse;\n"
                                        "uniform vec3 eng_plPosition, eng_pl2Position, eng_pl3Position, eng_pl4Position;\n"
                                        "uniform vec4 eng_plAmbient, eng_pl2Ambient, eng_pl3Ambient, eng_pl4Ambient;\n"
                                        "uniform vec4 eng_plDiffuse, eng_pl2Diffuse, eng_pl3Diffuse, eng_pl4Diffuse;\n"
                                        "uniform float eng_plAtten0, eng_pl2Atten0, eng_pl3Atten0, eng_pl4Atten0;\n"
                                        "uniform float eng_plAtten1, eng_pl2Atten1, eng_pl3Atten1, eng_pl4Atten1;\n"
                                        "uniform float eng_plAtten2, eng_pl2Atten2, eng_pl3Atten2, eng_pl4Atten2;\n"
                                        "uniform vec4 eng_matAmbient, eng_matDiffuse, eng_matEmissive;\n"
                                        "varying vec4 shade;\n"
                                        "void main() {\n"
                                        "    vec3 p = eng_CameraPosition + eng_plPosition + eng_pl2Position\n"
                                        "           + eng_pl3Position + eng_pl4Position;\n"
                                        "    vec4 c = eng_dlDirection + eng_dlAmbient + eng_dlDiffuse\n"
                                        "           + eng_plAmbient + eng_pl2Ambient + eng_pl3Ambient + eng_pl4Ambient\n"
                                        "           + eng_plDiffuse + eng_pl2Diffuse + eng_pl3Diffuse + eng_pl4Diffuse\n"
                                        "           + eng_matAmbient + eng_matDiffuse + eng_matEmissive;\n"
                                        "    float k = eng_plAtten0 + eng_pl2Atten0 + eng_pl3Atten0 + eng_pl4Atten0\n"
                                        "            + eng_plAtten1 + eng_pl2Atten1 + eng_pl3Atten1 + eng_pl4Atten1\n"
                                        "            + eng_plAtten2 + eng_pl2Atten2 + eng_pl3Atten2 + eng_pl4Atten2;\n"
                                        "    shade = eng_Color * 0.001 + c * 0.001 + vec4(p, k) * 0.001;\n"
                                        "    gl_Position = eng_WorldViewProjectionMatrix * eng_Position;\n"
                                        "}\n";

// Hands the vertex colour on to SHADE_FRAGMENT, flat.
constexpr const char* SHADE_VERTEX = "attribute vec4 eng_Position;\n"
                                     "attribute vec4 eng_Color;\n"
                                     "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                     "varying vec4 shade;\n"
                                     "void main() {\n"
                                     "    shade = eng_Color;\n"
                                     "    gl_Position = eng_WorldViewProjectionMatrix * eng_Position;\n"
                                     "}\n";

// Shows the vertex colour (and, faintly, the lighting inputs).
constexpr const char* SHADE_FRAGMENT = "varying vec4 shade;\n"
                                       "void main() { gl_FragColor = shade * 1000.0; }\n";

// Blends up to four palette matrices by the joint weights.
constexpr const char* SKINNING_VERTEX = "attribute vec4 eng_JointWeight;\n"
                                        "attribute vec4 eng_JointIndex;\n"
                                        "attribute vec4 eng_Position;\n"
                                        "uniform mat4 eng_MatrixPalette[8];\n"
                                        "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                        "void main() {\n"
                                        "    mat4 m = eng_MatrixPalette[int(eng_JointIndex.x)] * eng_JointWeight.x\n"
                                        "           + eng_MatrixPalette[int(eng_JointIndex.y)] * eng_JointWeight.y\n"
                                        "           + eng_MatrixPalette[int(eng_JointIndex.z)] * eng_JointWeight.z\n"
                                        "           + eng_MatrixPalette[int(eng_JointIndex.w)] * eng_JointWeight.w;\n"
                                        "    gl_Position = eng_WorldViewProjectionMatrix * m * eng_Position;\n"
                                        "}\n";

// Opaque white at every covered pixel. It reads no uniform and no varying, so it places no demand
// on the vertex text it is linked with: it fits SKINNING_VERTEX, which hands nothing on, as well
// as texts that write a varying, which then simply goes unread. Unlike COLOR_FRAGMENT it needs no
// value set before drawing, and apart from the semicolon it is the same program as
// BROKEN_FRAGMENT.
constexpr const char* WHITE_FRAGMENT = "void main() { gl_FragColor = vec4(1.0); }\n";

} // namespace rendertest

#endif

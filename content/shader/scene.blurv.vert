// Full-screen blur along y: the centre and three texture coordinates on each side of it,
// laid out here so that the fragment shader reads seven taps without computing them.
attribute vec4 eng_Position;
attribute vec2 eng_TexCoord0;
uniform mat4 eng_WorldViewProjectionMatrix;
varying vec2 outTexture0;
varying vec2 blurCoord0;
varying vec2 blurCoord1;
varying vec2 blurCoord2;
varying vec2 blurCoord3;
varying vec2 blurCoord4;
varying vec2 blurCoord5;

// Tap spacing in texture coordinates: a few texels of the scaled frame buffers.
const vec2 STEP = vec2(0.0, 0.0025);

void main() {
    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1.0);
    outTexture0 = eng_TexCoord0;
    blurCoord0 = eng_TexCoord0 - 3.0 * STEP;
    blurCoord1 = eng_TexCoord0 - 2.0 * STEP;
    blurCoord2 = eng_TexCoord0 - STEP;
    blurCoord3 = eng_TexCoord0 + STEP;
    blurCoord4 = eng_TexCoord0 + 2.0 * STEP;
    blurCoord5 = eng_TexCoord0 + 3.0 * STEP;
}

// The FXAA pass's vertex stage: positions and the one texture coordinate.
attribute vec4 eng_Position;
attribute vec2 eng_TexCoord0;
uniform mat4 eng_WorldViewProjectionMatrix;
varying vec2 outTexture0;

void main() {
    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1.0);
    outTexture0 = eng_TexCoord0;
}

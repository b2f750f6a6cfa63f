// The vertex stage of the tripper material: the first layer scrolls with the mesh's
// coordinates, the two others turn about the centre in opposite directions.
attribute vec4 eng_Position;
attribute vec2 eng_TexCoord0;

uniform mat4 eng_WorldViewProjectionMatrix;
uniform float rotationSpeed;
uniform float eng_Time;

varying vec2 outTexture0;
varying vec2 outTexture1;
varying vec2 outTexture2;

vec2 turn(vec2 uv, float angle) {
    float c = cos(angle);
    float s = sin(angle);
    return mat2(c, s, -s, c) * (uv - vec2(0.5)) + vec2(0.5);
}

void main() {
    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1.0);
    outTexture0 = eng_TexCoord0;
    outTexture1 = turn(eng_TexCoord0, eng_Time * rotationSpeed);
    outTexture2 = turn(eng_TexCoord0, -eng_Time * rotationSpeed * 0.5);
}

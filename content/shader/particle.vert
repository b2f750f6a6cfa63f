// The vertex stage of particle materials: particles arrive as camera-facing quads with their
// colour; the texture coordinates of a sheet cell start at minUV.
attribute vec4 eng_Position;
attribute vec4 eng_Color;
attribute vec2 eng_TexCoord0;

uniform mat4 eng_WorldMatrix;
uniform mat4 eng_ViewMatrix;
uniform mat4 eng_ProjectionMatrix;

uniform vec2 minUV;
uniform float tileSize;
uniform mat4 texProjMatrix;
uniform float projUDiff;
uniform float projVDiff;
uniform float projUOffset;
uniform float projVOffset;

varying vec2 outTexture0;
varying vec4 outProjection;
varying vec4 outViewPosition;
varying vec4 outColor;

void main() {
    vec4 world = eng_WorldMatrix * vec4(eng_Position.xyz, 1.0);
    outViewPosition = eng_ViewMatrix * world;
    gl_Position = eng_ProjectionMatrix * outViewPosition;
    outColor = eng_Color;
    // A full sheet (minUV 1, 1) leaves the coordinates as they are.
    outTexture0 = eng_TexCoord0 * min(minUV, vec2(1.0));
    outProjection = vec4(0.0);
#ifdef PROJECTION
    if (tileSize > 0.0) {
        vec4 projected = texProjMatrix * vec4(world.x / tileSize, world.z / tileSize, 0.0, 1.0);
        outProjection = vec4(projected.x * projUDiff + projUOffset, projected.y * projVDiff + projVOffset, 1.0, 0.0);
    }
#endif
}

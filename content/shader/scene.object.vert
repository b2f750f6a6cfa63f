// The vertex stage of the client's materials (scene, entity, effect, flipbook, animated UV and
// invisible types): skinning on the GPU, the projected tile coordinates, and the texture
// coordinates that flipbooks step and animated UVs scroll.
attribute vec4 eng_Position;
attribute vec3 eng_Normal;
attribute vec4 eng_Color;
attribute vec2 eng_TexCoord0;
attribute vec4 eng_JointIndex;
attribute vec4 eng_JointWeight;

uniform mat4 eng_WorldMatrix;
uniform mat4 eng_ViewMatrix;
uniform mat4 eng_ProjectionMatrix;

#ifdef SKINNED
uniform mat4 eng_MatrixPalette[48];
#endif

// Projected tile textures: world x and z through the level's projection, in tile units.
uniform float tileSize;
uniform mat4 texProjMatrix;
uniform float projUDiff;
uniform float projVDiff;
uniform float projUOffset;
uniform float projVOffset;

// Grows the mesh along its normals (hit flashes of entities).
uniform float expansionFactor;

#ifdef FLIPBOOK
uniform vec2 flipbookUV;
uniform vec2 flipbookUV1;
uniform int flipbookWidth;
#endif

#ifdef ANIMATEDUV
uniform vec2 auvTranslation;
uniform mat2 auvRotationMatrix;
#endif

uniform float eng_Time;

varying vec2 outTexture0;
varying vec2 outTexture1;
varying vec4 outProjection;
varying vec3 outNormal;
varying vec4 outViewPosition;
varying vec4 outColor;

void main() {
    vec4 position = vec4(eng_Position.xyz, 1.0);
    vec3 normal = eng_Normal;
#ifdef SKINNED
    mat4 skin = eng_MatrixPalette[int(eng_JointIndex.x)] * eng_JointWeight.x
              + eng_MatrixPalette[int(eng_JointIndex.y)] * eng_JointWeight.y
              + eng_MatrixPalette[int(eng_JointIndex.z)] * eng_JointWeight.z
              + eng_MatrixPalette[int(eng_JointIndex.w)] * eng_JointWeight.w;
    position = skin * position;
    normal = (skin * vec4(normal, 0.0)).xyz;
#endif
    position.xyz += normal * expansionFactor;

    vec4 world = eng_WorldMatrix * position;
    outViewPosition = eng_ViewMatrix * world;
    gl_Position = eng_ProjectionMatrix * outViewPosition;
    outNormal = normalize((eng_WorldMatrix * vec4(normal, 0.0)).xyz + vec3(0.0, 0.0, 1e-6));
    outColor = eng_Color;

    vec2 uv = eng_TexCoord0;
    outTexture1 = uv;
#ifdef FLIPBOOK
    // One cell of a width x width sheet: the current frame and the one it blends from.
    float cell = 1.0 / float(flipbookWidth > 0 ? flipbookWidth : 1);
    outTexture1 = flipbookUV1 + uv * cell;
    uv = flipbookUV + uv * cell;
#endif
#ifdef ANIMATEDUV
    uv = auvRotationMatrix * (uv - vec2(0.5)) + vec2(0.5) + auvTranslation;
#endif
    outTexture0 = uv;

    outProjection = vec4(0.0);
#ifdef PROJECTION
    if (tileSize > 0.0) {
        vec4 projected = texProjMatrix * vec4(world.x / tileSize, world.z / tileSize, 0.0, 1.0);
        outProjection = vec4(projected.x * projUDiff + projUOffset, projected.y * projVDiff + projVOffset, 1.0, 0.0);
    }
#endif
}

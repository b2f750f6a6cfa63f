// Screen-space ambient occlusion from the scene's depth. Each pixel's view-space position is
// rebuilt through the inverse projection; eight points of a hemisphere around its normal,
// rotated per pixel by a random vector, are projected back, and each point that lies behind the
// depth stored where it lands counts as occluded. Occluders much nearer to the camera than the
// pixel count less: depth differences are measured in units of the fog's depth range, so that a
// level fogged over a long distance keeps the occlusion of its large shapes.
// Writes the fraction of light that reaches the pixel (1: none occluded), to be multiplied into
// the scene.
#ifdef GL_ES
precision highp float;
#endif
// Scene depth, read unfiltered.
uniform sampler2D scene;
// Random unit vectors, repeated over the screen one texel per pixel.
uniform sampler2D randomTex;
uniform mat4 projection;
uniform mat4 invProjection;
// 1 / (fog end - fog start).
uniform float fogDistanceInv;
varying vec2 outTexture0;

const float RADIUS = 1.0;
// Depth is read unfiltered at the scaled size, so a rebuilt position may sit off its surface by
// part of a texel along the view ray: the margin grows with the distance.
const float BIAS = 0.02;
const float BIAS_PER_DISTANCE = 0.01;
const float STRENGTH = 1.0;
const float RANDOM_SIZE = 64.0;

vec3 viewPosition(vec2 coord) {
    float depth = texture2D(scene, coord).r;
    vec4 position = invProjection * vec4(coord * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    return position.xyz / position.w;
}

float occlusion(vec3 position, vec3 normal, vec3 random, vec3 kernel, float bias) {
    vec3 offset = reflect(kernel, random);
    // Into the hemisphere above the surface.
    if (dot(offset, normal) < 0.0) offset = -offset;
    vec3 point = position + offset * RADIUS;
    vec4 clip = projection * vec4(point, 1.0);
    vec2 coord = clip.xy / clip.w * 0.5 + 0.5;
    vec3 occluder = viewPosition(coord);
    // The camera looks down -z: a larger z is nearer.
    float occluded = occluder.z > point.z + bias ? 1.0 : 0.0;
    // Occluders within the radius in depth count fully, farther ones less and less.
    float fade = smoothstep(0.0, 1.0, RADIUS / max(abs(position.z - occluder.z) * fogDistanceInv, 1e-4));
    return occluded * fade;
}

void main() {
    float depth = texture2D(scene, outTexture0).r;
    // Nothing was drawn here.
    if (depth >= 1.0) {
        gl_FragColor = vec4(1.0);
        return;
    }
    vec3 position = viewPosition(outTexture0);
    vec3 normal = cross(dFdx(position), dFdy(position));
    float normalLength = length(normal);
    normal = normalLength > 0.0 ? normal / normalLength : vec3(0.0, 0.0, 1.0);
    vec3 random = normalize(texture2D(randomTex, gl_FragCoord.xy / RANDOM_SIZE).xyz * 2.0 - 1.0 + vec3(1e-4));

    float bias = BIAS - BIAS_PER_DISTANCE * position.z;
    float sum = occlusion(position, normal, random, vec3(0.13, 0.08, 0.15), bias);
    sum += occlusion(position, normal, random, vec3(-0.22, 0.17, 0.10), bias);
    sum += occlusion(position, normal, random, vec3(0.05, -0.31, 0.24), bias);
    sum += occlusion(position, normal, random, vec3(-0.36, -0.12, 0.30), bias);
    sum += occlusion(position, normal, random, vec3(0.48, 0.26, 0.21), bias);
    sum += occlusion(position, normal, random, vec3(-0.14, 0.62, 0.33), bias);
    sum += occlusion(position, normal, random, vec3(0.44, -0.55, 0.40), bias);
    sum += occlusion(position, normal, random, vec3(-0.70, -0.38, 0.52), bias);
    gl_FragColor = vec4(vec3(1.0 - STRENGTH * sum / 8.0), 1.0);
}

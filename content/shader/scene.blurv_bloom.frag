// Bloom's bright pass: what of the scene lies above the threshold, rescaled to the full range,
// blurred along y with the vertical blur's coordinates.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D scene;
varying vec2 outTexture0;
varying vec2 blurCoord0;
varying vec2 blurCoord1;
varying vec2 blurCoord2;
varying vec2 blurCoord3;
varying vec2 blurCoord4;
varying vec2 blurCoord5;

const float THRESHOLD = 0.7;

vec3 bright(vec2 coord) {
    vec3 color = texture2D(scene, coord).rgb;
    return max(color - vec3(THRESHOLD), vec3(0.0)) / (1.0 - THRESHOLD);
}

void main() {
    vec3 sum = bright(outTexture0) * 0.2161;
    sum += bright(blurCoord2) * 0.1907;
    sum += bright(blurCoord3) * 0.1907;
    sum += bright(blurCoord1) * 0.1311;
    sum += bright(blurCoord4) * 0.1311;
    sum += bright(blurCoord0) * 0.0702;
    sum += bright(blurCoord5) * 0.0702;
    gl_FragColor = vec4(sum, 1.0);
}

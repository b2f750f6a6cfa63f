// Fast approximate anti-aliasing over an image whose alpha holds luma (the luma pass's output).
// Four diagonal luma taps half a texel away give the local contrast and the direction of an
// edge; pixels without contrast pass through. Across an edge, two taps along it half a texel
// out and two more up to four texels out are averaged; the wider average is kept unless its
// luma leaves the local range (it then reached across another edge).
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D tex;
// 1 / frame size.
uniform vec2 rcpFrame;
// 2 / frame size, then 0.5 / frame size.
uniform vec4 rcpFrameOpt;
varying vec2 outTexture0;

const float EDGE_THRESHOLD = 0.125;
const float EDGE_THRESHOLD_MIN = 0.05;
const float SHARPNESS = 8.0;
const vec3 LUMA = vec3(0.299, 0.587, 0.114);

void main() {
    vec2 pos = outTexture0;
    vec4 centre = texture2D(tex, pos);
    vec2 halfTexel = 0.5 * rcpFrame;
    float lumaNW = texture2D(tex, pos + vec2(-halfTexel.x, halfTexel.y)).a;
    float lumaNE = texture2D(tex, pos + halfTexel).a;
    float lumaSW = texture2D(tex, pos - halfTexel).a;
    float lumaSE = texture2D(tex, pos + vec2(halfTexel.x, -halfTexel.y)).a;
    float lumaMax = max(max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)), centre.a);
    float lumaMin = min(min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)), centre.a);
    if (lumaMax - lumaMin < max(EDGE_THRESHOLD_MIN, lumaMax * EDGE_THRESHOLD)) {
        gl_FragColor = vec4(centre.rgb, 1.0);
        return;
    }

    // Perpendicular to the luma gradient: along the edge.
    vec2 dir = vec2((lumaSW + lumaSE) - (lumaNW + lumaNE), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float dirLength = length(dir);
    if (dirLength < 1e-6) {
        gl_FragColor = vec4(centre.rgb, 1.0);
        return;
    }
    vec2 dir1 = dir / dirLength;
    vec3 rgbN1 = texture2D(tex, pos - dir1 * rcpFrameOpt.zw).rgb;
    vec3 rgbP1 = texture2D(tex, pos + dir1 * rcpFrameOpt.zw).rgb;

    // Edges near an axis reach further along it.
    float dirMin = max(min(abs(dir1.x), abs(dir1.y)) * SHARPNESS, 1e-4);
    vec2 dir2 = clamp(dir1 / dirMin, -2.0, 2.0);
    vec3 rgbN2 = texture2D(tex, pos - dir2 * rcpFrameOpt.xy).rgb;
    vec3 rgbP2 = texture2D(tex, pos + dir2 * rcpFrameOpt.xy).rgb;

    vec3 rgbA = 0.5 * (rgbN1 + rgbP1);
    vec3 rgbB = 0.5 * rgbA + 0.25 * (rgbN2 + rgbP2);
    float lumaB = dot(rgbB, LUMA);
    gl_FragColor = vec4((lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB, 1.0);
}

// The menus' framed pictures: a picture on a base colour, cut to a nine-slice mask stretched over
// the control, with an optional frame sprite, stretched the same way, over it; then saturation
// and gamma. The texture coordinate runs over the picture's rectangle in its atlas; the mask and
// the frame lie in the second atlas, whose texels toTexel measures.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform float saturation;
uniform vec4 baseColor;
uniform vec4 backgroundUV;
uniform vec4 frameUV;
uniform vec4 maskUV;
uniform ivec2 backgroundSize;
uniform ivec2 frameSize;
uniform ivec2 cornerSize;
uniform ivec2 sideSize;
uniform vec2 toTexel;
uniform sampler2D backgroundAtlas;
uniform sampler2D maskAtlas;
uniform float gamma;

// One axis of a nine-slice cut: a pixel p of a control of length size maps into a sprite of
// corner + side + corner texels; corners keep their size, the middle stretches.
float nineSlice(float p, float size, float corner, float side) {
    if (p < corner) return p;
    if (p > size - corner) return corner + side + (p - (size - corner));
    float middle = max(size - 2.0 * corner, 1.0);
    return corner + (p - corner) / middle * side;
}

vec2 nineSlice2(vec2 p, vec2 size, vec2 corner, vec2 side) {
    return vec2(nineSlice(p.x, size.x, corner.x, side.x), nineSlice(p.y, size.y, corner.y, side.y));
}

void main() {
    vec2 span = backgroundUV.zw - backgroundUV.xy;
    vec2 along = vec2(span.x != 0.0 ? (outTexture0.x - backgroundUV.x) / span.x : 0.0,
                      span.y != 0.0 ? (outTexture0.y - backgroundUV.y) / span.y : 0.0);
    vec2 size = vec2(backgroundSize);
    vec2 pixel = along * size;
    vec2 corner = vec2(cornerSize);

    vec4 picture = texture2D(backgroundAtlas, outTexture0);
    // Premultiplied until the end: the picture over the base colour.
    vec4 color = vec4(picture.rgb * picture.a + baseColor.rgb * baseColor.a * (1.0 - picture.a),
                      picture.a + baseColor.a * (1.0 - picture.a));

    vec2 maskTexel = nineSlice2(pixel, size, corner, vec2(sideSize));
    float mask = texture2D(maskAtlas, maskUV.xy + maskTexel * toTexel).a;
    color *= mask;

    if (frameSize.x > 0 && frameSize.y > 0) {
        vec2 frameSide = vec2(frameSize) - 2.0 * corner;
        vec2 frameTexel = nineSlice2(pixel, size, corner, frameSide);
        vec4 frame = texture2D(maskAtlas, frameUV.xy + frameTexel * toTexel);
        color = vec4(frame.rgb * frame.a + color.rgb * (1.0 - frame.a), frame.a + color.a * (1.0 - frame.a));
    }

    if (saturation < 1.0) {
        float intensity = 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;
        color.rgb = intensity * (1.0 - saturation) + color.rgb * saturation;
    }
    // Blending expects straight alpha.
    if (color.a > 0.0) color.rgb /= color.a;
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

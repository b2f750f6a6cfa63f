// The HUD's icons: the atlas image ("texUVs" is its rectangle, "atlas" its page) inside a round
// mask of squared radius "radiusSq" (1 touches the edges' middles) over "backgroundColor", turned
// toward grey as "saturation" falls to 0; a "wipeColor" wipe over the lower "wipePercent" of the
// icon (a cooldown runs it down), "highlightColor" added on top. "iconOpacity" fades the image
// alone; the vertex colour's alpha carries "opacity".
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform vec4 texUVs;
uniform sampler2D atlas;
uniform float radiusSq;
uniform float saturation;
uniform float iconOpacity;
uniform float wipePercent;
uniform vec4 backgroundColor;
uniform vec4 highlightColor;
uniform vec4 wipeColor;
uniform float gamma;

void main() {
    vec2 span = texUVs.zw - texUVs.xy;
    vec2 t = vec2(span.x != 0.0 ? (outTexture0.x - texUVs.x) / span.x : 0.0,
                  span.y != 0.0 ? (outTexture0.y - texUVs.y) / span.y : 0.0);
    vec2 centred = t * 2.0 - vec2(1.0);
    if (dot(centred, centred) > radiusSq) discard;

    vec4 image = texture2D(atlas, outTexture0);
    image.a *= iconOpacity;
    if (saturation < 1.0) {
        float intensity = 0.3 * image.r + 0.59 * image.g + 0.11 * image.b;
        image.rgb = intensity * (1.0 - saturation) + image.rgb * saturation;
    }
    vec4 color = vec4(mix(backgroundColor.rgb, image.rgb, image.a),
                      image.a + backgroundColor.a * (1.0 - image.a));
    // t.y runs from the top: the wipe covers the lower part.
    if (1.0 - t.y < wipePercent) {
        color.rgb = mix(color.rgb, wipeColor.rgb, wipeColor.a);
        color.a = max(color.a, wipeColor.a);
    }
    color.rgb += highlightColor.rgb * highlightColor.a;
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

// The target panel's boss portrait, one quad over the frame image of the skin page ("skinAtlas",
// unit 0), which the quad's texture coordinates cover:
//   - the frame image is the plate;
//   - on its left, a square 4 pixels in from the plate's top, left and bottom edges, the portrait
//     background ("backgroundUVs") with the portrait ("portraitUVs" of "portraitAtlas", unit 1)
//     over it, the portrait faded by "portraitOpacity";
//   - the health image ("healthUVs", same page) at "healthOffset" from the plate's top-left corner
//     (75 by 35 pixels, in page UV units), filled from the left up to the fraction "percent"; the
//     rest of its place shows the plate darkened.
// Pixel sizes on the plate come from "healthOffset" (75 pixels across, 35 down). The vertex
// colour's alpha carries "opacity", which fades the whole.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform sampler2D skinAtlas;
uniform sampler2D portraitAtlas;
uniform float portraitOpacity;
uniform float percent;
uniform vec4 frameUVs;
uniform vec4 backgroundUVs;
uniform vec4 portraitUVs;
uniform vec4 healthUVs;
uniform vec2 healthOffset;
uniform float gamma;

void main() {
    vec4 color = texture2D(skinAtlas, outTexture0);
    // One plate pixel in page UV units, across and down.
    vec2 pixel = vec2(healthOffset.x / 75.0, healthOffset.y / 35.0);
    vec2 d = outTexture0 - frameUVs.xy;

    // The portrait's square.
    float side = (frameUVs.w - frameUVs.y) - 8.0 * pixel.y;
    vec2 p = vec2((d.x - 4.0 * pixel.x) / (side * pixel.x / pixel.y), (d.y - 4.0 * pixel.y) / side);
    if (side > 0.0 && p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0) {
        vec4 background = texture2D(skinAtlas, backgroundUVs.xy + p * (backgroundUVs.zw - backgroundUVs.xy));
        vec4 portrait = texture2D(portraitAtlas, portraitUVs.xy + p * (portraitUVs.zw - portraitUVs.xy));
        color = vec4(mix(background.rgb, portrait.rgb, portrait.a * portraitOpacity), 1.0);
    }

    // The health fill.
    vec2 span = healthUVs.zw - healthUVs.xy;
    vec2 h = vec2(span.x != 0.0 ? (d.x - healthOffset.x) / span.x : -1.0,
                  span.y != 0.0 ? (d.y - healthOffset.y) / span.y : -1.0);
    if (h.x >= 0.0 && h.x <= 1.0 && h.y >= 0.0 && h.y <= 1.0) {
        if (h.x <= percent)
            color = texture2D(skinAtlas, healthUVs.xy + h * span);
        else
            color = vec4(color.rgb * 0.35, color.a);
    }

    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

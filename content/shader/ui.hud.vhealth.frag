// A team mate's health: the "empty" image (whose rectangle "emptyUVs" the quad shows) with the
// "full" image ("fullUVs", on the same page) over the part that is filled: inside a rim of
// "padding" (in texture coordinates), from the bottom up to the fraction "percent" of the inner
// height.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform sampler2D imgTexture0;
uniform vec4 fullUVs;
uniform vec4 emptyUVs;
uniform float percent;
uniform vec2 padding;
uniform float gamma;

void main() {
    vec2 span = emptyUVs.zw - emptyUVs.xy;
    vec2 t = vec2(span.x != 0.0 ? (outTexture0.x - emptyUVs.x) / span.x : 0.0,
                  span.y != 0.0 ? (outTexture0.y - emptyUVs.y) / span.y : 0.0);
    float top = emptyUVs.y + padding.y;
    float bottom = emptyUVs.w - padding.y;
    float level = bottom != top ? (bottom - outTexture0.y) / (bottom - top) : 0.0;
    bool inside = outTexture0.x >= emptyUVs.x + padding.x && outTexture0.x <= emptyUVs.z - padding.x &&
                  level >= 0.0 && level <= 1.0;
    vec4 color = texture2D(imgTexture0, outTexture0);
    if (inside && level <= percent) color = texture2D(imgTexture0, fullUVs.xy + t * (fullUVs.zw - fullUVs.xy));
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

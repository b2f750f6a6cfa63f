// As the vertical health bar, filled from the left: the "empty" image ("emptyUVs", which the quad
// shows) with the "full" image ("fullUVs", same page) inside a rim of "padding" from the left edge
// up to the fraction "percent" of the inner width.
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
    float left = emptyUVs.x + padding.x;
    float right = emptyUVs.z - padding.x;
    float level = right != left ? (outTexture0.x - left) / (right - left) : 0.0;
    bool inside = outTexture0.y >= emptyUVs.y + padding.y && outTexture0.y <= emptyUVs.w - padding.y &&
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

// A bar drawn from colours alone: "foreground" in the rim of "padding" (a fraction of the quad on
// each side), inside it "fillColor" from the left up to the fraction "percent" of the inner width
// and "background" past it. The quad's texture coordinates run from 0 to 1.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform vec4 fillColor;
uniform vec4 background;
uniform vec4 foreground;
uniform float percent;
uniform vec2 padding;
uniform float gamma;

void main() {
    vec2 inner = max(vec2(1.0) - 2.0 * padding, vec2(0.0001));
    vec2 t = (outTexture0 - padding) / inner;
    vec4 color;
    if (t.x < 0.0 || t.y < 0.0 || t.x > 1.0 || t.y > 1.0)
        color = foreground;
    else
        color = t.x <= percent ? fillColor : background;
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

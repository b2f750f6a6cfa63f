// The resurrection bar: the empty image ("background", which the quad shows) with the full image
// ("foreground", same page) over the left part of the bar up to the fraction "percent" of its
// width. The vertex colour's alpha carries "opacity".
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform sampler2D imgTexture0;
uniform vec4 background;
uniform vec4 foreground;
uniform float percent;
uniform float gamma;

void main() {
    vec2 span = background.zw - background.xy;
    vec2 t = vec2(span.x != 0.0 ? (outTexture0.x - background.x) / span.x : 0.0,
                  span.y != 0.0 ? (outTexture0.y - background.y) / span.y : 0.0);
    vec4 color = texture2D(imgTexture0, outTexture0);
    if (t.x < percent) color = texture2D(imgTexture0, foreground.xy + t * (foreground.zw - foreground.xy));
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

// The player's health and energy bars: the bar image, at full strength from its left edge up to
// the fraction "percent" of its width and dimmed to a quarter past it. "barUV" is the image's
// rectangle in its atlas page (left, top, right, bottom), across which the fraction is measured.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform sampler2D imgTexture0;
uniform float percent;
uniform vec4 barUV;
uniform float gamma;

void main() {
    vec4 color = texture2D(imgTexture0, outTexture0);
    float width = barUV.z - barUV.x;
    float along = width != 0.0 ? (outTexture0.x - barUV.x) / width : 0.0;
    if (along > percent) color.rgb *= 0.25;
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

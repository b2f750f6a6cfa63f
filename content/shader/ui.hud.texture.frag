// The HUD's plain pictures: the atlas image at the quad's texture coordinate, turned toward grey
// as "saturation" falls to 0, times the vertex colour (whose alpha carries "opacity").
#ifdef GL_ES
precision highp float;
#endif
varying vec4 outColor;
varying vec2 outTexture0;
uniform sampler2D imgTexture0;
uniform float saturation;
uniform float gamma;

void main() {
    vec4 color = texture2D(imgTexture0, outTexture0);
    if (saturation < 1.0) {
        float intensity = 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;
        color.rgb = intensity * (1.0 - saturation) + color.rgb * saturation;
    }
    gl_FragColor = outColor * color;
#ifndef GL_ES
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
#endif
}

// The GUI's flat rectangles: the vertex colour, gamma-corrected when "gamma" is not 1.
#ifdef GL_ES
precision highp float;
#endif
varying vec4 guiColor;
uniform float gamma;
void main() {
    gl_FragColor = guiColor;
    if (gamma != 1.0) {
        gl_FragColor.rgb = pow(gl_FragColor.rgb, vec3(gamma));
    }
}

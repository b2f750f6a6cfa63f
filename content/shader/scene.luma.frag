// The scene with its luma in alpha, which the FXAA pass reads its edges from.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D scene;
varying vec2 outTexture0;

void main() {
    vec3 color = texture2D(scene, outTexture0).rgb;
    gl_FragColor = vec4(color, dot(color, vec3(0.299, 0.587, 0.114)));
}

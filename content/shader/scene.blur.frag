// Seven-tap Gaussian blur (sigma of two taps) along the axis its vertex shader laid the
// coordinates out on. The sampler reads texture unit 0.
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D scene;
varying vec2 outTexture0;
varying vec2 blurCoord0;
varying vec2 blurCoord1;
varying vec2 blurCoord2;
varying vec2 blurCoord3;
varying vec2 blurCoord4;
varying vec2 blurCoord5;

void main() {
    vec4 sum = texture2D(scene, outTexture0) * 0.2161;
    sum += texture2D(scene, blurCoord2) * 0.1907;
    sum += texture2D(scene, blurCoord3) * 0.1907;
    sum += texture2D(scene, blurCoord1) * 0.1311;
    sum += texture2D(scene, blurCoord4) * 0.1311;
    sum += texture2D(scene, blurCoord0) * 0.0702;
    sum += texture2D(scene, blurCoord5) * 0.0702;
    gl_FragColor = sum;
}

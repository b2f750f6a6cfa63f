// The fragment stage of the tripper material: three texture layers, the second and third
// tinted between their start and end colours (0..255 per channel) as time goes on.
uniform sampler2D layer1;
uniform sampler2D layer2;
uniform sampler2D layer3;
uniform vec4 layer2StartColor;
uniform vec4 layer2EndColor;
uniform vec4 layer3StartColor;
uniform vec4 layer3EndColor;
uniform float grayScale;
uniform float gamma;
uniform float eng_Time;

varying vec2 outTexture0;
varying vec2 outTexture1;
varying vec2 outTexture2;

void main() {
    float phase = 0.5 + 0.5 * sin(eng_Time);
    vec4 base = texture2D(layer1, outTexture0);
    vec3 tint2 = mix(layer2StartColor.rgb, layer2EndColor.rgb, phase) / 255.0;
    vec3 tint3 = mix(layer3StartColor.rgb, layer3EndColor.rgb, 1.0 - phase) / 255.0;
    vec4 color = base;
    color.rgb += texture2D(layer2, outTexture1).rgb * tint2 + texture2D(layer3, outTexture2).rgb * tint3;
#ifdef FLIPBOOK
    // The layers are sheets of one cell: nothing to step.
#endif
    color.rgb = mix(color.rgb, vec3(dot(color.rgb, vec3(0.299, 0.587, 0.114))), grayScale);
    if (gamma != 1.0 && gamma > 0.0) color.rgb = pow(max(color.rgb, vec3(0.0)), vec3(gamma));
    gl_FragColor = color;
}

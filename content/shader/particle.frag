// The fragment stage of particle materials: texture times particle colour, the projected tile
// light when lit, grey-out, fog, opacity and gamma; a multiply blend fades towards white
// instead of towards clear.
uniform sampler2D diffuseIndex;
uniform sampler2D altDiffuseIndex;
uniform sampler2D proj0Index;

uniform int alphaTestLevel;
uniform float opacity;
uniform float gamma;
uniform float blendRatio;
uniform float multiplyBlend;
uniform float grayScale;
uniform float projectionFactor;

uniform float fogEnabled;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;
uniform float fogAlphaLevelModifier;

uniform vec4 eng_matDiffuse;

varying vec2 outTexture0;
varying vec4 outProjection;
varying vec4 outViewPosition;
varying vec4 outColor;

void main() {
    vec4 color = texture2D(diffuseIndex, outTexture0);
    color = mix(color, texture2D(altDiffuseIndex, outTexture0), blendRatio);
    color *= outColor;
#ifdef LIGHTING
    color.rgb *= eng_matDiffuse.rgb;
#endif
#ifdef PROJECTION
    if (outProjection.z > 0.0) {
        color.rgb *= mix(vec3(1.0), texture2D(proj0Index, outProjection.xy).rgb * 2.0, projectionFactor);
    }
#endif
#ifdef GRAYSCALE
    color.rgb = mix(color.rgb, vec3(dot(color.rgb, vec3(0.299, 0.587, 0.114))), grayScale);
#endif
    if (fogEnabled > 0.0 && fogEnd > fogStart) {
        float fog = clamp((-outViewPosition.z - fogStart) / (fogEnd - fogStart), 0.0, 1.0);
        color.rgb = mix(color.rgb, fogColor.rgb, fog);
        color.a *= 1.0 - fog * fogAlphaLevelModifier;
    }
    color.a *= opacity;
    if (multiplyBlend > 0.5) color.rgb = mix(vec3(1.0), color.rgb, color.a);
    if (alphaTestLevel > 0 && color.a < 0.004 * float(alphaTestLevel)) discard;
    if (gamma != 1.0 && gamma > 0.0) color.rgb = pow(color.rgb, vec3(gamma));
    gl_FragColor = color;
}

// The fragment stage of the client's materials: the base texture (or a flipbook cell, or the
// material's own colour), a blend texture, the projected tile light, lighting, grey-out,
// highlight, fog, opacity, alpha test and gamma.
uniform sampler2D diffuseIndex;
uniform sampler2D altDiffuseIndex;
uniform sampler2D proj0Index;

uniform int alphaTestLevel;
uniform float opacity;
uniform float gamma;
uniform float useMaterialColor;
uniform float entityFactor;
uniform float grayScale;
uniform float projectionFactor;

uniform float fogEnabled;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 fogColor;
uniform float fogAlphaLevelModifier;

uniform vec4 highlightColor;
uniform float highlightPulse;
uniform float eng_Time;

#ifdef FLIPBOOK
uniform float flipbookBlendRatio;
uniform float flipbookBlend;
#endif

uniform vec4 eng_matAmbient;
uniform vec4 eng_matDiffuse;
uniform vec4 eng_matEmissive;
uniform vec4 eng_dlDirection;
uniform vec4 eng_dlAmbient;
uniform vec4 eng_dlDiffuse;

varying vec2 outTexture0;
varying vec2 outTexture1;
varying vec4 outProjection;
varying vec3 outNormal;
varying vec4 outViewPosition;
varying vec4 outColor;

void main() {
    vec4 color = texture2D(diffuseIndex, outTexture0);
#ifdef FLIPBOOK
    if (flipbookBlend > 0.5) color = mix(texture2D(diffuseIndex, outTexture1), color, flipbookBlendRatio);
#endif
    // Effects tint their texture with the definition's colour.
    color = mix(color, color * eng_matDiffuse, useMaterialColor);
#ifdef TEXTURE_BLEND
    vec4 blend = texture2D(altDiffuseIndex, outTexture1);
    color.rgb = mix(color.rgb, blend.rgb, blend.a);
#endif

#ifdef LIGHTING
    vec3 n = normalize(outNormal);
    float facing = max(dot(n, -normalize(eng_dlDirection.xyz + vec3(0.0, 0.0, 1e-6))), 0.0);
    vec3 light = eng_matEmissive.rgb + eng_matAmbient.rgb * (vec3(1.0) + eng_dlAmbient.rgb)
               + eng_matDiffuse.rgb * eng_dlDiffuse.rgb * facing;
    color.rgb *= min(light, vec3(1.0)) * entityFactor;
#endif
#ifdef PROJECTION
    if (outProjection.z > 0.0) {
        vec3 projected = texture2D(proj0Index, outProjection.xy).rgb;
        color.rgb *= mix(vec3(1.0), projected * 2.0, projectionFactor);
    }
#endif

#ifdef GRAYSCALE
    float luma = dot(color.rgb, vec3(0.299, 0.587, 0.114));
    color.rgb = mix(color.rgb, vec3(luma), grayScale);
#endif
#ifdef HIGHLIGHT
    float pulse = 0.5 + 0.5 * sin(eng_Time * highlightPulse);
    color.rgb = mix(color.rgb, highlightColor.rgb, highlightColor.a * pulse);
#endif

    if (fogEnabled > 0.0 && fogEnd > fogStart) {
        float fog = clamp((-outViewPosition.z - fogStart) / (fogEnd - fogStart), 0.0, 1.0);
        color.rgb = mix(color.rgb, fogColor.rgb, fog);
        color.a *= 1.0 - fog * fogAlphaLevelModifier;
    }

    color.a *= opacity * outColor.a;
    // Alpha test: a level of 1 drops what is almost clear.
    if (alphaTestLevel > 0 && color.a < 0.004 * float(alphaTestLevel)) discard;
    if (gamma != 1.0 && gamma > 0.0) color.rgb = pow(color.rgb, vec3(gamma));
    gl_FragColor = color;
}

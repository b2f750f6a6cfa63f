// The vertex stage of colour picking: the mesh's silhouette, skinned like the scene pass.
attribute vec4 eng_Position;
attribute vec4 eng_JointIndex;
attribute vec4 eng_JointWeight;

uniform mat4 eng_WorldViewProjectionMatrix;
#ifdef SKINNED
uniform mat4 eng_MatrixPalette[48];
#endif

void main() {
    vec4 position = vec4(eng_Position.xyz, 1.0);
#ifdef SKINNED
    mat4 skin = eng_MatrixPalette[int(eng_JointIndex.x)] * eng_JointWeight.x
              + eng_MatrixPalette[int(eng_JointIndex.y)] * eng_JointWeight.y
              + eng_MatrixPalette[int(eng_JointIndex.z)] * eng_JointWeight.z
              + eng_MatrixPalette[int(eng_JointIndex.w)] * eng_JointWeight.w;
    position = skin * position;
#endif
    gl_Position = eng_WorldViewProjectionMatrix * position;
}

// The GUI's flat rectangles: positions in the orthographic pixel projection the GUI renderer sets,
// one colour per vertex.
attribute vec4 eng_Position;
attribute vec4 eng_Color;
uniform mat4 eng_WorldViewProjectionMatrix;
varying vec4 guiColor;
void main() {
    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1.0);
    guiColor = eng_Color;
}

// The fragment stage of colour picking: the object's pick colour, unlit and uncorrected, so
// that reading the pixel back names the object.
uniform vec4 pickColor;

void main() {
    gl_FragColor = pickColor;
}

// The fragment stage of a depth-only pass: the depth is what counts.
void main() {
    gl_FragColor = vec4(1.0);
}

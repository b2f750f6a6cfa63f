// Writes "random.png", the random-vector texture of the ambient-occlusion effect: one random unit
// vector per pixel, each component mapped from [-1, 1] to a byte. The generator starts from a
// fixed seed, so every build writes the same image.
//
//     thq_randomtex <output.png> [size]
#include <eng/ImageUtils>
#include <eng/Random>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const uint64_t SEED = 0x5eed0a0;

// Uniform in [-1, 1].
float nextSigned(eng::RandomGen& random) {
    return static_cast<float>(random.nextInt() / 4294967295.0 * 2.0 - 1.0);
}

unsigned char toByte(float component) {
    const long value = std::lround((component * 0.5f + 0.5f) * 255.0f);
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.png> [size]\n", argv[0]);
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 64;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "size must be 1 to 4096\n");
        return 2;
    }
    eng::RandomGen random(SEED);
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<std::size_t>(size) * size * 3);
    for (int i = 0; i < size * size; ++i) {
        // Rejection inside the unit ball keeps the directions uniform.
        float x, y, z, length;
        do {
            x = nextSigned(random);
            y = nextSigned(random);
            z = nextSigned(random);
            length = std::sqrt(x * x + y * y + z * z);
        } while (length > 1.0f || length < 1e-3f);
        pixels.push_back(toByte(x / length));
        pixels.push_back(toByte(y / length));
        pixels.push_back(toByte(z / length));
    }
    if (!eng::ImageUtils::writePNG(argv[1], size, size, pixels.data())) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

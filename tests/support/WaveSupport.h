// Reading what an audio test played: the WAV files that OpenAL Soft's wave writer leaves (16-bit
// PCM or 32-bit float, plain or extensible header), as float samples per channel, with the measures
// the heard tests ask of them.
#ifndef THQ_TEST_SUPPORT_WAVESUPPORT_H
#define THQ_TEST_SUPPORT_WAVESUPPORT_H

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct WaveFile {
    int sampleRate = 0;
    // channels[c][i]: sample i of channel c, in [-1, 1].
    std::vector<std::vector<float> > channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0.0; }
    // Root mean square of one channel over the frames [first, last).
    double rms(std::size_t channel, std::size_t first, std::size_t last) const;
    // Seconds of the file in whose 10 ms windows some channel's RMS is above `threshold`.
    double secondsAbove(double threshold) const;
    // The longest run, in seconds, of 10 ms windows in which every channel stays at or below
    // `threshold`, counted between the first and the last window above it.
    double longestGapInside(double threshold) const;
    // Where the first 10 ms window above `threshold` in some channel begins, in seconds; -1 when
    // there is none.
    double firstAbove(double threshold) const;
    // A frequency estimate from the median distance between rising zero crossings of one channel
    // in the windows above `threshold`; 0 when there are none.
    double frequency(std::size_t channel, double threshold) const;
};

// Parses a WAV file; false (with `error` set) when it cannot be read or has an unknown format.
// The wave writer fills in the header's sizes only when it closes, so they are not trusted: the
// data run to the end of the file.
bool readWave(const std::string& path, WaveFile& wave, std::string& error);

} // namespace testsupport

#endif

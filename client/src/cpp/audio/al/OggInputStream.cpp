#include "audio/al/OggInputStream.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstring>

namespace GameClient {
namespace OpenAL {

namespace {

eng::Logger oggInputStreamLogger("com.corvane.client.audio.al.OggInputStream", __FILE__);

// The input is read in chunks of this size.
const int CHUNK_BYTES = 4096;

enum DecodeState { NEED_PAGE = 0, NEED_PACKET = 1, HAVE_PCM = 2 };

#define OGG_FAIL(message) throw eng::ReadException(__FILE__, __LINE__, message)

// floor(sample * 32767 + 0.5) kept within 16 bits. Written without branches and without the
// library's floor, which is a call per sample on the plain x86-64 target: this is the decoder's
// innermost loop. A value that is not a number (possible only from damaged input) becomes -32768.
inline int16_t toSample(float sample) {
    double v = double(sample) * 32767.0 + 0.5;
    v = v > -32768.0 ? v : -32768.0;
    v = v < 32767.0 ? v : 32767.0;
    const int t = static_cast<int>(v); // towards zero; one less below zero where v has a fraction
    return static_cast<int16_t>(t - (t > v));
}

} // namespace

// The library records, with flags that say which of them hold resources, so that a failure at any
// point of the opening releases exactly what was made.
struct OggInputStream::State {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool streamReady = false;
    bool infoReady = false;
    bool dspReady = false;
    bool blockReady = false;
    // Whether the page last submitted closed the logical stream; kept apart from the page, whose
    // bytes live in the sync buffer and move when it grows.
    bool pageEos = false;
    int decode = NEED_PAGE;

    State() {
        std::memset(&page, 0, sizeof page);
        std::memset(&packet, 0, sizeof packet);
        ogg_sync_init(&sync);
    }
    ~State() {
        if (blockReady) vorbis_block_clear(&block);
        if (dspReady) vorbis_dsp_clear(&dsp);
        clearHeaders();
        ogg_sync_clear(&sync);
    }
    // Starts the stream state and the header records afresh for the page's logical stream.
    void startStream(const ogg_page& first) {
        clearHeaders();
        ogg_stream_init(&stream, ogg_page_serialno(&first));
        streamReady = true;
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        infoReady = true;
    }
    void clearHeaders() {
        if (streamReady) ogg_stream_clear(&stream);
        if (infoReady) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        streamReady = infoReady = false;
    }
};

OggInputStream::OggInputStream(const eng::Handle<eng::ResourceSource>& source)
    : m_state(new State), m_channels(0), m_sampleRate(0), m_end(false) {
    m_input = source->openStream();
    State& s = *m_state;
    int headers = 0;
    while (!m_end) {
        if (headers == 3) {
            if (s.info.channels > 2)
                OGG_FAIL(eng::formatString("unsupported channel count %d", s.info.channels));
            // A set-up header that the decoder accepted yet cannot run is damaged data too.
            if (vorbis_synthesis_init(&s.dsp, &s.info) != 0) OGG_FAIL("no vorbis data");
            s.dspReady = true;
            vorbis_block_init(&s.dsp, &s.block);
            s.blockReady = true;
            m_channels = s.info.channels;
            m_sampleRate = static_cast<int>(s.info.rate);
            return;
        }
        const int result = ogg_sync_pageout(&s.sync, &s.page);
        if (result == 0) {
            fetchData();
            continue;
        }
        if (result < 0) OGG_FAIL("Input does not appear to be an Ogg bitstream.");
        if (headers == 0) s.startStream(s.page);
        if (ogg_stream_pagein(&s.stream, &s.page) == -1) OGG_FAIL("pagein error");
        s.pageEos = ogg_page_eos(&s.page) != 0;
        while (headers < 3) {
            const int packet = ogg_stream_packetout(&s.stream, &s.packet);
            if (packet == 0) {
                if (headers == 0) OGG_FAIL("corrupt packet");
                break;
            }
            if (packet != 1) OGG_FAIL("corrupt packet");
            if (vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0) OGG_FAIL("no vorbis data");
            ++headers;
        }
    }
    OGG_FAIL("unexpected EOF");
}

OggInputStream::~OggInputStream() = default;

int OggInputStream::fetchData() {
    char* buffer = ogg_sync_buffer(&m_state->sync, CHUNK_BYTES);
    if (!buffer) OGG_FAIL("bad_alloc");
    int32_t count = m_input->read(buffer, CHUNK_BYTES);
    // File streams end with 0, string streams with -1: both are the end.
    if (count <= 0) {
        count = 0;
        m_end = true;
    }
    ogg_sync_wrote(&m_state->sync, count);
    return count;
}

bool OggInputStream::decodeMore() {
    State& s = *m_state;
    while (!m_end) {
        if (s.decode == NEED_PAGE) {
            const int result = ogg_sync_pageout(&s.sync, &s.page);
            if (result == 0) {
                fetchData();
            } else if (result > 0) {
                // A page of another logical stream is refused by the stream state and passed over.
                ogg_stream_pagein(&s.stream, &s.page);
                s.pageEos = ogg_page_eos(&s.page) != 0;
                s.decode = NEED_PACKET;
            }
            // A negative result is a gap that libogg has skipped.
        } else if (s.decode == NEED_PACKET) {
            if (ogg_stream_packetout(&s.stream, &s.packet) == 1) {
                // A packet that fails synthesis adds no frames.
                if (vorbis_synthesis(&s.block, &s.packet) == 0) vorbis_synthesis_blockin(&s.dsp, &s.block);
                s.decode = HAVE_PCM;
            } else {
                if (s.pageEos) m_end = true;
                s.decode = NEED_PAGE;
            }
        } else {
            float** pcm = nullptr;
            if (vorbis_synthesis_pcmout(&s.dsp, &pcm) > 0) return true;
            s.decode = NEED_PACKET;
        }
    }
    return false;
}

int OggInputStream::read(int budget, unsigned char* destination) {
    if (m_end) return -1;
    const int frameBytes = 2 * m_channels;
    const int frames = budget / frameBytes;
    // A budget under one frame is full: there is no room for the next sample of every channel.
    if (frames <= 0) return 0;
    State& s = *m_state;
    int16_t* out = reinterpret_cast<int16_t*>(destination);
    int written = 0;
    while (written < frames && decodeMore()) {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&s.dsp, &pcm);
        const int n = available < frames - written ? available : frames - written;
        const int channels = m_channels;
        for (int c = 0; c < channels; ++c) {
            const float* in = pcm[c];
            int16_t* to = out + c;
            for (int i = 0; i < n; ++i, to += channels) *to = toSample(in[i]);
        }
        out += n * channels;
        written += n;
        vorbis_synthesis_read(&s.dsp, n);
    }
    if (written == 0 && m_end) return -1;
    return written * frameBytes;
}

int OggInputStream::skip(int samples) {
    if (m_end) return -1;
    State& s = *m_state;
    const int frames = samples / m_channels;
    int skipped = 0;
    while (skipped < frames && decodeMore()) {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&s.dsp, &pcm);
        const int n = available < frames - skipped ? available : frames - skipped;
        vorbis_synthesis_read(&s.dsp, n);
        skipped += n;
    }
    if (skipped == 0 && m_end) return -1;
    return skipped * m_channels;
}

} // namespace OpenAL
} // namespace GameClient

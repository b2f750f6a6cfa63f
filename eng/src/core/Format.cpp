#include <eng/Format>

#include <glm/vec3.hpp>

#include <cstring>
#include <memory>
#include <streambuf>
#include <vector>

namespace glm {

std::ostream& operator<<(std::ostream& os, const vec3& v) {
    // One piece, so that a width given by the caller pads the whole vector.
    return os << eng::formatString("%.2f %.2f %.2f", v.x, v.y, v.z);
}

} // namespace glm

namespace eng {

namespace detail {

namespace {

// A stream buffer that writes into a string whose storage it keeps between
// uses, so a pooled stream formats without reallocating once it has grown.
class GrowingStringBuf : public std::streambuf {
public:
    GrowingStringBuf() { m_storage.resize(kInitialSize); reset(); }

    void reset() { setp(&m_storage[0], &m_storage[0] + m_storage.size()); }
    std::string str() const { return std::string(pbase(), pptr()); }

protected:
    int_type overflow(int_type c) override {
        const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
        m_storage.resize(m_storage.size() * 2);
        setp(&m_storage[0], &m_storage[0] + m_storage.size());
        advance(used);
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

private:
    static const std::size_t kInitialSize = 256;

    void advance(std::size_t n) {
        // pbump takes an int; texts beyond 2 GiB are not a concern, but stay correct.
        while (n > 0) {
            const int step = n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
            pbump(step);
            n -= static_cast<std::size_t>(step);
        }
    }

    std::string m_storage;
};

struct PooledStream {
    PooledStream() : stream(&buffer) {}
    GrowingStringBuf buffer;
    std::ostream stream;
};

// Streams are expensive to build (locale set-up), so each thread keeps a
// stack of them; depth grows when formatting nests.
struct StreamPool {
    StreamPool() : depth(0) { alive = true; }
    ~StreamPool() { alive = false; }
    std::vector<std::unique_ptr<PooledStream>> streams;
    std::size_t depth;
    // Trivially destructible, so it can still be read while other thread-local
    // objects are destroyed after the pool (a destructor that logs).
    static thread_local bool alive;
};
thread_local bool StreamPool::alive = false;
thread_local StreamPool t_pool;

// The standard library pads numbers, and lays out floating-point digits, in
// stack buffers as large as the width or precision: a huge one (from a "*"
// argument) would overflow the stack. Widths and numeric precisions are held
// to this; a text's truncation length is not, since it only limits a copy.
const std::streamsize kMaxFieldSize = 4096;

std::streamsize clampField(long long n) { return n > kMaxFieldSize ? kMaxFieldSize : static_cast<std::streamsize>(n); }

const std::ios_base::fmtflags kResetFlags = std::ios_base::adjustfield | std::ios_base::basefield |
                                            std::ios_base::floatfield | std::ios_base::uppercase |
                                            std::ios_base::showbase | std::ios_base::showpoint |
                                            std::ios_base::showpos | std::ios_base::boolalpha;

} // namespace

ScratchStream::ScratchStream() {
    PooledStream* s;
    StreamPool& pool = t_pool; // constructs this thread's pool on first use
    if (StreamPool::alive) {
        if (pool.depth == pool.streams.size()) pool.streams.emplace_back(new PooledStream);
        s = pool.streams[pool.depth++].get();
        s->buffer.reset();
        s->stream.clear();
        s->stream.flags(std::ios_base::dec | std::ios_base::skipws);
        s->stream.width(0);
        s->stream.precision(6);
        s->stream.fill(' ');
    } else {
        s = new PooledStream;
    }
    m_stream = s;
}

ScratchStream::~ScratchStream() {
    if (StreamPool::alive && t_pool.depth > 0 &&
        t_pool.streams[t_pool.depth - 1].get() == static_cast<PooledStream*>(m_stream))
        --t_pool.depth;
    else
        delete static_cast<PooledStream*>(m_stream);
}

std::ostream& ScratchStream::stream() { return static_cast<PooledStream*>(m_stream)->stream; }

std::string ScratchStream::str() const { return static_cast<PooledStream*>(m_stream)->buffer.str(); }

void writeCString(std::ostream& os, char conv, const char* s, std::streamsize limit) {
    if (conv == 'p') {
        os << static_cast<const void*>(s);
    } else if (!s) {
        // Streaming a null C string would put the stream in a failed state.
        os << "(null)";
    } else if (limit >= 0) {
        os.write(s, static_cast<std::streamsize>(strnlen(s, static_cast<std::size_t>(limit))));
    } else {
        os << s;
    }
}

void writeObject(std::ostream& os, char conv, const EngObject* object, const void* address) {
    if (conv == 'c')
        os << static_cast<char>(object ? 1 : 0);
    else if (conv == 'p')
        os << address;
    else
        printObject(os, object);
}

} // namespace detail

MessageFormatter::MessageFormatter(std::ostream& os, const char* format)
    : m_os(os),
      m_pos(format ? format : ""),
      m_extra(0),
      m_pendingWidth(0),
      m_pendingPrecision(0),
      m_specStart(nullptr),
      m_conversion(0),
      m_digits(0),
      m_savedWidth(os.width()),
      m_savedPrecision(os.precision()),
      m_savedFlags(os.flags()),
      m_savedFill(os.fill()) {}

MessageFormatter::~MessageFormatter() {
    m_os.width(m_savedWidth);
    m_os.precision(m_savedPrecision);
    m_os.flags(m_savedFlags);
    m_os.fill(m_savedFill);
}

void MessageFormatter::writeLiteral() {
    const char* start = m_pos;
    const char* p = m_pos;
    for (;;) {
        if (*p == '\0') break;
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] != '%') break;
        // "%%": write the text before it and the first "%", skip the second.
        m_os.write(start, p + 1 - start);
        p += 2;
        start = p;
    }
    if (p > start) m_os.write(start, p - start);
    m_pos = p;
}

const char* MessageFormatter::applySpec(const char* pos) {
    if (*pos != '%') return pos;
    const bool rereading = (m_extra & SPEC_REREAD) != 0;
    ++pos;

    std::ios_base& s = m_os;
    s.width(0);
    s.precision(6);
    m_os.fill(' ');
    s.unsetf(detail::kResetFlags);
    m_extra = 0;
    m_conversion = 0;
    m_digits = 0;

    // Flags.
    for (;; ++pos) {
        const char c = *pos;
        if (c == ' ') {
            if (!(s.flags() & std::ios_base::showpos)) m_extra |= SPACE_PAD;
        } else if (c == '#') {
            s.setf(std::ios_base::showpoint | std::ios_base::showbase);
        } else if (c == '+') {
            s.setf(std::ios_base::showpos);
            m_extra &= ~SPACE_PAD;
        } else if (c == '-') {
            s.setf(std::ios_base::left, std::ios_base::adjustfield);
            m_os.fill(' ');
        } else if (c == '0') {
            if ((s.flags() & std::ios_base::adjustfield) != std::ios_base::left) {
                m_os.fill('0');
                s.setf(std::ios_base::internal, std::ios_base::adjustfield);
            }
        } else {
            break;
        }
    }

    // Width.
    bool widthGiven = false;
    std::streamsize width = 0;
    if (*pos == '*') {
        ++pos;
        widthGiven = true;
        if (rereading) {
            long long w = m_pendingWidth;
            if (w < 0) {
                s.setf(std::ios_base::left, std::ios_base::adjustfield);
                m_os.fill(' ');
                w = -w;
            }
            width = detail::clampField(w);
        } else {
            m_extra |= VARIABLE_WIDTH;
        }
    } else {
        while (*pos >= '0' && *pos <= '9') {
            widthGiven = true;
            if (width <= detail::kMaxFieldSize) width = width * 10 + (*pos - '0');
            ++pos;
        }
    }

    // Precision.
    bool precisionSet = false;
    std::streamsize precision = 6;
    if (*pos == '.') {
        ++pos;
        precisionSet = true;
        precision = 0;
        if (*pos == '*') {
            ++pos;
            if (rereading) {
                // As in printf, a negative precision counts as none at all.
                if (m_pendingPrecision < 0) {
                    precisionSet = false;
                    precision = 6;
                } else {
                    precision = m_pendingPrecision;
                }
            } else {
                m_extra |= VARIABLE_PRECISION;
            }
        } else {
            if (*pos == '-') ++pos; // a negative literal precision reads as 0
            bool negative = pos[-1] == '-';
            while (*pos >= '0' && *pos <= '9') {
                if (!negative && precision < 1000000) precision = precision * 10 + (*pos - '0');
                ++pos;
            }
        }
    }

    // Length modifiers carry no meaning for typed arguments.
    while (*pos == 'l' || *pos == 'h' || *pos == 'L' || *pos == 'j' || *pos == 'z' || *pos == 't') ++pos;

    const char conv = *pos;
    switch (conv) {
    case 'd':
    case 'i':
    case 'u': s.setf(std::ios_base::dec, std::ios_base::basefield); break;
    case 'o': s.setf(std::ios_base::oct, std::ios_base::basefield); break;
    case 'x':
    case 'p': s.setf(std::ios_base::hex, std::ios_base::basefield); break;
    case 'X': s.setf(std::ios_base::hex | std::ios_base::uppercase, std::ios_base::basefield | std::ios_base::uppercase); break;
    case 'e': s.setf(std::ios_base::scientific, std::ios_base::floatfield); break;
    case 'E': s.setf(std::ios_base::scientific | std::ios_base::uppercase, std::ios_base::floatfield | std::ios_base::uppercase); break;
    case 'f': s.setf(std::ios_base::fixed, std::ios_base::floatfield); break;
    case 'F': s.setf(std::ios_base::fixed | std::ios_base::uppercase, std::ios_base::floatfield | std::ios_base::uppercase); break;
    case 'G': s.setf(std::ios_base::uppercase); break;
    case 's':
        s.setf(std::ios_base::boolalpha);
        if (precisionSet) m_extra |= TRUNCATE;
        break;
    default: break; // "g", "c" and unknown letters: the stream's defaults
    }
    if (conv != '\0') {
        m_conversion = conv;
        ++pos;
    }
    width = detail::clampField(width);

    // A "%s" keeps its whole precision as the truncation length; everything
    // else hands it to the stream's number formatting.
    s.precision(conv == 's' ? precision : detail::clampField(precision));
    const bool integerConversion = detail::isIntegerConversion(conv) || conv == 'p';
    if (integerConversion && precisionSet) {
        // The precision of an integer is its minimum number of digits, not
        // counting a sign or a "0x" (integer arguments get exactly that in
        // finishScratch; other arguments see zero fill up to the precision).
        m_digits = static_cast<int>(detail::clampField(precision));
        m_extra |= DIGIT_PRECISION;
        if (!widthGiven) {
            m_extra |= DIGITS_ONLY;
            width = detail::clampField(precision);
            m_os.fill('0');
            s.setf(std::ios_base::internal, std::ios_base::adjustfield);
        }
    }
    s.width(width);
    return pos;
}

bool MessageFormatter::beginArgument(int starValue) {
    if (m_extra & SPEC_READY) {
        m_extra &= ~SPEC_READY;
        return true;
    }
    if (!(m_extra & (VARIABLE_WIDTH | VARIABLE_PRECISION))) {
        writeLiteral();
        m_specStart = m_pos;
        m_pos = applySpec(m_pos);
        if (!(m_extra & (VARIABLE_WIDTH | VARIABLE_PRECISION))) return true;
        m_pendingWidth = 0;
        m_pendingPrecision = 0;
    }
    if (m_extra & VARIABLE_WIDTH) {
        m_pendingWidth = starValue;
        m_extra &= ~VARIABLE_WIDTH;
    } else {
        m_pendingPrecision = starValue;
        m_extra &= ~VARIABLE_PRECISION;
    }
    if (!(m_extra & (VARIABLE_WIDTH | VARIABLE_PRECISION))) {
        // Every "*" has its value: read the conversion again with them, and
        // keep it for the next argument.
        m_extra |= SPEC_REREAD;
        applySpec(m_specStart);
        m_extra |= SPEC_READY;
    }
    return false;
}

unsigned MessageFormatter::decorationFor(detail::ArgKind kind) const {
    if ((m_extra & DIGIT_PRECISION) && kind == detail::ARG_INTEGER)
        return DECORATE_DIGITS | DECORATE_PAD_WHOLE | ((m_extra & SPACE_PAD) ? DECORATE_BLANK_SIGN : 0);
    if (m_extra & TRUNCATE) return DECORATE_PAD_WHOLE;
    if (kind == detail::ARG_COMPOSITE && m_os.width() != 0) return DECORATE_PAD_WHOLE;
    // The blank flag is about a number's sign: texts are left as they are.
    if ((m_extra & SPACE_PAD) && (kind == detail::ARG_INTEGER || kind == detail::ARG_NUMBER))
        return DECORATE_SCRATCH_WIDTH | DECORATE_BLANK_SIGN;
    return 0;
}

std::streamsize MessageFormatter::prepareScratch(std::ostream& scratch, unsigned decoration) const {
    scratch.flags(m_os.flags());
    scratch.precision(m_os.precision());
    scratch.fill(m_os.fill());
    if (m_extra & TRUNCATE) scratch.precision(detail::clampField(m_os.precision()));
    if (decoration & DECORATE_BLANK_SIGN) scratch.setf(std::ios_base::showpos);
    if (decoration & DECORATE_DIGITS) {
        scratch.width(0);
    } else if (decoration & DECORATE_SCRATCH_WIDTH) {
        scratch.width(m_os.width());
    } else {
        scratch.width(0);
    }
    return (m_extra & TRUNCATE) ? m_os.precision() : -1;
}

void MessageFormatter::finishScratch(std::string text, unsigned decoration) {
    if (decoration & DECORATE_BLANK_SIGN) {
        // Only a sign counts: the first non-blank character, never an
        // exponent's "+" or one inside a text.
        const std::size_t p = text.find_first_not_of(' ');
        if (p != std::string::npos && text[p] == '+') text[p] = ' ';
    }
    if ((m_extra & TRUNCATE) && text.size() > static_cast<std::size_t>(m_os.precision()))
        text.resize(static_cast<std::size_t>(m_os.precision()));
    if (decoration & DECORATE_DIGITS) {
        // Zeros go between the sign (and "0x") and the digits.
        std::size_t start = 0;
        if (start < text.size() && (text[start] == '+' || text[start] == '-' || text[start] == ' ')) ++start;
        if (text.size() >= start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X'))
            start += 2;
        const std::size_t digits = text.size() - start;
        if (digits < static_cast<std::size_t>(m_digits))
            text.insert(start, static_cast<std::size_t>(m_digits) - digits, '0');
        if (m_extra & DIGITS_ONLY) m_os.width(0);
        // The width pads with blanks, as printf does.
        if ((m_os.flags() & std::ios_base::adjustfield) != std::ios_base::left) {
            m_os.fill(' ');
            m_os.setf(std::ios_base::right, std::ios_base::adjustfield);
        }
        m_os << text;
    } else if (decoration & DECORATE_PAD_WHOLE) {
        m_os << text;
    } else {
        m_os.width(0);
        m_os << text;
    }
}

} // namespace eng

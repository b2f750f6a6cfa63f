// A corrected Ice::InputStream::readAndCheckSeqSize for Ice 3.7.8, the version Debian 12 ships.
//
// Before a sequence is read, Ice checks that the bytes left can hold it: the announced count times
// the smallest wire size of an element, added to what enclosing sequences still need (so a
// sequence of sequences cannot announce more than the whole stream holds). 3.7.8 does that sum in
// 32-bit int, so a crafted count wraps it negative, passes the check, and the reader then
// allocates gigabytes for a sequence that is not there. Fixed upstream in 3.7.12.
//
// This is the same member function with the same logic in 64-bit arithmetic, refusing with the
// exception the stream documents. Its object file goes onto the link line of every executable that
// links Ice (slice/CMakeLists.txt), so the definition here wins over libIce's own: the library
// reaches the function through its procedure linkage table, which then also leads its own calls
// (class-slice indirection tables, string and byte sequences read inside libIce) here.
//
// Remove this file, and its object library, once the installed Ice is 3.7.12 or later; until then
// it compiles to nothing there, leaving the library's own definition in place.
#include <Ice/InputStream.h>
#include <Ice/LocalException.h>

#include <climits>

#if ICE_INT_VERSION < 30712

Ice::Int Ice::InputStream::readAndCheckSeqSize(int minSize) {
    const Int count = readSize(); // a negative size throws UnmarshalOutOfBoundsException
    if (count == 0) return count;

    // _startSeq marks where the outermost sequence still being read began and _minSeqSize how
    // many bytes from there it and the sequences inside it need at least. Once the position has
    // moved past that, this sequence is not nested in it and starts a new estimate.
    const Long position = static_cast<Long>(i - b.begin());
    const Long needed = static_cast<Long>(count) * minSize;
    Long start;
    Long minimum;
    if (_startSeq == -1 || position > static_cast<Long>(_startSeq) + _minSeqSize) {
        start = position;
        minimum = needed;
    } else {
        start = _startSeq;
        minimum = static_cast<Long>(_minSeqSize) + needed;
    }

    // The second test keeps both members within int even for a stream above 2 GB, which Ice's
    // 32-bit sizes cannot describe anyway.
    if (start + minimum > static_cast<Long>(b.size()) || start + minimum > INT_MAX)
        throw UnmarshalOutOfBoundsException(__FILE__, __LINE__);

    _startSeq = static_cast<int>(start);
    _minSeqSize = static_cast<int>(minimum);
    return count;
}

#endif

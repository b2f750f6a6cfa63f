// Hexadecimal digit pairs as bytes: the checksums of the asset cache's itinerary.
#ifndef GAMECLIENT_UTIL_HEXSTRING_H
#define GAMECLIENT_UTIL_HEXSTRING_H

#include <string>
#include <vector>

namespace GameClient {

// One byte per pair of characters, the first the high nibble: "0aFF" gives 10, 255. Digits and
// the letters a to f in either case count as their value, any other character as 0 ("zz" gives
// one byte 0). A last character without a partner is dropped.
std::vector<unsigned char> hexToBytes(const std::string& text);

} // namespace GameClient

#endif

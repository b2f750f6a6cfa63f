// Base64 text of bytes: the standard alphabet with '=' fill (RFC 4648), in lines of 76
// characters joined by "\r\n" (RFC 2045). No line break follows the last line; no bytes give "".
#ifndef LEVELSERVER_UTIL_BASE64_H
#define LEVELSERVER_UTIL_BASE64_H

#include <cstddef>
#include <string>
#include <vector>

namespace LevelServer {

std::string encodeBase64(const unsigned char* bytes, std::size_t count);
std::string encodeBase64(const std::vector<unsigned char>& bytes);
std::string encodeBase64(const std::string& bytes);

} // namespace LevelServer

#endif

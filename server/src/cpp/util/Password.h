// The password record of an account: the parameters and result of a PBKDF2 key
// derivation. Nothing in this program derives or checks a password; accounts
// store the empty record, so no secret ever reaches a record file.
#ifndef SERVER_UTIL_PASSWORD_H
#define SERVER_UTIL_PASSWORD_H

#include <cstdint>
#include <string>
#include <vector>

namespace LevelServer {

struct PasswordHash {
    std::string algorithm;
    int32_t iterations = 0;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> key; // the derived key
};

} // namespace LevelServer

#endif

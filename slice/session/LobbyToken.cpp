/*
 * Draws lobby tokens from OpenSSL's random generator and reduces a token to its SHA-256 digest,
 * turning a failure of either step into an eng::Exception so that no caller receives partly filled
 * bytes.
 */
#include <GameContract/LobbyToken.h>

#include <GameContract/Lobby.h>
#include <eng/Exception>
#include <eng/Format>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace GameContract {

std::size_t lobbyTokenSize() {
    return static_cast<std::size_t>(LobbyTokenSize);
}

Ice::ByteSeq makeLobbyToken() {
    Ice::ByteSeq token(lobbyTokenSize());
    // RAND_bytes reports failure as 0 or -1, so only 1 counts as success.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(token.data()), static_cast<int>(token.size())) != 1) {
        // ERR_error_string with no buffer writes to a static one shared by all threads.
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof(reason));
        throw eng::Exception(__FILE__, __LINE__, eng::formatString("no random bytes for a lobby token: %s", reason));
    }
    return token;
}

LobbyTokenDigest lobbyTokenDigest(const Ice::ByteSeq& token) {
    LobbyTokenDigest digest;
    unsigned int length = 0;
    // The reported length must fill the array exactly, or trailing bytes would stay unset.
    if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw eng::Exception(__FILE__, __LINE__, "lobby token digest failed");
    }
    return digest;
}

} // namespace GameContract

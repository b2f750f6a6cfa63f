// Lobby entry tokens: the opaque key that admits one player's lobby
// connection. The level manager issues one with each seat it hands out; the
// session server and the client pass it on unchanged, and one
// LobbyFactory::create consumes it.
//
// Tokens are secrets: they are never logged. The table keeps only a digest of
// each token, so a lookup's timing says nothing about the bytes of the tokens
// it holds.
#ifndef GAMECONTRACT_LOBBYTOKEN_H
#define GAMECONTRACT_LOBBYTOKEN_H

#include <Ice/BuiltinSequences.h>

#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

namespace GameContract {

// GameContract::LobbyTokenSize, the length of every token the servers issue.
std::size_t lobbyTokenSize();

// lobbyTokenSize() bytes from the system's cryptographic generator.
// Throws eng::Exception when the generator fails; a token is never made from
// anything weaker.
Ice::ByteSeq makeLobbyToken();

using LobbyTokenDigest = std::array<unsigned char, 32>;

// SHA-256 of the token.
LobbyTokenDigest lobbyTokenDigest(const Ice::ByteSeq& token);

// Seats handed out with their tokens; each token admits one consume().
// Safe to use from several threads.
template <class Seat>
class LobbyTokenTable {
public:
    // A fresh token for `seat`.
    Ice::ByteSeq issue(const Seat& seat) {
        for (;;) {
            Ice::ByteSeq token = makeLobbyToken();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_seats.emplace(lobbyTokenDigest(token), seat).second) return token;
        }
    }

    // The seat of a token that was issued and not yet consumed, and forgets
    // the token; nothing for any other byte sequence.
    std::optional<Seat> consume(const Ice::ByteSeq& token) {
        if (token.size() != lobbyTokenSize()) return std::nullopt;
        LobbyTokenDigest digest = lobbyTokenDigest(token);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_seats.find(digest);
        if (it == m_seats.end()) return std::nullopt;
        std::optional<Seat> seat(std::move(it->second));
        m_seats.erase(it);
        return seat;
    }

    // Withdraws the tokens of every seat for which `pred(seat)` holds (a lobby
    // that closed, a seat given up); returns how many.
    template <class Pred>
    std::size_t revokeIf(Pred pred) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t removed = 0;
        for (auto it = m_seats.begin(); it != m_seats.end();) {
            if (pred(static_cast<const Seat&>(it->second))) {
                it = m_seats.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seats.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<LobbyTokenDigest, Seat> m_seats;
};

} // namespace GameContract

#endif

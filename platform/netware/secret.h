// Passwords never leave the workstation and are never kept. The server
// keeps a verifier: the public half of a signing key derived from the
// password with a memory-hard hash and a salt. At login it hands out the
// salt and a fresh nonce; the client derives the key and signs the nonce
// with the server, user and station, and the server checks the signature.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/netware/bindery.h"

namespace qb::netware {

// A password held for a moment: wiped when it goes.
class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    void push_back(char c) { text_.push_back(c); }
    void pop_back() {
        if (text_.empty()) return;
        text_.back() = '\0';
        text_.pop_back();
    }

  private:
    std::string text_;
};

// What the server hands out to start a login.
struct Challenge {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 32> nonce{};
};

using Proof = std::array<std::uint8_t, 64>;

// False when the crypto library cannot start.
bool crypto_ready();

// A fresh verifier for a password (new salt).
bool make_verifier(const Secret& password, Verifier* out);

// A challenge for a user: the verifier's salt and cost, a fresh nonce. A
// user without a verifier gets a salt of its own, so the answer is always
// computed and always fails.
Challenge make_challenge(const Object* user, std::string_view server);

// Client side: the proof of the password for a challenge. context binds it
// to the server, the user and the connection.
bool prove(const Secret& password, const Challenge& c, std::string_view context, Proof* out);

// Server side.
bool check_proof(const Verifier& v, const Challenge& c, std::string_view context, const Proof& p);

// Random bytes as upper-case hex (connection tokens).
std::string random_hex(std::size_t bytes);

}  // namespace qb::netware

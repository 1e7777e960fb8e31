/*
 * Lets a user prove a password without sending it or having the server store it. The password, a
 * salt and cost settings yield a key pair; the bindery keeps only the public half with the salt
 * and costs. To log in, make_challenge hands out those settings with a fresh nonce, prove derives
 * the pair again and signs, and check_proof verifies the signature.
 */
#include "platform/netware/secret.h"
#include "platform/dos/names.h"

#include <sodium.h>

#include <cctype>
#include <vector>

namespace qb::netware {
namespace {

constexpr std::uint64_t kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::uint64_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
// Accepted cost range: a damaged bindery must not make us hash for hours.
constexpr std::uint64_t kMaxOps = 16;
// 1 GiB.
constexpr std::uint64_t kMaxMem = 1ull << 30;

// The same password, salt and costs always give the same pair, which is what lets prove match a
// stored verifier. Costs out of range are refused before any hashing, and the seed is wiped
// because the secret key follows from it.
bool derive(const Secret& password, std::uint64_t ops, std::uint64_t mem,
            const std::array<std::uint8_t, 16>& salt, unsigned char* pk, unsigned char* sk) {
    static_assert(sizeof(Verifier::salt) == crypto_pwhash_SALTBYTES);
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > kMaxOps || mem < crypto_pwhash_MEMLIMIT_MIN ||
        mem > kMaxMem)
        return false;
    unsigned char seed[crypto_sign_SEEDBYTES];
    const auto& pw = password.text();
    bool ok = crypto_pwhash(seed, sizeof seed, pw.data(), pw.size(), salt.data(), ops,
                            static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) == 0 &&
              crypto_sign_seed_keypair(pk, sk, seed) == 0;
    sodium_memzero(seed, sizeof seed);
    return ok;
}

// Signer and checker must build identical bytes, so both use this: the nonce first, then the
// context.
std::vector<unsigned char> signed_text(const Challenge& c, std::string_view context) {
    std::vector<unsigned char> m(c.nonce.begin(), c.nonce.end());
    m.insert(m.end(), context.begin(), context.end());
    return m;
}

}  // namespace

Secret::~Secret() {
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
}

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {
    other.text_.clear();
}

Secret& Secret::operator=(Secret&& other) noexcept {
    // Without this test, assigning a secret to itself would wipe its own text.
    if (this != &other) {
        if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
        text_ = std::move(other.text_);
        other.text_.clear();
    }
    return *this;
}

// sodium_init gives 1 when it has already run, so only a negative value is failure. The static
// makes the attempt once.
bool crypto_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Costs are stored in the verifier, so changing kOps or kMem later leaves existing passwords
// usable. The secret key is wiped here, and out is written only on success.
bool make_verifier(const Secret& password, Verifier* out) {
    if (!crypto_ready()) return false;
    Verifier v;
    v.opslimit = kOps;
    v.memlimit = kMem;
    randombytes_buf(v.salt.data(), v.salt.size());
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    const bool ok = derive(password, v.opslimit, v.memlimit, v.salt, v.public_key.data(), sk);
    sodium_memzero(sk, sizeof sk);
    if (ok) *out = v;
    return ok;
}

Challenge make_challenge(const Object* user, std::string_view server) {
    Challenge c;
    crypto_ready();
    if (user && user->password) {
        // The user's own costs and salt must be sent, or prove would derive a different key.
        c.opslimit = user->password->opslimit;
        c.memlimit = user->password->memlimit;
        c.salt = user->password->salt;
    } else {
        // Same salt for the same unknown name, so probing shows nothing.
        c.opslimit = kOps;
        c.memlimit = kMem;
        std::string key(server);
        key += '\\';
        if (user) key += user->name;
        crypto_generichash(c.salt.data(), c.salt.size(),
                           reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
                           0);
    }
    // A new nonce each time ties a proof to one challenge.
    randombytes_buf(c.nonce.data(), c.nonce.size());
    return c;
}

bool prove(const Secret& password, const Challenge& c, std::string_view context, Proof* out) {
    if (!crypto_ready()) return false;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    bool ok = derive(password, c.opslimit, c.memlimit, c.salt, pk, sk);
    if (ok) {
        const auto m = signed_text(c, context);
        ok = crypto_sign_detached(out->data(), nullptr, m.data(), m.size(), sk) == 0;
    }
    sodium_memzero(sk, sizeof sk);
    return ok;
}

bool check_proof(const Verifier& v, const Challenge& c, std::string_view context, const Proof& p) {
    // The challenge must carry this verifier's settings; after a password change the new salt
    // makes an older challenge fail. No password hashing happens on this side.
    if (!crypto_ready() || v.salt != c.salt || v.opslimit != c.opslimit || v.memlimit != c.memlimit)
        return false;
    const auto m = signed_text(c, context);
    return crypto_sign_verify_detached(p.data(), m.data(), m.size(), v.public_key.data()) == 0;
}

std::string random_hex(std::size_t bytes) {
    crypto_ready();
    std::vector<unsigned char> b(bytes);
    randombytes_buf(b.data(), b.size());
    // sodium_bin2hex also writes a terminator, hence the extra byte that is popped again: 16 bytes
    // give 32 digits.
    std::string s(bytes * 2 + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), b.data(), b.size());
    s.pop_back();
    return dos::to_upper(s);
}

}  // namespace qb::netware

/*
 * Turns a password into a 512-byte image and back, and reads or writes that image as a file.
 * Encoding XORs a length byte and the characters with a pad and stores the pad as the second half,
 * so decoding needs nothing but the image. For that reason reading and writing wipe their copy of
 * it afterwards.
 */
#include "admin/password.h"

#include <sodium.h>

#include "admin/text_file.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"

namespace qb::admin {

Password::~Password() {
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
}

Password decode_password(const PasswordFile& b) {
    constexpr std::size_t half = kPasswordFileSize / 2;
    // One byte gives at most 255, so the last index read below is 255 in the first half and 511 in
    // the second.
    std::size_t length = b[0] ^ b[half];
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(b[1 + i] ^ b[half + 1 + i]);
    // The constructor gets a copy, so the local text still holds the characters and has to be
    // wiped by itself.
    Password p(text);
    sodium_memzero(text.data(), text.size());
    return p;
}

PasswordFile encode_password(const Password& password, const std::uint8_t* pad) {
    constexpr std::size_t half = kPasswordFileSize / 2;
    const std::string& t = password.reveal();
    std::size_t length = std::min(t.size(), kMaxPassword);
    PasswordFile b{};
    // The loop covers the whole half: for "AB" the plain bytes are 2, A, B and then zeros, so past
    // the password both halves hold the same pad byte.
    for (std::size_t i = 0; i < half; ++i) {
        std::uint8_t plain = 0;
        if (i == 0)
            plain = static_cast<std::uint8_t>(length);
        else if (i <= length)
            plain = static_cast<std::uint8_t>(t[i - 1]);
        b[i] = plain ^ pad[i];
        b[half + i] = pad[i];
    }
    return b;
}

PasswordFile encode_password_fresh(const Password& password) {
    std::uint8_t pad[kPasswordFileSize / 2];
    if (sodium_init() < 0) std::abort();  // no system generator: never write a weak pad
    randombytes_buf(pad, sizeof pad);
    PasswordFile b = encode_password(password, pad);
    sodium_memzero(pad, sizeof pad);
    return b;
}

std::optional<Password> read_password_file(std::string_view dos_path) {
    auto f = dos::open(dos_path, dos::kRead | dos::kDenyNone);
    if (!f) return std::nullopt;
    PasswordFile b;
    std::size_t have = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the image is full;
    // an error or the end of the file leaves it short and yields no password.
    while (have < b.size()) {
        auto got = f->read(b.data() + have, b.size() - have);
        if (!got || *got == 0) break;
        have += *got;
    }
    std::optional<Password> p;
    if (have == b.size()) p = decode_password(b);
    sodium_memzero(b.data(), b.size());
    return p;
}

std::optional<Password> read_stored_password(std::string_view directory) {
    return read_password_file(dos::join_path(directory, kPasswordFileName));
}

std::optional<Password> fallback_password() {
    auto file = dos::get_env(kFallbackVariable);
    if (!file || file->empty()) return std::nullopt;
    return read_password_file(*file);
}

dos::Error write_password_file(std::string_view dos_path, const Password& password) {
    PasswordFile b = encode_password_fresh(password);
    dos::Error e = write_file_whole(
        dos_path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    sodium_memzero(b.data(), b.size());
    return e;
}

}  // namespace qb::admin

// The stored password file PW.QBS: 512 bytes, the first half XOR the
// second (a pad) giving a length byte and the password of the service
// user. The password is kept out of logs and screens: nothing here prints
// it, and its memory is wiped when dropped.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::admin {

inline constexpr std::string_view kPasswordFileName = "PW.QBS";
inline constexpr std::size_t kPasswordFileSize = 512;
inline constexpr std::size_t kMaxPassword = 255;
// The installation's fallback password: a host file in the same form,
// named by this variable. Unset means the installation has none.
inline constexpr std::string_view kFallbackVariable = "QBPWFALLBACK";

class Password {
  public:
    Password() = default;
    explicit Password(std::string text) : text_(std::move(text)) {}
    Password(const Password&) = default;
    Password& operator=(const Password&) = default;
    ~Password();

    // The characters, for the login itself only.
    const std::string& reveal() const { return text_; }
    bool operator==(const Password& o) const { return text_ == o.text_; }

  private:
    std::string text_;
};

using PasswordFile = std::array<std::uint8_t, kPasswordFileSize>;

// The password of the file's 512 bytes (a length byte past the first half
// reads no further than it).
Password decode_password(const PasswordFile& bytes);
// The file for a password (at most 255 characters) and a pad of 256 bytes.
PasswordFile encode_password(const Password& password, const std::uint8_t* pad);
// A fresh random pad from the system's generator.
PasswordFile encode_password_fresh(const Password& password);

// The password in a file of this form; nothing when it is missing or short.
std::optional<Password> read_password_file(std::string_view dos_path);
// PW.QBS of a directory.
std::optional<Password> read_stored_password(std::string_view directory);
// The installation's fallback password, if it has one.
std::optional<Password> fallback_password();

// Writes the file with a fresh pad, put in place whole.
dos::Error write_password_file(std::string_view dos_path, const Password& password);

}  // namespace qb::admin

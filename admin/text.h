// The small text and name operations the administration programs share:
// joining, directory and file-name parts, the server part of a canonical
// path, trimming, upper case, zero-terminated bytes, hex text, and the file
// copy that keeps date and time. Name rules come from platform/dos.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qb::admin {

inline constexpr std::size_t kMaxText = 255;

// The directory and a "\" unless it ends in one, then the name trimmed of blanks.
std::string join(std::string_view directory, std::string_view name);
// Text before the last "\" or ":"; a ":" stays, and so does a "\" right
// after one (X:\FILE gives X:\). "." when there is none.
std::string directory_part(std::string_view path);
// Text after the last "\" or ":".
std::string file_name_part(std::string_view path);
// Text before the first "\" (the server of a canonical path; all of it when none).
std::string server_part(std::string_view path);

// Removes c from both ends.
std::string trim(std::string_view text, char c = ' ');
std::string upper(std::string_view text);
// Bytes up to the first zero, at most 255.
std::string from_zero_terminated(const void* bytes, std::size_t room);
// Two upper-case hex digits per byte.
std::string hex_text(const void* bytes, std::size_t count);
// A length-prefixed text cut to room characters.
std::string cut(std::string_view text, std::size_t room);

// Copies every plain file matching pattern from its directory into
// directory, in 4096-byte blocks, each copy given its source's date and
// time. A failed file call is a program error; the count copied.
int copy_files(std::string_view pattern, std::string_view directory);

}  // namespace qb::admin

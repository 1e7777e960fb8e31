// The numbered string table TR.QBS (64-byte records, record n holding
// string n up to its first zero byte), placeholder substitution and the
// answer letters of yes/no questions.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::admin {

inline constexpr std::string_view kStringTableName = "TR.QBS";
inline constexpr std::size_t kStringRecord = 64;
inline constexpr int kLoadedStrings = 100;

// String numbers the units themselves use.
inline constexpr int kStringYes = 39;
inline constexpr int kStringNo = 40;

class StringTable {
  public:
    enum class Mode {
        kLoadOnce,  // loaded into memory at the first lookup, strings 1..100
        kKeptOpen,  // opened at the first lookup and kept open; record n at each lookup
    };

    StringTable() = default;
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    // Where TR.QBS is looked for, and how; takes effect at the next first
    // lookup (a table already loaded is dropped).
    void configure(std::string directory, Mode mode);

    // String n, or ">> Quillbay string #" and n when there is none. A read
    // failure in an existing file is a program error.
    std::string get(int n);
    // String n with %1..%3 filled from a list "%1=value;%2=value".
    std::string substitute(int n, std::string_view list);

    char yes_letter();
    char no_letter();
    // Records after record 0 in the file (0 when it did not open).
    std::uint64_t record_count();

    // Closes a kept-open file (an exit procedure of the programs using it).
    void close();

  private:
    void load();
    std::optional<std::string> find(int n);
    std::optional<std::string> read_record(dos::File& file, int n);

    std::string directory_;
    Mode mode_ = Mode::kLoadOnce;
    bool loaded_ = false;
    std::array<std::optional<std::string>, kLoadedStrings> slots_;
    dos::File file_;
    std::uint64_t records_ = 0;
    char yes_ = 'Y';
    char no_ = 'N';
};

// The program's string table (one per program, as the unit is).
StringTable& strings();

// The fallback text of a missing string.
std::string missing_string(int n);

// Fills the placeholders of text from a substitution list (the rules of
// Substitute); an item without "=" is the timed fatal stop "Illegal
// substitution syntax". At most 255 characters.
std::string substitute_text(std::string text, std::string_view list);

// The program's file name (after the last "\" or ":" of the path it was
// started under), at most 12 characters.
std::string program_name();

}  // namespace qb::admin

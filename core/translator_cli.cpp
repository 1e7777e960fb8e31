/*
 * Turns a raw command line into checked arguments and builds the directory and file names that
 * follow from them. The parser folds and splits the line, applies switches up to the first other
 * word, and normalises the two directories that come next. It does not call resolved_directory, so
 * matching a name to the case on disk is a separate step for the caller. A failed input gets its
 * new name from b_code_name, and rename_to_b_code then replaces whatever holds that name. The
 * functions here keep no state between calls.
 */
#include "core/translator_cli.h"

#include <cctype>
#include <cstdio>

#include "core/files.h"
#include "platform/dos/path.h"

namespace qb::core {
namespace {

constexpr std::size_t kMaxWords = 16;
constexpr std::size_t kMaxBookSubdir = 12;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < kMaxWords) {
        while (i < line.size() && is_blank(line[i])) ++i;
        // Trailing blanks end here without a word. Words are therefore never empty, which word[0]
        // below and words[i][0] in the parser rely on.
        if (i == line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        std::string word(line.substr(start, i - start));
        // Only the first character counts: "A>B" stays an ordinary word.
        if (word[0] == '>' || word[0] == '|') break;
        words.push_back(std::move(word));
    }
    return words;
}

// Applies one switch word; false for a letter the translators do not know.
bool apply_switch(const std::string& word, TranslatorArgs* args) {
    // A bare "/" becomes '\0', which matches no case and is refused. Characters after the letter
    // are ignored for E, N and Q, so /EXTRA acts as /E.
    char letter = word.size() > 1 ? word[1] : '\0';
    switch (letter) {
        case 'E':
            args->european = true;
            return true;
        case 'N':
            args->delete_inputs = false;
            return true;
        case 'Q':
            return true;
        case 'U':
            args->user_table = word.substr(2);
            return true;
        case '7': {
            char digit = word.size() > 2 ? word[2] : '\0';
            // The character is not limited to digits: /7A gives 65 - 48 = 17, and /7 alone gives
            // -48.
            args->version_digit = static_cast<int>(static_cast<unsigned char>(digit)) - '0';
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

std::optional<TranslatorArgs> parse_translator_command_line(std::string_view program_path,
                                                            std::string_view tail) {
    std::string line(program_path);
    line += ' ';
    line += tail;
    line = dos::to_upper(line);
    std::vector<std::string> words = split_words(line);

    TranslatorArgs args;
    std::size_t i = 1;  // word 0 is the program path
    for (; i < words.size() && words[i][0] == '/'; ++i) {
        if (!apply_switch(words[i], &args)) return std::nullopt;
    }
    // With no words at all, 0 - 1 wraps to a huge unsigned count, which the next test refuses as
    // well.
    std::size_t positional = words.size() - i;
    if (positional != 2 && positional != 3) return std::nullopt;
    args.first_dir = normalise_directory(words[i]);
    args.second_dir = normalise_directory(words[i + 1]);
    if (positional == 3) args.book_subdir = words[i + 2].substr(0, kMaxBookSubdir);
    return args;
}

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::string normalise_directory(std::string_view dir) {
    std::string out;
    if (dir.find(':') == std::string_view::npos) {
        out += dos::current_drive();
        out += ':';
    }
    out += dir;
    // An empty dir has become just a drive and colon by now, such as "C:", and stays that way.
    if (out.size() > 2 && dos::is_separator(out.back())) out.pop_back();
    return out;
}

std::string resolved_directory(std::string_view dir) {
    auto full = dos::full_path(dir);
    // Only C: names are host paths: not another drive, nor a server named C...
    if (!full || full->size() < 2 || (*full)[1] != ':' || dos::fold_upper((*full)[0]) != 'C')
        return std::string(dir);
    auto host = dos::existing_host_path(*full);
    if (!host) return std::string(dir);
    return dos::dos_path_of_host(*host);
}

std::string program_directory() {
    auto [dir, name] = dos::split_dir_name(dos::program_path());
    return normalise_directory(dir);
}

std::string b_code_name(std::string_view file_name, std::uint8_t result_code) {
    // The cut is at the first dot, so A.B.QBI has the base A. Without a dot, find gives npos and
    // the whole name is kept.
    std::string base(file_name.substr(0, file_name.find('.')));
    char ext[8];
    std::snprintf(ext, sizeof ext, ".B%02X", result_code);
    return base + ext;
}

std::string rename_to_b_code(std::string_view dir, std::string_view name,
                             std::uint8_t result_code) {
    std::string new_name = b_code_name(name, result_code);
    std::string target = join_path(dir, new_name);
    // The target depends only on base name and code, so an earlier failure with the same pair may
    // already hold it. It has to go before the rename, and the later file wins.
    delete_file(target);
    rename_file(join_path(dir, name), target);
    return new_name;
}

}  // namespace qb::core

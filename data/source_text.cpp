/*
 * Turns the readable data sources into statements, and gives the tools common helpers for numbers,
 * escaped output, paths and error reports. read_source loads a file whole and passes it to
 * parse_source, which counts the lines and has parse_line split each into words, with read_quoted
 * decoding the quoted parts. Each Statement carries its line number, so that a tool's later checks
 * can still name the line in a SourceError. tool_main stands outermost and catches what the others
 * throw.
 */
#include "data/source_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"

namespace qb::data {
namespace {

// Gives -1 for anything but a hex digit, which read_quoted also uses for a digit missing at the
// end of the line.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted value starting after its opening quote; i ends after the closing one.
std::string read_quoted(const std::string& s, std::size_t& i, int line) {
    std::string out;
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) throw SourceError(line, "escape at end of line");
        char e = s[i++];
        if (e == 'x') {
            // Exactly two digits are taken: \x41B decodes to "A" followed by a plain "B".
            int hi = i < s.size() ? hex_digit(s[i]) : -1;
            int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
            if (hi < 0 || lo < 0) throw SourceError(line, "bad \\x escape");
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (e == '\\' || e == '"') {
            out += e;
        } else {
            throw SourceError(line, std::string("unknown escape \\") + e);
        }
    }
    if (i >= s.size()) throw SourceError(line, "unterminated quote");
    ++i;
    return out;
}

// A word ends only at a blank outside quotes, and quoted and bare parts run together: a"b c"d is
// the single word "ab cd".
Statement parse_line(const std::string& s, int line) {
    Statement st;
    st.line = line;
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        // "#" starts a comment only where a word would begin; in a#b it is an ordinary character.
        if (i >= s.size() || s[i] == '#') break;
        Word w;
        std::string text;
        bool quoted = false;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') {
            if (s[i] == '"') {
                ++i;
                text += read_quoted(s, i, line);
                quoted = true;
            } else if (s[i] == '=' && !quoted && w.key.empty() && !text.empty()) {
                // Only the first "=" after unquoted text splits the word: a=b=c has key "a" and
                // value "b=c". A leading "=", or one after a quoted part, stays in the text.
                w.key = text;
                text.clear();
                ++i;
            } else {
                text += s[i++];
            }
        }
        w.value = text;
        st.words.push_back(std::move(w));
    }
    return st;
}

}  // namespace

std::string Statement::get(const std::string& key, const std::string& fallback) const {
    for (const Word& w : words)
        if (w.key == key) return w.value;
    return fallback;
}

// Tells a key given an empty value from one left out; get returns the same for both when the
// fallback is empty.
bool Statement::has(const std::string& key) const {
    for (const Word& w : words)
        if (w.key == key) return true;
    return false;
}

std::vector<Statement> parse_source(const std::string& text) {
    std::vector<Statement> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before empty lines are dropped, so error messages give the line's true place in
        // the source.
        ++number;
        Statement st = parse_line(line, number);
        if (!st.words.empty()) out.push_back(std::move(st));
    }
    return out;
}

std::vector<Statement> read_source(const std::string& host_path) {
    // Binary mode may leave a CR at the end of a line; parse_line treats it as a blank.
    std::ifstream in(host_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + host_path);
    std::ostringstream all;
    all << in.rdbuf();
    return parse_source(all.str());
}

// The base is chosen here, so "010" is 10 and not octal, while "0x1F" is 31. std::stol stops
// quietly at the first foreign character, so used must equal the length, or "12ab" would pass as
// 12.
long parse_number_word(const std::string& text, int line, long low, long high) {
    std::size_t used = 0;
    long value = 0;
    try {
        bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        value = std::stol(text, &used, hex ? 16 : 10);
    } catch (const std::exception&) {
        throw SourceError(line, "not a number: " + text);
    }
    if (used != text.size()) throw SourceError(line, "not a number: " + text);
    if (value < low || value > high) throw SourceError(line, "out of range: " + text);
    return value;
}

std::string escape_bytes(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) {
        // Without the unsigned cast a byte such as 0xD4 could be negative and print as FFFFFFD4.
        // The backslash is escaped as well, so each one in the output starts an escape.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string to_dos_path(const std::string& host_path) {
    // A drive or server path (F:\RP, FS1\SYS:MAIL\RP) is already one.
    if (host_path.find(':') != std::string::npos) return host_path;
    return dos::dos_path_of_host(std::filesystem::absolute(host_path).lexically_normal().string());
}

void write_output(const std::string& path, const std::string& bytes) {
    // The close is tested too, because a write error may show only there.
    auto file = dos::create(to_dos_path(path));
    if (!file || file->write_exact(bytes.data(), bytes.size()) != dos::kOk ||
        file->close() != dos::kOk)
        throw std::runtime_error("cannot write " + path);
}

int tool_main(const char* name, int (*run)(int, char**), int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const core::RunTimeError& e) {
        std::fprintf(stderr, "%s: run-time error %d\n", name, e.number());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    }
    return 1;
}

}  // namespace qb::data

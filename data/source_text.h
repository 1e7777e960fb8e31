// The readable sources of the shipped data: one statement a line, words
// split at blanks, "#" starting a comment, key=value words, and quoted
// values with \xHH, \\ and \" escapes (note bytes such as 0xD4 included).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qb::data {

struct Word {
    std::string key;    // empty for a bare word
    std::string value;  // unquoted, escapes decoded
};

struct Statement {
    int line = 0;
    std::vector<Word> words;

    const std::string& verb() const { return words.front().value; }
    // The value of key, or fallback when the statement has none.
    std::string get(const std::string& key, const std::string& fallback = "") const;
    bool has(const std::string& key) const;
};

class SourceError : public std::runtime_error {
  public:
    SourceError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// The statements of a source file (empty and comment lines left out).
std::vector<Statement> read_source(const std::string& host_path);
std::vector<Statement> parse_source(const std::string& text);

// A number written in decimal or 0x hex, within [low, high].
long parse_number_word(const std::string& text, int line, long low, long high);

// Bytes shown readably: printable ASCII as is, others as \xHH.
std::string escape_bytes(const std::string& bytes);

// A tool's main: runs it and turns a raised error into a message and exit 1.
int tool_main(const char* name, int (*run)(int, char**), int argc, char** argv);

// The DOS form of a path given on a tool's command line: a host path, or a
// DOS path with a drive or server, kept as it is.
std::string to_dos_path(const std::string& host_path);

// Writes bytes as the whole of a file named on a tool's command line,
// through the host layer's file rules; raises on any failure.
void write_output(const std::string& path, const std::string& bytes);

}  // namespace qb::data

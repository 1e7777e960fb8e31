// The body of the outgoing message: the note's form fields laid out as plain
// text lines, each field's place remembered so that its o-qb header can say
// where it starts.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qb::outbound {

struct BodyPosition {
    std::size_t line = 1;    // from 1
    std::size_t column = 1;  // from 1
};

class BodyBuffer {
  public:
    static constexpr std::size_t kSize = 8192;

    // buf must hold kSize bytes. The buffer starts with the line feed that
    // becomes the blank line between headers and body.
    BodyBuffer(char* buf, std::size_t width);

    // Places converted text t at column c (0: right where the body stands):
    // a new line when the body is already past c, blanks up to c otherwise.
    // Returns where t starts. Passing kSize bytes is translation error 41.
    BodyPosition place(std::string_view t, std::size_t c);

    // The bytes to write after the headers: two line feeds for an empty
    // body, otherwise ending in a line feed.
    std::string_view finish();

    std::string_view text() const { return {buf_, used_}; }
    BodyPosition position() const { return pos_; }

  private:
    void put(char c);
    void new_line();
    void append(std::string_view t);

    char* buf_;
    std::size_t width_;
    std::size_t used_ = 0;
    BodyPosition pos_;
};

// Note text to body text: 0xD0 dropped, 0xD1 and 0xD3 to a blank, 0xD2 and
// 0xD5 to a tab, 0xD4 to a line feed.
std::string convert_note_text(std::string_view note_text);
// The same into out (its room kept for the next).
void convert_note_text(std::string_view note_text, std::string& out);

}  // namespace qb::outbound

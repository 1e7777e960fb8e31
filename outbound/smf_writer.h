// The header writer of the outbound translator: every byte of the SMF file
// goes through its line writer, which turns line feeds into CR LF and breaks
// lines that pass the note's width with a continuation line that begins with
// a blank. While a forwarded-parts buffer is active, headers are collected
// there in chunks and written out later, the last chunk first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb::outbound {

// Where the finished bytes go: memory, from which the whole message goes to
// its file in one write. Kept for a run, so that its room is made once.
class ByteSink {
  public:
    ByteSink() { grow(kFirstRoom); }
    void put(std::string_view bytes) {
        if (bytes.size() > capacity_ - size_) grow(bytes.size());
        std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    // head, value and CR LF: a header line that fits.
    void put_line(std::string_view head, std::string_view value) {
        const std::size_t n = head.size() + value.size() + 2;
        if (n > capacity_ - size_) grow(n);
        char* p = data_.get() + size_;
        std::memcpy(p, head.data(), head.size());
        std::memcpy(p + head.size(), value.data(), value.size());
        p[n - 2] = '\r';
        p[n - 1] = '\n';
        size_ += n;
    }
    std::string_view bytes() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

  private:
    static constexpr std::size_t kFirstRoom = 4096;
    void grow(std::size_t more);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The value with its line ends (CR, LF, 0x1A) turned into blanks.
std::string one_line(std::string_view value);

class SmfWriter {
  public:
    static constexpr std::size_t kForwardedSize = 4096;
    static constexpr std::size_t kMaxChunks = 256;

    SmfWriter(ByteSink& sink, std::size_t width);

    // Text through the line writer.
    void write_text(std::string_view text);
    // A header line: write code, name, ": ", value, line feed. An empty
    // value writes nothing. Line ends in the value (CR, LF, 0x1A) become
    // blanks: text from a note must not start header lines of its own.
    void header(std::uint8_t id, std::string_view value);
    // A list header: the first item on the header line, each further one on
    // a line of its own made of a blank, a comma and the item.
    void list_header(std::uint8_t id, const std::vector<std::string>& items);
    // The version line "SMF-70" or "SMF-71".
    void version_line(int version_digit);

    // Forwarded-parts buffer: buf must hold kForwardedSize bytes. A write
    // that would reach its end is translation error 79.
    void begin_forwarded(char* buf);
    void new_chunk();
    // Writes the chunks to the sink, the last one first, and stops collecting.
    void end_forwarded();
    bool forwarded_active() const { return forwarded_ != nullptr; }

  private:
    std::string_view head(std::uint8_t id) const;
    void write_piece(std::string_view piece);
    void write_name(std::uint8_t id);
    void write_value(std::string_view value);
    void end_line();
    void emit(std::string_view bytes) {
        if (forwarded_ == nullptr)
            sink_.put(bytes);
        else
            collect(bytes);
    }
    void collect(std::string_view bytes);

    ByteSink& sink_;
    std::size_t width_;
    const std::string* heads_;  // by header id
    std::size_t column_ = 0;
    char* forwarded_ = nullptr;
    std::size_t forwarded_used_ = 0;
    std::size_t chunk_count_ = 0;
    std::uint16_t chunk_start_[kMaxChunks];  // written by new_chunk before it is read
};

}  // namespace qb::outbound

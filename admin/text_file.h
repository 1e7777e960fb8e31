// DOS text files read line by line: a line ends at CR LF, LF or CR, a
// Ctrl-Z or the physical end ends the file, and only the first characters
// of a long line are kept. Memory stays bounded whatever the file holds.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::admin {

class TextReader {
  public:
    TextReader() = default;
    TextReader(const TextReader&) = delete;  // data_ may point into the reader
    TextReader& operator=(const TextReader&) = delete;

    // Opens for reading; the DOS error when it cannot.
    dos::Error open(std::string_view path);
    // Reads bytes held in memory by the same rules; they must outlive the reader.
    void open_bytes(std::string_view bytes);
    // The next line, cut to max characters; false at the end of the file
    // or on a read failure (error() tells which).
    bool next(std::string& line, std::size_t max);
    dos::Error error() const { return error_; }
    void close() { file_.close(); }

  private:
    bool fill();

    dos::File file_;
    char buf_[4096];
    const char* data_ = buf_;  // buf_, or the bytes of open_bytes
    std::size_t pos_ = 0, len_ = 0;
    bool end_ = false;
    dos::Error error_ = dos::kOk;
};

// Writes a file whole: under its own name with ".TMP", then put in place
// of the old file with replace_file. The temporary is removed on failure.
dos::Error write_file_whole(std::string_view path, std::string_view bytes);

// The first line of a text file: kOk, or the DOS error of the open or read.
dos::Error read_first_line(std::string_view path, std::string& line, std::size_t max);

}  // namespace qb::admin

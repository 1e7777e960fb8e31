/*
 * Reads text line by line through one fixed buffer, and writes files by way of a temporary. open()
 * and open_bytes() set the same window of data_, pos_ and len_, so next() scans both sources alike
 * and calls fill() when the window is used up.
 */
#include "admin/text_file.h"

#include "platform/dos/path.h"

namespace qb::admin {

dos::Error TextReader::open(std::string_view path) {
    auto f = dos::open(path, dos::kRead | dos::kDenyNone);
    if (!f) return f.error();
    file_ = std::move(*f);
    data_ = buf_;
    pos_ = len_ = 0;
    end_ = false;
    error_ = dos::kOk;
    return dos::kOk;
}

void TextReader::open_bytes(std::string_view bytes) {
    // With no file open, fill() reports the end once the bytes are used up.
    file_.close();
    data_ = bytes.data();
    pos_ = 0;
    len_ = bytes.size();
    end_ = false;
    error_ = dos::kOk;
}

bool TextReader::fill() {
    if (end_ || !file_.is_open()) return false;
    auto got = file_.read(buf_, sizeof buf_);
    if (!got) {
        error_ = got.error();
        end_ = true;
        return false;
    }
    data_ = buf_;
    pos_ = 0;
    len_ = *got;
    if (len_ == 0) end_ = true;
    return len_ != 0;
}

bool TextReader::next(std::string& line, std::size_t max) {
    line.clear();
    bool any = false;
    for (;;) {
        // A last line without a line end still counts, but a line broken off by a read error does
        // not.
        if (pos_ == len_ && !fill()) return any && error_ == dos::kOk;
        char c = data_[pos_++];
        if (c == 0x1A) {
            end_ = true;
            pos_ = len_;
            return any;
        }
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            // The CR may be the last byte in the buffer. Without this refill, an LF at the start
            // of the next block would count as an empty line.
            if (pos_ == len_) fill();
            if (pos_ < len_ && data_[pos_] == '\n') ++pos_;
            return true;
        }
        if (line.size() < max) line += c;
    }
}

dos::Error read_first_line(std::string_view path, std::string& line, std::size_t max) {
    TextReader reader;
    if (dos::Error e = reader.open(path)) return e;
    reader.next(line, max);
    dos::Error e = reader.error();
    reader.close();
    return e;
}

dos::Error write_file_whole(std::string_view path, std::string_view bytes) {
    auto [dir, name] = dos::split_dir_name(path);
    // C:\QB\PW.QBS is written as C:\QB\PW.TMP, in the same directory as the target.
    std::string tmp = dir + name.substr(0, name.find('.')) + ".TMP";
    auto f = dos::create(tmp);
    if (!f) return f.error();
    dos::Error e = f->write_exact(bytes.data(), bytes.size());
    if (!e) e = dos::replace_file(*f, tmp, path);
    if (e) {
        f->close();
        dos::remove(tmp);
    }
    return e;
}

}  // namespace qb::admin

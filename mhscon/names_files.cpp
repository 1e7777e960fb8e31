// The readers of the name list's input files: the quoted record files and
// the token stream of the group definitions.
#include "admin/program.h"
#include "mhscon/names.h"

namespace qb::mhscon {
namespace {

constexpr int kCtrlZ = 0x1A;

// Line ends and other control bytes; a tab is field text.
bool is_control(int c) {
    return c >= 0 && c < 0x20 && c != '\t';
}

bool is_group_delimiter(int c) {
    return c == ',' || c == ';' || c == '=' || c == '\\' || c == '|';
}

}  // namespace

std::string_view record_stop_text(RecordResult result) {
    switch (result) {
        case RecordResult::kTooManyRecords:
            return "Too many records";
        case RecordResult::kUnbalancedQuotes:
            return "Unbalanced quotes";
        case RecordResult::kMissingFields:
            return "Missing fields";
        case RecordResult::kTooManyFields:
            return "Too many fields";
        case RecordResult::kRecord:
        case RecordResult::kEnd:
            break;
    }
    return {};
}

dos::Error ByteInput::open(std::string_view path) {
    auto f = dos::open(path, dos::kRead | dos::kCompat);
    if (!f) return f.error();
    file_ = std::move(*f);
    pos_ = len_ = 0;
    eof_ = false;
    return dos::kOk;
}

int ByteInput::peek() {
    if (pos_ == len_) {
        if (eof_) return -1;
        auto got = file_.read(buf_, sizeof buf_);
        admin::io_check(got ? dos::kOk : got.error(), admin::IoCall::kRead);
        pos_ = 0;
        len_ = *got;
        if (len_ == 0) {
            eof_ = true;
            return -1;
        }
    }
    return buf_[pos_];
}

dos::Error RecordReader::open(std::string_view path) {
    records_ = 0;
    return in_.open(path);
}

// A quoted field, or else the text up to the next separator, quote or line
// end. After a separator, blanks and tabs before a quote are skipped; with
// no quote they are the field's text.
RecordResult RecordReader::field(std::string& text, bool after_separator) {
    std::string lead;
    if (after_separator)
        for (int c; (c = in_.peek()) == ' ' || c == '\t'; in_.take()) lead += static_cast<char>(c);
    if (in_.peek() != '"') {
        text = lead.substr(0, kMaxFieldText);
        for (int c; (c = in_.peek()) >= 0 && c != separator_ && c != '"' && !is_control(c);
             in_.take())
            if (text.size() < kMaxFieldText) text += static_cast<char>(c);
        return RecordResult::kRecord;
    }
    in_.take();
    for (int c;; in_.take()) {
        c = in_.peek();
        if (c < 0 || is_control(c)) return RecordResult::kUnbalancedQuotes;
        if (c == '"') break;
        if (text.size() < kMaxFieldText) text += static_cast<char>(c);
    }
    in_.take();
    while (in_.peek() == '\t') in_.take();
    return RecordResult::kRecord;
}

RecordResult RecordReader::next(RecordFields& fields) {
    for (auto& f : fields) f.clear();
    int c;
    while ((c = in_.peek()) >= 0 && c != kCtrlZ && is_control(c)) in_.take();
    if (c < 0 || c == kCtrlZ) return RecordResult::kEnd;
    if (++records_ > kMaxRecords) return RecordResult::kTooManyRecords;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        RecordResult r = field(fields[i], i > 0);
        if (r != RecordResult::kRecord) return r;
        c = in_.peek();
        if (i + 1 < fields.size()) {
            if (c != separator_) return RecordResult::kMissingFields;
            in_.take();
        } else if (c >= 0 && !is_control(c)) {
            return RecordResult::kTooManyFields;
        }
    }
    return RecordResult::kRecord;
}

dos::Error GroupReader::open(std::string_view path) {
    return in_.open(path);
}

int GroupReader::get() {
    int c = in_.peek();
    if (c < 0 || c == kCtrlZ) return -1;  // a Ctrl-Z is not taken: it stays the end
    in_.take();
    return c;
}

bool GroupReader::next(std::string& group_name) {
    for (;;) {
        std::string token;
        int depth = 0, c;
        // Control bytes are dropped anywhere, so a token runs on over a line end.
        while ((c = get()) >= 0) {
            if (c < 0x20 || (token.empty() && c == ' ')) continue;
            if (depth == 0 && is_group_delimiter(c)) break;
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            if (token.size() < kMaxFieldText) token += static_cast<char>(c);
        }
        if (c < 0) return false;
        if (c != '=') continue;
        while (!token.empty() && token.back() == ' ') token.pop_back();
        if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
            token = token.substr(1, token.size() - 2);
        group_name = token;
        return true;
    }
}

}  // namespace qb::mhscon

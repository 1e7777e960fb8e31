#include "admin/strings.h"

#include <cstring>

#include "admin/program.h"
#include "admin/text.h"
#include "platform/dos/path.h"

namespace qb::admin {
namespace {

bool is_quote(char c) {
    return c == '"' || c == '\'' || c == '`';
}

}  // namespace

std::string missing_string(int n) {
    return ">> Quillbay string #" + std::to_string(n);
}

void StringTable::configure(std::string directory, Mode mode) {
    close();
    directory_ = std::move(directory);
    mode_ = mode;
    loaded_ = false;
    yes_ = 'Y';
    no_ = 'N';
}

std::optional<std::string> StringTable::read_record(dos::File& file, int n) {
    if (n < 1 || static_cast<std::uint64_t>(n) > records_) return std::nullopt;
    char rec[kStringRecord];
    auto at = file.seek(static_cast<std::int64_t>(n) * kStringRecord, dos::Whence::kStart);
    if (!at) program_error(io_error_number(at.error(), IoCall::kRead));
    auto got = file.read(rec, sizeof rec);
    if (!got) program_error(io_error_number(got.error(), IoCall::kRead));
    if (*got != sizeof rec) program_error(kErrDiskRead);
    return std::string(rec, strnlen(rec, sizeof rec));
}

void StringTable::load() {
    loaded_ = true;
    for (auto& s : slots_) s.reset();
    std::string path = dos::join_path(directory_, kStringTableName);
    auto opened = dos::open(path, dos::kRead | dos::kDenyNone);
    if (!opened) return;  // every lookup gives the fallback text
    file_ = std::move(*opened);
    auto length = file_.length();
    if (!length) program_error(io_error_number(length.error(), IoCall::kRead));
    records_ = *length / kStringRecord;
    records_ = records_ ? records_ - 1 : 0;
    if (mode_ == Mode::kLoadOnce) {
        if (records_ > kLoadedStrings) records_ = kLoadedStrings;
        for (int n = 1; n <= static_cast<int>(records_); ++n) slots_[n - 1] = read_record(file_, n);
        file_.close();
    }
    // A table without the two strings keeps Y and N: the fallback texts
    // would make both letters ">".
    if (auto y = find(kStringYes); y && !y->empty()) yes_ = (*y)[0];
    if (auto n = find(kStringNo); n && !n->empty()) no_ = (*n)[0];
}

std::optional<std::string> StringTable::find(int n) {
    if (mode_ == Mode::kKeptOpen) return file_.is_open() ? read_record(file_, n) : std::nullopt;
    return n >= 1 && n <= kLoadedStrings ? slots_[n - 1] : std::nullopt;
}

std::string StringTable::get(int n) {
    if (!loaded_) load();
    auto s = find(n);
    return s ? *s : missing_string(n);
}

std::string StringTable::substitute(int n, std::string_view list) {
    return substitute_text(get(n), list);
}

char StringTable::yes_letter() {
    if (!loaded_) load();
    return yes_;
}

char StringTable::no_letter() {
    if (!loaded_) load();
    return no_;
}

std::uint64_t StringTable::record_count() {
    if (!loaded_) load();
    return records_;
}

void StringTable::close() {
    if (file_.is_open()) file_.close();
}

StringTable& strings() {
    static StringTable table;
    return table;
}

std::string substitute_text(std::string s, std::string_view list) {
    std::string rest(list);
    for (;;) {
        std::size_t pct = rest.find('%');
        if (pct == std::string::npos) break;
        std::size_t eq = rest.find('=');
        if (eq == std::string::npos) fatal_timed("Illegal substitution syntax \"" + rest + "\"");
        std::string key = rest.substr(pct, 2);
        if (eq >= pct) rest.erase(pct, eq - pct + 1);
        rest = trim(rest);
        std::string value;
        if (!rest.empty() && is_quote(rest[0])) {
            std::size_t close = rest.find(rest[0], 1);
            value = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // What follows the closing quote up to the item's ";" is not part of it.
            std::size_t semi = close == std::string::npos ? close : rest.find(';', close);
            rest.erase(0, semi == std::string::npos ? semi : semi + 1);
        } else {
            std::size_t semi = rest.find(';');
            value = rest.substr(0, semi);
            rest.erase(0, semi == std::string::npos ? semi : semi + 1);
        }
        if (!value.empty() && value.back() == ' ') value.pop_back();
        if (value.empty()) value = "*";
        std::size_t at = s.find(key);
        if (at != std::string::npos) s.replace(at, key.size(), value);
        if (s.size() > kMaxText) s.resize(kMaxText);
    }
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

std::string program_name() {
    const std::string& path = dos::program_path();
    std::size_t cut = path.find_last_of("\\:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return name.substr(0, 12);
}

}  // namespace qb::admin

/*
 * Merges parameter sections into an old INI file in one forward pass over both. Sections yields
 * one parameter section at a time; merge copies old lines up to the matching header, writes the
 * section's lines, then the old lines whose keys it does not replace. The header that ends an old
 * section is held for the next round, because it may be the next match. Both readers are used up
 * by the pass, so a merge needs freshly opened ones.
 */
#include "tools/qbfxparm/merge.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace qb::qbfxparm {
namespace {

// Lines are kept whole: FAXLINK.INI is not ours to cut.
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

bool is_header(std::string_view line) {
    return !line.empty() && line[0] == '[';
}

// The old file with one line of look-ahead, for "lines left".
class OldLines {
  public:
    explicit OldLines(admin::TextReader& r) : reader_(r) {}
    bool next(std::string& line) {
        if (!more()) return false;
        line = std::move(*ahead_);
        ahead_.reset();
        return true;
    }
    // Reads at most one line ahead and keeps it for next(), so asking twice loses nothing. After
    // the end it does not read again.
    bool more() {
        if (!ahead_ && !ended_) {
            std::string line;
            if (reader_.next(line, kWhole))
                ahead_ = std::move(line);
            else
                ended_ = true;
        }
        return ahead_.has_value();
    }

  private:
    admin::TextReader& reader_;
    std::optional<std::string> ahead_;
    bool ended_ = false;
};

struct Section {
    std::string header;
    std::vector<std::string> lines;
};

// QBFXPARM.DAT section by section.
class Sections {
  public:
    explicit Sections(admin::TextReader& r) : reader_(r) {}
    bool next(Section& s) {
        s.lines.clear();
        std::string line;
        if (first_) {
            first_ = false;
            if (!reader_.next(line, kWhole)) return false;
            if (is_header(line)) {
                s.header = line;
            } else {
                s.header.clear();  // lines in front of the first header
                s.lines.push_back(line);
            }
        } else if (next_header_) {
            s.header = std::move(*next_header_);
            next_header_.reset();
        } else {
            return false;
        }
        for (;;) {
            // The last header is returned even with no lines under it, as no later header can take
            // its place.
            if (!reader_.next(line, kWhole)) return true;
            if (!is_header(line)) {
                s.lines.push_back(std::move(line));
            } else if (s.lines.empty()) {
                s.header = std::move(line);  // a header with nothing under it gives way
            } else {
                next_header_ = std::move(line);
                return true;
            }
        }
    }

  private:
    admin::TextReader& reader_;
    bool first_ = true;
    std::optional<std::string> next_header_;
};

}  // namespace

// The result points into line and lives no longer than it does. "A=B=C" gives "A="; upper and
// lower case make different keys.
std::string_view key_of(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq + 1);
}

// Example: old [A], x=1, y=2, [B] with parameters [A], x=9 gives [A], x=9, y=2, [B]. x=1 is
// dropped for its key, y=2 is kept, and [B] is held and written at the end.
std::string merge(admin::TextReader& old_ini, admin::TextReader& params, std::string_view host) {
    std::string out;
    auto put = [&out](std::string_view line) {
        out += line;
        out += "\r\n";
    };
    // A control character in the host (CR, LF, Ctrl-Z) would end the line or
    // the file early for FAXLINK: the host ends before it.
    const std::size_t cut =
        std::find_if(host.begin(), host.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; }) -
        host.begin();
    const std::string host_line = std::string(kHostKey) + std::string(host.substr(0, cut));
    OldLines old(old_ini);
    Sections sections(params);
    std::optional<std::string> held;  // the header that ended the last old section
    Section s;
    std::string line;
    while (sections.next(s)) {
        bool found = false;
        if (held) {
            found = *held == s.header;
            if (!found) put(*held);
            held.reset();
        }
        // The search only goes forward: old sections passed on the way are copied and cannot be
        // matched later. If no header matches, the section lands at the end of the file.
        while (!found && old.next(line)) {
            if (line == s.header)
                found = true;
            else
                put(line);
        }
        put(s.header);
        bool wants_host = false;
        for (const std::string& p : s.lines) {
            // The host line is not written yet, since the old section may have one of its own
            // further down.
            if (key_of(p) == kHostKey)
                wants_host = true;
            else
                put(p);
        }
        bool had_host = false;
        while (old.next(line)) {
            if (is_header(line)) {
                held = std::move(line);
                break;
            }
            const std::string_view key = key_of(line);
            if (key == kHostKey) {
                had_host = true;
                // Equal sizes mean nothing follows the "=": "MHSHost=" becomes "MHSHost=HUB" for
                // host HUB, while "MHSHost=OLD" stays.
                put(line.size() == key.size() ? std::string_view(host_line) : line);
            } else if (std::none_of(s.lines.begin(), s.lines.end(),
                                    [&](const std::string& p) { return key_of(p) == key; })) {
                put(line);
            }
        }
        if (wants_host && !had_host) put(host_line);
        if (!old.more()) break;
    }
    // This header was read but not written, so it must go out before the lines that follow it.
    if (held) put(*held);
    while (old.next(line)) put(line);
    return out;
}

std::string merge_bytes(std::string_view old_ini, std::string_view params, std::string_view host) {
    admin::TextReader o, p;
    o.open_bytes(old_ini);
    p.open_bytes(params);
    return merge(o, p, host);
}

}  // namespace qb::qbfxparm

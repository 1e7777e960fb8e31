#include "admin/server_list.h"

#include "admin/program.h"
#include "admin/text.h"
#include "admin/text_file.h"
#include "platform/dos/names.h"

namespace qb::admin {
namespace {

constexpr std::size_t kLineRoom = 128;
constexpr std::size_t kTagRoom = 8;

}  // namespace

std::string normalize_server_line(std::string_view line) {
    std::string in = std::string(line) + "  ";
    std::string out;
    for (char c : in) {
        c = dos::fold_upper(c);
        if (c == '/') c = '\\';
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        char last = out.empty() ? 0 : out.back();
        // Leading blanks go as well, so an indented line still has its path first.
        if (c == ' ' && (last == ' ' || last == '=' || last == 0)) continue;
        if (c == '\\' && last == ':') continue;
        if (c == '=' && last == ' ') out.pop_back();
        out += c;
    }
    return out;
}

ServerList read_server_list(std::string_view path) {
    ServerList list;
    TextReader reader;
    if (reader.open(path) != dos::kOk) return list;
    std::string line;
    while (reader.next(line, kLineRoom)) {
        if (!line.empty() && line[0] == ';') continue;
        std::string s = normalize_server_line(line.substr(0, line.find(';')));
        if (s.empty()) continue;  // a blank line names no server
        if (list.entries.size() == kMaxServers) program_error(kErrRange);
        ServerEntry entry;
        std::size_t eq = s.find('='), slash = s.find('\\');
        std::size_t blank = s.find(' ');
        if (eq != std::string::npos && eq < slash && eq < blank) {
            entry.name = s.substr(0, eq);
            s.erase(0, eq + 1);
        } else {
            entry.name = s.substr(0, std::min(slash, blank));
        }
        blank = s.find(' ');
        entry.path = s.substr(0, blank);
        s.erase(0, blank == std::string::npos ? blank : blank + 1);
        entry.name = cut(entry.name, kServerNameRoom);
        entry.path = cut(entry.path, kServerPathRoom);
        list.entries.push_back(entry);
        int number = static_cast<int>(list.entries.size());
        while (!s.empty()) {
            std::size_t end = s.find(' ');
            std::string tag = cut(s.substr(0, end == std::string::npos ? end : end + 1), kTagRoom);
            s.erase(0, end == std::string::npos ? end : end + 1);
            if (tag == "XUSERS ")
                list.xusers = number;
            else if (tag == "REMOTE ")
                list.remote = number;
            else if (tag == "XGROUPS ")
                list.xgroups = number;
            else {
                reader.close();
                console().write("Fatal error reading file " + std::string(path) + "\r\n" +
                                "Unknown tag: " + tag + "\r\n");
                halt(kExitUnknownTag);
            }
        }
    }
    if (reader.error() != dos::kOk) program_error(io_error_number(reader.error(), IoCall::kRead));
    return list;
}

}  // namespace qb::admin

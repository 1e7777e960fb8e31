// MHSUSER's stand-in: registers users, applications and gateways in the
// directory table of the MHS installation it is started from (the program
// in MHS\EXE, the table in MHS\MAIL\PUBLIC\NETDIR.TAB), as 128-byte records.
// -X00 sets a fresh table up (host setup record and administrator), which
// the real system's installer would do.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/timer.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/programs/commands.h"

namespace qb::programs {
namespace {

constexpr std::size_t kRecordSize = 128;
using Record = std::array<std::uint8_t, kRecordSize>;
// The record type stands in byte 0 and decides how the other bytes are laid out.
constexpr std::uint8_t kHostType = 0, kUserType = 2, kGatewayType = 4, kApplicationType = 9;

constexpr int kBadCommandLine = 1;
constexpr int kTableFailed = 2;

void say(const std::string& text) {
    dos::console_write(text + "\r\n");
}

// Fills the whole width, with zeros after the text, so nothing of a longer old value remains. Text
// longer than the width is cut without a closing zero; callers that want one pass at least one
// character less than the width.
void put(Record& r, std::size_t offset, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i)
        r[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

// Reads up to the first zero or the full width, in upper case, so names compare without regard to
// case.
std::string get(const Record& r, std::size_t offset, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < width && r[offset + i] != 0; ++i)
        s += static_cast<char>(r[offset + i]);
    return dos::to_upper(s);
}

// The switches' values as typed; names are cut and put in upper case only when records are built.
struct Request {
    std::string op;  // 00 set up, 01 user, 10 application, 31 gateway
    std::string user, application, s_value, owner, description, host, type, version;
    bool verbose = false;
};

// Switches are "-" and a letter, in either case, the value joined to it.
// Program start splits at blanks, so a word without "-" continues the value
// before it (-EFacsys Gateway).
std::optional<Request> parse(int argc, char** argv) {
    Request q;
    // Points at the field the latest switch filled, for the words that continue it. It is null at
    // the start and after -V, so a loose word there makes the command line bad.
    std::string* last = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w.size() < 2 || w[0] != '-') {
            // A lone "-" also lands here and is taken as text.
            if (!last || w.empty()) return std::nullopt;
            *last += " " + w;
            continue;
        }
        const std::string value = w.substr(2);
        switch (dos::to_upper(w.substr(1, 1))[0]) {
            case 'X':
                last = &q.op;
                break;
            case 'U':
                last = &q.user;
                break;
            case 'A':
                last = &q.application;
                break;
            case 'S':
                last = &q.s_value;
                break;
            case 'O':
                last = &q.owner;
                break;
            case 'E':
                last = &q.description;
                break;
            case 'H':
                last = &q.host;
                break;
            case 'T':
                last = &q.type;
                break;
            case 'C':
                last = &q.version;
                break;
            case 'V':
                q.verbose = true;
                last = nullptr;
                // Goes on to the next argument, past the assignment below, which needs a field to
                // write to.
                continue;
            default:
                return std::nullopt;
        }
        *last = value;
    }
    // An underscore stands for a blank in the description: -EMail_Gate gives "Mail Gate".
    for (char& c : q.description)
        if (c == '_') c = ' ';
    // Each operation needs its key names, and an unknown number is refused. The last branch in
    // mhsuser relies on this to mean 31.
    const bool ok = (q.op == "00" && !q.host.empty() && !q.user.empty()) ||
                    (q.op == "01" && !q.user.empty()) || (q.op == "10" && !q.application.empty()) ||
                    (q.op == "31" && !q.host.empty());
    if (!ok) return std::nullopt;
    return q;
}

// MHS\EXE\MHSUSER.EXE -> MHS\MAIL\PUBLIC\.
std::string public_directory() {
    std::string dir = dos::split_dir_name(dos::program_path()).first;
    // Without its closing separator EXE becomes the last name, and the second split takes it off.
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    std::string mhs = dos::split_dir_name(dir).first;
    return mhs + "MAIL\\PUBLIC\\";
}

// The MHS lock, byte 0 of MHS.LCK, held while the table changes; only a
// server honours it. Waits a little for another holder.
class MhsLock {
  public:
    // True means the caller may go on, not that a lock is held: a lock file that cannot be opened
    // or is not on the network gives true with locked_ still false. False comes only after 50
    // tries 100 ms apart, about 5 seconds.
    bool take(const std::string& path) {
        auto f = dos::open(path, dos::kReadWrite | dos::kDenyNone);
        if (!f) return true;
        file_ = std::move(*f);
        if (!file_.on_network()) return true;
        for (int i = 0; i < 50; ++i) {
            if (file_.lock(0, 1) == dos::kOk) return locked_ = true;
            bios::sleep_milliseconds(100);
        }
        return false;
    }
    // Runs before file_ is destroyed, so the file is still open for the unlock.
    ~MhsLock() {
        if (locked_) file_.unlock(0, 1);
    }

  private:
    dos::File file_;
    bool locked_ = false;
};

// An empty file reads as a table of no records and gives true; the caller turns that down itself.
bool read_table(const std::string& path, std::vector<Record>& out) {
    auto f = dos::open(path, dos::kRead | dos::kDenyWrite);
    if (!f) return false;
    std::string bytes;
    char buf[4096];
    for (;;) {
        auto n = f->read(buf, sizeof buf);
        if (!n) return false;
        if (*n == 0) break;
        bytes.append(buf, *n);
    }
    // For example 300 bytes leave 44 over after two records.
    if (bytes.size() % kRecordSize != 0) return false;  // damaged: left alone
    out.resize(bytes.size() / kRecordSize);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t b = 0; b < kRecordSize; ++b)
            out[i][b] = static_cast<std::uint8_t>(bytes[i * kRecordSize + b]);
    return true;
}

// The records go to NETDIR.TMP first, and only a complete file takes the place of NETDIR.TAB. A
// failed write therefore leaves the old table as it was, and the temporary file is removed.
dos::Error write_table(const std::string& dir, const std::vector<Record>& records) {
    const std::string temp = dir + "NETDIR.TMP";
    auto f = dos::create_temporary(temp);
    if (!f) return f.error();
    for (const auto& r : records)
        if (const dos::Error e = f->write_exact(r.data(), r.size()); e != dos::kOk) {
            f->close();
            dos::remove(temp);
            return e;
        }
    const dos::Error e = dos::replace_file(*f, temp, dir + "NETDIR.TAB");
    if (e != dos::kOk) dos::remove(temp);
    return e;
}

// The name must come in upper case and at most 8 characters long, as cut8 makes it, or it never
// matches. The pointer goes into the vector and is no longer valid once a record is added.
Record* find(std::vector<Record>& records, std::uint8_t type, const std::string& name) {
    for (auto& r : records)
        if (r[0] == type && get(r, 1, 8) == name) return &r;
    return nullptr;
}

// The record of that type and name, appended when there is none.
Record& find_or_add(std::vector<Record>& records, std::uint8_t type, const std::string& name) {
    if (Record* r = find(records, type, name)) return *r;
    Record n{};
    n[0] = type;
    put(n, 1, 9, name);
    records.push_back(n);
    return records.back();
}

std::string cut8(const std::string& s) {
    return dos::to_upper(s.substr(0, 8));
}

// A user keeps its place in name order, the order MHS keeps its users in.
std::string add_user(std::vector<Record>& records, const Request& q) {
    const std::string name = cut8(q.user), app = cut8(q.application);
    Record* r = find(records, kUserType, name);
    const bool fresh = r == nullptr;
    if (fresh) {
        Record n{};
        n[0] = kUserType;
        put(n, 1, 9, name);
        // The new record goes before the first user with a greater name: JONES lands between ADMIN
        // and MILLER. With no greater name it goes to the end of the table.
        auto at = records.end();
        for (auto it = records.begin(); it != records.end(); ++it)
            if ((*it)[0] == kUserType && get(*it, 1, 8) > name) {
                at = it;
                break;
            }
        // The insertion may move the records, so the pointer is taken from its result.
        r = &*records.insert(at, n);
    }
    if (!app.empty()) {
        bool held = false;
        // A user has five application slots of 9 bytes, at 46, 55, 64, 73 and 82, which end just
        // before the owner at 91. An application already held is not entered twice.
        for (std::size_t s = 0; s < 5; ++s) held = held || get(*r, 46 + 9 * s, 9) == app;
        for (std::size_t s = 0; s < 5 && !held; ++s)
            if ((*r)[46 + 9 * s] == 0) {
                put(*r, 46 + 9 * s, 9, app);
                held = true;
            }
    }
    // Without -O an existing owner stays. The 37 bytes from 91 run to the end of the record, 36
    // for text and one for the closing zero.
    if (!q.owner.empty()) put(*r, 91, 37, q.owner.substr(0, 36));
    return (fresh ? "User " : "User updated: ") + name;
}

// Description and version are written each time, so repeating -X10 without -E or -C blanks them.
std::string add_application(std::vector<Record>& records, const Request& q) {
    Record& r = find_or_add(records, kApplicationType, cut8(q.application));
    put(r, 10, 35, q.description.substr(0, 34));
    put(r, 91, 9, q.version.substr(0, 8));
    return "Application " + cut8(q.application);
}

// The description starts at 12 here, not at 10 as in an application record, and the version
// follows the type at 100.
std::string add_gateway(std::vector<Record>& records, const Request& q) {
    Record& r = find_or_add(records, kGatewayType, cut8(q.host));
    put(r, 12, 33, q.description.substr(0, 32));
    put(r, 91, 9, q.type.substr(0, 8));
    put(r, 100, 9, q.version.substr(0, 8));
    return "Gateway " + cut8(q.host);
}

// The host's name stands at offset 2, not 1 as in the other types, so find cannot look it up.
std::vector<Record> fresh_table(const Request& q) {
    Record host{}, admin{};
    host[0] = kHostType;
    put(host, 2, 8, cut8(q.host));
    put(host, 46, 9, cut8(q.user));
    put(host, 118, 8, cut8(q.host));
    admin[0] = kUserType;
    put(admin, 1, 9, cut8(q.user));
    put(admin, 35, 9, q.s_value.substr(0, 8));
    return {host, admin};
}

}  // namespace

int mhsuser(int argc, char** argv) {
    const auto q = parse(argc, argv);
    if (!q) {
        say("Usage: MHSUSER -Xnn [-Uuser] [-Aapplication] [-Ssend] [-Oowner] [-Edescription]");
        say("               [-Hname] [-Ttype] [-Cversion] [-V]");
        say("  -X00 set up (-H host, -U administrator), -X01 user, -X10 application, -X31 gateway");
        return kBadCommandLine;
    }
    const std::string dir = public_directory();
    // Held until the function returns, so reading, changing and replacing the table are one step
    // for other holders of the lock. It must be taken before the table is looked at, or a change
    // made in between would be lost.
    MhsLock lock;
    if (!lock.take(dir + "MHS.LCK")) {
        say("MHSUSER: NETDIR.TAB is in use.");
        return kTableFailed;
    }
    std::vector<Record> records;
    std::string done;
    if (q->op == "00") {
        // Set up never replaces an existing table, which would drop its users.
        if (dos::exists(dir + "NETDIR.TAB")) {
            say("MHSUSER: NETDIR.TAB is already set up.");
            return kTableFailed;
        }
        records = fresh_table(*q);
        done = "Host " + cut8(q->host);
    } else {
        if (!read_table(dir + "NETDIR.TAB", records) || records.empty()) {
            say("MHSUSER: cannot read " + dos::visible_text(dir) + "NETDIR.TAB.");
            return kTableFailed;
        }
        done = q->op == "01"   ? add_user(records, *q)
               : q->op == "10" ? add_application(records, *q)
                               : add_gateway(records, *q);
    }
    if (const dos::Error e = write_table(dir, records); e != dos::kOk) {
        say("MHSUSER: cannot write NETDIR.TAB (error " + std::to_string(e) + ").");
        return kTableFailed;
    }
    // Success is reported only with -V; errors are shown in any case.
    if (q->verbose) say("MHSUSER: " + done);
    return 0;
}

}  // namespace qb::programs

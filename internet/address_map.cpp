/*
 * Translates addresses between USER @ WORKGROUP and local@domain, in both directions. AddressMap
 * holds the settings and the parsed aliases; a lookup tries the aliases first, in file order, and
 * then the rules for the gateway and the site's domain. sender builds on recipient, so a site user
 * is recognised the same way in both roles. The character and domain tests at the top decide which
 * addresses may pass, and the display name is cleaned separately, because it is free text.
 */
#include "internet/address_map.h"

#include <algorithm>

#include "internet/charset.h"
#include "platform/dos/names.h"
#include "router/address.h"

namespace qb::internet {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Local-part characters we pass on. Braces would end the braces form, and
// "|" and "/" mean a command or a file to some mail servers' local delivery.
bool is_local_char(char c) {
    return is_alnum(c) || std::string_view("!#$%&'*+=?^_`~-").find(c) != std::string_view::npos;
}

// The caller supplies the character test; dots are handled here and never reach it.
bool is_dot_atom(std::string_view s, bool (*ok)(char)) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            // Reading one character ahead stays in range, because the last character is already
            // known not to be a dot.
            if (s[i + 1] == '.') return false;
        } else if (!ok(s[i])) {
            return false;
        }
    }
    return true;
}

bool is_domain(std::string_view d) {
    if (d.empty() || d.size() > 253) return false;
    std::size_t start = 0;
    // The bound includes d.size() so that a trailing dot is caught: in "a.b." start reaches 4, the
    // label there is empty and the domain is refused. For "a.b" start ends at 4, past the size of
    // 3, and the loop stops.
    while (start <= d.size()) {
        std::size_t dot = d.find('.', start);
        if (dot == std::string_view::npos) dot = d.size();
        const std::string_view label = d.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!is_alnum(c) && c != '-') return false;
        start = dot + 1;
    }
    return true;
}

// The text of the first bracketed part opened by open, without brackets.
std::string_view bracketed(std::string_view text, char open, char close) {
    // Without the opening character the result is empty; without the closing one it is the rest of
    // the text, so "(John" gives "John".
    const std::size_t a = text.find(open);
    if (a == std::string_view::npos) return {};
    const std::size_t b = text.find(close, a + 1);
    return trim(
        text.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1));
}

// A display name that cannot end, split or quote anything in an SMF
// address or an Internet header: brackets, quotes, commas, "@" and control
// characters become blanks, runs of blanks one.
std::string safe_display(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, fall below
        // 0x20 and turn into blanks, which would ruin UTF-8 and code page 437 letters.
        const bool odd = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                         std::string_view("()[]{}<>\"',;@\\").find(c) != std::string_view::npos;
        const char d = odd ? ' ' : c;
        // A blank is dropped at the start or after another blank, so Doe, "John" becomes Doe John.
        if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += d;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::pair<std::string_view, std::string_view> split_at_last_at(std::string_view a) {
    const std::size_t at = a.rfind('@');
    // Without "@" the whole text is the local part and the domain is empty.
    if (at == std::string_view::npos) return {a, {}};
    return {a.substr(0, at), a.substr(at + 1)};
}

}  // namespace

bool is_safe_addr_spec(std::string_view address) {
    if (address.size() > 254 || address.empty() || address.front() == '-') return false;
    // With exactly one "@" the split below can be made in only one place.
    if (std::count(address.begin(), address.end(), '@') != 1) return false;
    auto [local, domain] = split_at_last_at(address);
    return local.size() <= 64 && is_dot_atom(local, is_local_char) && is_domain(domain);
}

bool is_quillbay_user(std::string_view user) {
    if (user.empty() || user.size() > 8) return false;
    return std::all_of(user.begin(), user.end(), [](char c) {
        return is_alnum(c) || c == '-' || c == '_' || c == '$' || c == '#';
    });
}

std::string QuillbayAddress::text() const {
    std::string t = user + " @ " + workgroup;
    if (!internet.empty()) t += " {" + internet + "}";
    // Cleaned here as well, since the field can be filled directly. A display that cleans to
    // nothing leaves no empty brackets behind.
    const std::string d = safe_display(display);
    if (!d.empty()) t += " (" + d + ")";
    return t;
}

std::vector<Alias> parse_aliases(std::string_view text) {
    std::vector<Alias> aliases;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line may lack its line end; the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::size_t cut = line.find('=');
        std::string_view left, right;
        if (cut != std::string_view::npos) {
            left = line.substr(0, cut);
            right = trim(line.substr(cut + 1));
        } else {
            cut = line.find_last_of(" \t");
            if (cut != std::string_view::npos) {
                left = line.substr(0, cut);
                right = line.substr(cut + 1);
            }
        }
        // A line with no separator leaves both sides empty and fails the test below, as an empty
        // address is not safe.
        const router::MailAddress qb = router::parse_address(left);
        if (qb.invalid || !is_quillbay_user(qb.user) || !is_safe_addr_spec(right))
            throw ConfigError("aliases line " + std::to_string(number) +
                              ": not USER @ WORKGROUP and an Internet address");
        aliases.push_back({qb.user, qb.workgroup, std::string(right)});
    }
    return aliases;
}

AddressMap::AddressMap(Settings settings, std::vector<Alias> aliases)
    : settings_(std::move(settings)), aliases_(std::move(aliases)) {}

// ConfigError from parse_aliases is not caught here and reaches the caller.
AddressMap AddressMap::load(const Settings& settings) {
    return AddressMap(settings, parse_aliases(read_config_file(settings.aliases, true)));
}

// The first matching line wins. The pointer leads into aliases_, so it lasts no longer than the
// map.
const Alias* AddressMap::alias_of(std::string_view user, std::string_view workgroup) const {
    for (const Alias& a : aliases_)
        if (dos::same_name(a.user, user) && dos::same_name(a.workgroup, workgroup)) return &a;
    return nullptr;
}

const Alias* AddressMap::alias_of(std::string_view internet) const {
    for (const Alias& a : aliases_)
        if (dos::same_name(a.internet, internet)) return &a;
    return nullptr;
}

std::optional<InternetAddress> AddressMap::to_internet(std::string_view smf_address) const {
    const router::MailAddress qb = router::parse_address(smf_address);
    if (qb.invalid) return std::nullopt;
    // The display part stands behind the workgroup: "(...)" after the "@".
    const std::string_view behind = smf_address.substr(smf_address.find('@'));
    InternetAddress out;
    out.display = utf8_from_cp437(safe_display(bracketed(behind, '(', ')')));
    // The alias comes before the braces, so an aliased correspondent at the gateway is found even
    // when the address has no braces.
    if (const Alias* a = alias_of(qb.user, qb.workgroup)) {
        out.address = a->internet;
    } else if (dos::same_name(qb.workgroup, settings_.gateway)) {
        // Missing braces give an empty address, which the final test refuses.
        out.address = std::string(bracketed(behind, '{', '}'));
    } else {
        if (!is_quillbay_user(qb.user)) return std::nullopt;
        // The workgroup is dropped: JSMITH @ SALES becomes jsmith@ the site's domain, and an
        // answer to it comes back at the local workgroup unless an alias says otherwise.
        out.address = dos::to_lower(qb.user) + "@" + settings_.domain;
    }
    if (!is_safe_addr_spec(out.address)) return std::nullopt;
    return out;
}

std::optional<QuillbayAddress> AddressMap::recipient(std::string_view address) const {
    address = trim(address);
    if (const Alias* a = alias_of(address)) {
        // An alias at the gateway stands for somebody on the Internet and not for a mailbox here,
        // so it is no recipient, and the domain rule is not tried.
        if (dos::same_name(a->workgroup, settings_.gateway)) return std::nullopt;
        return QuillbayAddress{a->user, a->workgroup, {}, {}};
    }
    auto [local, domain] = split_at_last_at(address);
    if (!dos::same_name(domain, settings_.domain) || !is_quillbay_user(local)) return std::nullopt;
    return QuillbayAddress{dos::to_upper(local), settings_.local_workgroup, {}, {}};
}

QuillbayAddress AddressMap::sender(std::string_view address, std::string_view display) const {
    address = trim(address);
    const std::string shown = cp437_from_utf8(safe_display(display));
    // Unlike recipient, this accepts an alias at the gateway. No braces are needed then, because
    // to_internet finds the same alias for the reply.
    if (const Alias* a = alias_of(address)) return {a->user, a->workgroup, {}, shown};
    if (auto local = recipient(address)) {
        local->display = shown;
        return *local;
    }
    // A short name from the local part, for the reader's eye only: the
    // braces carry the address the reply goes to.
    std::string user;
    for (char c : split_at_last_at(address).first) {
        if (user.size() == 8) break;
        if (is_alnum(c)) user += dos::fold_upper(c);
    }
    if (user.empty()) user = "INTERNET";
    // An address that is not safe is left out, so the sender has no braces and to_internet finds
    // no address in it.
    return {user, settings_.gateway,
            is_safe_addr_spec(address) ? std::string(address) : std::string(), shown};
}

}  // namespace qb::internet

// The run over out: reading each message and its attachments, handing it
// to sendmail, notices and set-asides, and the deletions.
#include <optional>

#include "core/note_name.h"
#include "core/smf_items.h"
#include "internet/outbound.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "router/address.h"

namespace qb::internet::outbound {
namespace {

// Beside the messages in out, and in in while a notice is being written;
// both have an extension, so neither we nor the router take them.
constexpr std::string_view kSubmitTemp = "OUTDROP.TMP";
constexpr std::string_view kNoticeTemp = "OUTDROP.OUT";

void say(std::string_view name, std::string_view what) {
    dos::console_write_text("OUTDROP: " + dos::visible_text(name) + ": " + std::string(what) +
                            "\n");
}

// Up to limit bytes of a file; *whole tells whether that was all of it.
std::optional<std::string> read_prefix(const std::string& path, std::uint64_t limit, bool* whole) {
    auto f = dos::open(path, dos::kRead | dos::kDenyWrite);
    if (!f) return std::nullopt;
    auto length = f->length();
    if (!length) return std::nullopt;
    // With a limit of 0 nothing is read, and *whole is then true only for an empty file.
    const std::uint64_t n = std::min<std::uint64_t>(*length, limit);
    std::string data(static_cast<std::size_t>(n), '\0');
    if (n > 0 && f->read_exact(data.data(), data.size()) != dos::kOk) return std::nullopt;
    *whole = n == *length;
    return data;
}

// One pass over the out directory. counts_.waiting is both a result and the stop signal: stop()
// and a failed set_aside() set it, and all() looks at it after each message. The directories and
// the map are held by reference, so they must outlive the object.
class Run {
  public:
    Run(const mailtree::GatewayDirs& dirs, const AddressMap& map) : dirs_(dirs), map_(map) {}

    OutboundCounts all() {
        dos::Search search;
        std::vector<std::string> names;
        // The pattern "*." matches names without an extension, which leaves out the temporary file
        // and anything renamed to .bad. The names are collected before any work starts, because
        // one() creates, renames and deletes files in this same directory while a search would
        // still be going through it.
        for (dos::Error e = search.first(dos::join_path(dirs_.out, "*."), 0); e == dos::kOk;
             e = search.next())
            names.push_back(search.entry().name);
        for (const std::string& name : names) {
            one(name);
            // What stopped this message, such as a server that fails for now, would probably stop
            // the next one too, so the remaining names are left untouched.
            if (counts_.waiting) break;
        }
        return counts_;
    }

  private:
    const Limits& limits() const { return map_.settings().limits; }

    // Takes one message through reading, conversion, submission, notice and deletion, in that
    // order. Every early return comes before the deletions, so the message is then still in out
    // under its own name or set aside as .bad.
    void one(const std::string& name) {
        const std::string path = dos::join_path(dirs_.out, name);
        bool whole = false;
        // At most message_size bytes are read. A message cut short here is still parsed, because
        // the refusal below needs its headers to find the recipients and the sender to tell.
        auto text = read_prefix(path, limits().message_size, &whole);
        if (!text) return stop(name, "cannot be read");
        SmfMessage smf;
        if (!parse_smf(*text, smf)) return set_aside(name, "no blank line after the headers");

        std::vector<std::string> parcels = tokens(smf.value("Attachment"));
        // Names and dates belong to the parcels by position: item i describes parcel i. Either
        // list may be shorter than the list of parcels.
        auto names = core_items(smf.value("Attachment-name"));
        auto dates = core_items(smf.value("Attachment-date"));
        std::vector<Failed> failed;
        std::string refusal;
        if (!whole) refusal = "larger than the gateway's limit";
        // The 1 stands for the message text, which takes a part of its own. With a limit of 100,
        // 99 attachments pass and 100 are refused.
        if (refusal.empty() && parcels.size() + 1 > limits().parts)
            refusal = "more attachments than the gateway takes";
        std::vector<Attachment> attachments;
        std::uint64_t total = text->size();
        for (std::size_t i = 0; refusal.empty() && i < parcels.size(); ++i) {
            Attachment a;
            a.name = i < names.size() && !names[i].empty() ? names[i] : parcels[i];
            a.date = i < dates.size() ? dates[i] : std::string();
            bool all = false;
            const std::string parcel = dos::join_path(dirs_.out_parcels, parcels[i]);
            // Each attachment may use only what the text and the earlier ones left of the limit.
            // With a limit of 10 MB, a 4 MB text and a 5 MB first attachment, a second one of 2 MB
            // is read up to 1 MB, all stays false, and the message is refused. The min keeps the
            // unsigned subtraction from wrapping.
            auto data = read_prefix(
                parcel, limits().message_size - std::min(total, limits().message_size), &all);
            // Only the message file is renamed when it is set aside; its parcels stay where they
            // are.
            if (!data) return set_aside(name, "attachment " + parcels[i] + " cannot be read");
            if (!all) refusal = "larger than the gateway's limit";
            total += data->size();
            a.data = std::move(*data);
            attachments.push_back(std::move(a));
        }

        Conversion c;
        if (refusal.empty()) {
            c = convert(smf, attachments, map_);
            // The checks above added up raw bytes. The converted message has its own size, so it
            // is measured again.
            if (c.message.size() > limits().message_size)
                refusal = "larger than the gateway's limit";
        }
        if (!refusal.empty()) {
            // A refusal concerns the message as a whole, so every address in the envelope is
            // reported as failed. Send-to is preferred, and To serves only when there is no
            // Send-to header.
            const std::string_view envelope =
                smf.has("Send-to") ? smf.value("Send-to") : smf.value("To");
            for (const std::string& t : tokens(envelope)) failed.push_back({t, refusal});
        } else {
            // Unmapped addresses do not hold up the others: the message still goes to the
            // recipients that have an address, and the notice names the rest.
            for (const std::string& t : c.unmapped) failed.push_back({t, "no Internet address"});
            if (c.recipients.empty() && failed.empty()) return set_aside(name, "no recipient");
            if (!c.recipients.empty()) {
                const int code = submit(name, c);
                // submit() has already reported the reason and set waiting, so the message and its
                // parcels just stay in out.
                if (code < 0) return;
                // A refusal covers the whole submission, so each recipient is listed with the same
                // reason. The "try later" codes never get here, as submit() turns them into -1.
                if (submission_of(code) == Submission::kRefused) {
                    const std::string why =
                        "refused by the mail server (exit code " + std::to_string(code) + ")";
                    for (const std::string& r : c.recipients) failed.push_back({r, why});
                } else {
                    ++counts_.sent;
                    say(name, "sent to " + std::to_string(c.recipients.size()) + " recipient(s)");
                }
            }
        }
        // The original may be deleted only once its failures are reported. When notify() returns
        // false, the message was either left for the next run or set aside, and the deletions must
        // not happen.
        if (!failed.empty() && !notify(name, smf, failed, *text)) return;
        for (const std::string& p : parcels) {
            const dos::Error e = dos::remove(dos::join_path(dirs_.out_parcels, p));
            // A parcel that is already gone is no error. Other failures are only reported, and the
            // message itself is still deleted below.
            if (e != dos::kOk && e != dos::kFileNotFound) say(p, "cannot be deleted");
        }
        if (dos::remove(path) != dos::kOk) say(name, "cannot be deleted");
    }

    static std::vector<std::string> tokens(std::string_view value) {
        std::vector<std::string> out;
        router::Tokenizer t(value);
        while (auto token = t.next()) out.push_back(std::move(*token));
        return out;
    }
    static std::vector<std::string> core_items(std::string_view value);

    // sendmail's exit code; -1 when the run stops (it could not start, or
    // the server failed for now).
    int submit(const std::string& name, const Conversion& c) {
        const std::string temp = dos::join_path(dirs_.out, kSubmitTemp);
        auto f = dos::create_temporary(temp);
        // stop() returns nothing; the comma operator runs it and then makes -1 the value returned.
        // The same form is used below.
        if (!f) return stop(name, "no room for the Internet message"), -1;
        if (f->write_exact(c.message.data(), c.message.size()) != dos::kOk) {
            f->close();
            dos::remove(temp);
            return stop(name, "no room for the Internet message"), -1;
        }
        // The file has to be closed before the mail program is given it as standard input.
        f->close();
        const std::vector<std::string>& command = map_.settings().sendmail;
        // front() needs at least one word; parse_settings puts in a default program when the list
        // is empty.
        std::string program = command.front();
        // A leading "/" marks a host path, which is turned into a DOS path for the exec call. Any
        // other name is passed on as it stands.
        if (!program.empty() && program.front() == '/') program = dos::dos_path_of_host(program);
        // Every address here passed is_safe_addr_spec: no blank, no leading
        // "-"; "--" ends the switches all the same.
        std::string tail;
        for (std::size_t i = 1; i < command.size(); ++i) tail += command[i] + " ";
        tail +=
            "-i -f " + (c.envelope_sender.empty() ? std::string("<>") : c.envelope_sender) + " --";
        for (const std::string& r : c.recipients) tail += " " + r;
        auto code = dos::exec_wait_input(program, tail, temp);
        // Removed before the result is looked at, so that no outcome leaves the temporary file
        // behind.
        dos::remove(temp);
        if (!code)
            return stop(name, "the mail server cannot be started (error " +
                                  std::to_string(code.error()) + ")"),
                   -1;
        if (submission_of(*code) == Submission::kTryLater)
            return stop(name,
                        "the mail server failed for now (exit code " + std::to_string(*code) + ")"),
                   -1;
        return *code;
    }

    // The notice to the Quillbay sender, durable in in; false when the run
    // stopped or the message was set aside instead.
    bool notify(const std::string& name, const SmfMessage& smf, const std::vector<Failed>& failed,
                const std::string& original) {
        auto sender = tokens(smf.has("Sender") ? smf.value("Sender") : smf.value("From"));
        const router::MailAddress parsed =
            sender.empty() ? router::MailAddress{} : router::parse_address(sender.front());
        // A notice about a notice would go round for ever.
        const bool ours = !parsed.invalid && dos::same_name(parsed.user, "POSTMAST") &&
                          dos::same_name(parsed.workgroup, map_.settings().gateway);
        if (parsed.invalid || ours) {
            // With nobody to send a notice to, the console is where the reasons are recorded.
            for (const Failed& f : failed) say(name, f.address + ": " + f.reason);
            set_aside(name, "no Quillbay sender to tell");
            return false;
        }
        const std::string notice =
            failure_notice(sender.front(), failed, original, map_.settings());
        const std::string temp = dos::join_path(dirs_.in, kNoticeTemp);
        // Each attempt writes a fresh temporary file and draws a new message name. Only
        // kAccessDenied, which means the name is taken, leads to another attempt; after six of
        // them, or on any other error, the run stops.
        for (int attempt = 0; attempt < 6; ++attempt) {
            auto f = dos::create_temporary(temp);
            if (!f || f->write_exact(notice.data(), notice.size()) != dos::kOk) {
                if (f) f->close();
                dos::remove(temp);
                return stop(name, "no room for the failure notice"), false;
            }
            const dos::Error e =
                dos::commit_rename(*f, temp, dos::join_path(dirs_.in, core::make_message_name()));
            if (e == dos::kOk) {
                ++counts_.notices;
                say(name, "failure notice to " + sender.front());
                return true;
            }
            dos::remove(temp);
            if (e != dos::kAccessDenied) break;  // a name taken: draw another
        }
        stop(name, "the failure notice cannot be written");
        return false;
    }

    void set_aside(const std::string& name, std::string_view why) {
        const std::string path = dos::join_path(dirs_.out, name);
        const std::string bad = path + ".bad";
        // A .bad file left from an earlier message of the same name would make the rename fail, so
        // it is removed first. It usually does not exist, and the result is ignored.
        dos::remove(bad);
        ++counts_.bad;
        if (dos::rename(path, bad) != dos::kOk) {
            say(name, std::string(why) + "; cannot be set aside, the run stops");
            // The message is still in out under its own name, where the next run will find it
            // again.
            counts_.waiting = true;
            return;
        }
        say(name, std::string(why) + "; set aside as " + name + ".bad");
    }

    // Only reports and sets the flag. The caller must return at once without deleting anything,
    // and all() then ends the loop.
    void stop(const std::string& name, std::string_view why) {
        say(name, std::string(why) + "; the mail waits for the next run");
        counts_.waiting = true;
    }

    const mailtree::GatewayDirs& dirs_;
    const AddressMap& map_;
    OutboundCounts counts_;
};

std::vector<std::string> Run::core_items(std::string_view value) {
    std::vector<std::string> out;
    core::ItemCursor items(value);
    while (auto item = items.next()) out.emplace_back(*item);
    return out;
}

// The directory part of a path, without its separator.
std::string parent_of(std::string_view path) {
    while (!path.empty() && dos::is_separator(path.back())) path.remove_suffix(1);
    std::string dir = dos::split_dir_name(path).first;
    // One separator is dropped from the end, but a drive's root keeps it: "C:\MAIL\" becomes
    // "C:\MAIL", while "C:\" stays, since without its separator it would mean the current
    // directory of the drive.
    if (dir.size() > 1 && dos::is_separator(dir.back()) && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

}  // namespace

OutboundCounts run_outbound(const mailtree::GatewayDirs& dirs, const AddressMap& map) {
    return Run(dirs, map).all();
}

int outdrop_main() {
    // gates\<g>\public\OUTDROP.EXE: the program's directory is the public one.
    const std::string public_dir = parent_of(dos::program_path());
    const std::string gateway_dir = parent_of(public_dir);
    // Two levels above the gateway directory, past gates. From
    // C:\MAIL\gates\inet\public\OUTDROP.EXE the gateway directory is C:\MAIL\gates\inet, its name
    // inet and the root C:\MAIL.
    const std::string root = parent_of(parent_of(gateway_dir));
    const std::string gateway = dos::split_dir_name(gateway_dir).second;
    std::optional<AddressMap> map;
    try {
        // Settings and aliases are loaded before any message is opened, so a bad line in either
        // ends the program with all mail still in place.
        map.emplace(AddressMap::load(load_settings(public_dir)));
    } catch (const ConfigError& e) {
        dos::console_write_text("OUTDROP: " + dos::visible_text(e.what()) + "\n");
        return outdrop_exit::kSettings;
    }
    const OutboundCounts counts = run_outbound(mailtree::gateway(root, gateway), *map);
    return counts.waiting ? outdrop_exit::kWaiting : outdrop_exit::kDone;
}

}  // namespace qb::internet::outbound

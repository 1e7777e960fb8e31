#include "tools/indrop3/mailbox.h"

#include <memory>
#include <optional>
#include <string_view>

#include "admin/program.h"
#include "core/note_name.h"
#include "mailtree/mailtree.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "router/events.h"
#include "router/reader.h"
#include "tools/indrop3/rewrite.h"

namespace qb::indrop3 {
namespace {

constexpr int kParcelAttempts = 8;
constexpr int kQueueAttempts = 9;
constexpr std::size_t kWriteBlock = 4096;
constexpr std::size_t kBatch = 16;

constexpr std::string_view kTaken = mailtree::kGroupTaken;
constexpr std::string_view kOutput = mailtree::kGroupOutput;
constexpr std::string_view kComplete = mailtree::kGroupComplete;

bool is_file(const std::string& path) {
    return dos::entry_kind(path) == dos::EntryKind::kFile;
}

// A message read for its headers, through the router's own index.
struct Indexed {
    std::unique_ptr<router::MessageReader> reader;
    ScannedMessage message;
    bool ok = false;
};

class Mailbox {
  public:
    Mailbox(const Directories& dirs, const std::vector<std::string>& members)
        : dirs_(dirs), members_(members), log_(router::EventLog::Console{}) {
        log_.set_quiet(true);
    }

    void run() {
        walk("*" + std::string(kComplete), [this](const std::string& name) { finish_left(name); });
        walk("*" + std::string(kTaken), [this](const std::string& name) { work(name); });
        walk("*.", [this](const std::string& name) { take(name); });
        hand_on();
    }

  private:
    std::string path(std::string_view name, std::string_view extension = {}) const {
        return dos::join_path(dirs_.mailbox, std::string(name) + std::string(extension));
    }

    template <class F>
    void walk(std::string_view pattern, F handle) {
        dos::Search search;
        for (dos::Error e = search.first(dos::join_path(dirs_.mailbox, pattern), 0); e == dos::kOk;
             e = search.next()) {
            const std::string& found = search.entry().name;
            if (dos::holds_path_syntax(found)) continue;
            handle(found.substr(0, found.find('.')));
        }
    }

    Indexed index(const std::string& file) {
        Indexed x;
        x.reader = std::make_unique<router::MessageReader>(log_, "", dirs_.mailbox, "");
        router::OpenedSource opened = router::open_source(file);
        if (!opened.source || !x.reader->inspect_from(std::move(opened.source))) return x;
        x.message = scan(*x.reader);
        x.ok = x.message.result == Scan::kOk;
        return x;
    }

    // The parcel file a name stands for: the name as written, or cut to
    // eight characters when only that is there; empty when neither is.
    // Only a plain DOS name is looked up, so no message reaches elsewhere.
    std::string parcel_of(const std::string& name) const {
        for (const std::string& candidate : {name, name.substr(0, kCutNameLength)}) {
            if (dos::is_dos_file_name(candidate) &&
                is_file(dos::join_path(dirs_.group_parcels, candidate)))
                return candidate;
        }
        return {};
    }

    std::optional<std::string> free_parcel_name() const {
        for (int attempt = 0; attempt < kParcelAttempts; ++attempt) {
            std::string name = fresh_name();
            if (!dos::exists(dos::join_path(dirs_.shared_parcels, name))) return name;
        }
        return std::nullopt;
    }

    // A message arrived under a name that a kept message of an earlier run
    // still uses: it moves aside under a name of its own.
    bool move_aside(std::string& name) {
        for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
            std::string other = fresh_name();
            bool free = true;
            for (std::string_view ext : {std::string_view(), kTaken, kOutput, kComplete})
                free = free && !dos::exists(path(other, ext));
            if (free && dos::rename(path(name), path(other)) == dos::kOk) {
                name = other;
                return true;
            }
        }
        return false;
    }

    void take(std::string name) {
        if (dos::exists(path(name, kTaken)) || dos::exists(path(name, kComplete))) {
            if (!move_aside(name)) return;
        }
        if (dos::Error e = dos::rename(path(name), path(name, kTaken))) admin::program_error(e);
        work(name);
    }

    // <name>.IN to a written <name>.OUT, handed on with its batch; a
    // message that cannot be handed on stays as <name>.IN, unchanged.
    void work(const std::string& name) {
        Indexed in = index(path(name, kTaken));
        if (!in.ok) return;
        Pending p{name, in.message.attachments, {}, {}};
        std::vector<std::string> parcels;
        for (const std::string& a : in.message.attachments) {
            parcels.push_back(parcel_of(a));
            auto fresh = free_parcel_name();
            if (parcels.back().empty() || !fresh) return;
            // One file cannot be moved twice.
            for (std::size_t j = 0; j + 1 < parcels.size(); ++j)
                if (dos::same_name(parcels[j], parcels.back())) return;
            p.new_names.push_back(*fresh);
        }
        auto out = write_output(name, in, p.new_names);
        if (!out) return;
        p.out = std::move(*out);
        batch_.push_back(std::move(p));
        if (batch_.size() >= kBatch) hand_on();
    }

    std::optional<dos::File> write_output(const std::string& name, Indexed& in,
                                          const std::vector<std::string>& new_names) {
        const std::string out_path = path(name, kOutput);
        auto out = dos::create_temporary(out_path);
        if (!out) admin::program_error(admin::io_error_number(out.error(), admin::IoCall::kOpen));
        std::string buffer;
        dos::Error write_error = dos::kOk;
        const auto drain = [&] {
            if (write_error == dos::kOk && !buffer.empty())
                write_error = out->write_exact(buffer.data(), buffer.size());
            buffer.clear();
            return write_error == dos::kOk;
        };
        const bool ok =
            rewrite(*in.reader, in.message, members_, new_names, [&](std::string_view s) {
                buffer.append(s);
                return buffer.size() < kWriteBlock || drain();
            });
        drain();
        if (write_error != dos::kOk || !ok) {
            out->close();
            dos::remove(out_path);
            if (write_error != dos::kOk)
                admin::program_error(admin::io_error_number(write_error, admin::IoCall::kWrite));
            return std::nullopt;  // the message could not be read to its end
        }
        return std::move(*out);
    }

    // The batch's new messages made durable, marked complete (.IN to .END),
    // their attachments moved, and they into the send queue: one round of
    // flushes for each step, so a power cut finds every step's outcome
    // whole before the next one starts.
    void hand_on() {
        for (Pending& p : batch_) {
            dos::Error e = p.out.flush();
            if (e == dos::kOk) e = p.out.close();
            if (e != dos::kOk)
                admin::program_error(admin::io_error_number(e, admin::IoCall::kWrite));
        }
        std::erase_if(batch_, [&](const Pending& p) {
            return dos::rename(path(p.name, kTaken), path(p.name, kComplete)) != dos::kOk;
        });
        if (!batch_.empty()) dos::flush_directory(dirs_.mailbox);
        finish(false);
    }

    // <name>.END of an earlier run: its new message is complete (or already
    // in the send queue, when <name>.OUT has gone).
    void finish_left(const std::string& name) {
        if (!is_file(path(name, kOutput))) {
            dos::remove(path(name, kComplete));
            return;
        }
        Indexed in = index(path(name, kComplete));
        Indexed out = index(path(name, kOutput));
        if (!in.ok || !out.ok || in.message.attachments.size() != out.message.attachments.size())
            return;
        batch_.push_back(Pending{name, in.message.attachments, out.message.attachments, {}});
        finish(true);
    }

    // Attachments to the shared parcel directory, then the new messages into
    // the send queue; a message whose move fails keeps its files.
    void finish(bool resumed) {
        bool moved = false;
        std::erase_if(batch_, [&](const Pending& p) {
            for (std::size_t i = 0; i < p.parcels.size(); ++i) {
                const std::string to = dos::join_path(dirs_.shared_parcels, p.new_names[i]);
                // The new name was free when drawn: resumed, a file there was
                // moved before the stop (a file of the old name may since
                // have come anew); otherwise someone took the name meanwhile.
                if (is_file(to)) {
                    if (resumed) continue;
                    return true;
                }
                const std::string from = parcel_of(p.parcels[i]);
                if (from.empty() ||
                    dos::rename(dos::join_path(dirs_.group_parcels, from), to) != dos::kOk)
                    return true;
                moved = true;
            }
            return false;
        });
        if (moved) dos::flush_directory(dirs_.shared_parcels);
        std::erase_if(batch_, [&](const Pending& p) {
            for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
                if (dos::rename(path(p.name, kOutput),
                                dos::join_path(dirs_.send_queue, fresh_name())) == dos::kOk)
                    return false;
            }
            return true;
        });
        if (!batch_.empty()) dos::flush_directory(dirs_.send_queue);
        for (const Pending& p : batch_) dos::remove(path(p.name, kComplete));
        batch_.clear();
    }

    // A message whose new message is written, waiting for its batch.
    struct Pending {
        std::string name;
        std::vector<std::string> parcels, new_names;  // as the message names them, and new
        dos::File out;
    };

    const Directories& dirs_;
    const std::vector<std::string>& members_;
    router::EventLog log_;
    std::vector<Pending> batch_;
};

}  // namespace

std::string fresh_name() {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name;
    for (int i = 0; i < 8; ++i)
        name +=
            kChars[static_cast<std::size_t>(core::random_number(static_cast<int>(kChars.size())))];
    return name;
}

void distribute(const Directories& dirs, const std::vector<std::string>& members) {
    Mailbox(dirs, members).run();
}

}  // namespace qb::indrop3

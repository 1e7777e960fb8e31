#include "inbound/batch.h"

#include <cstdlib>
#include <string_view>

#include "core/errors.h"
#include "core/files.h"
#include "core/note_name.h"
#include "core/smf_items.h"
#include "core/translator_cli.h"
#include "inbound/attachments.h"
#include "inbound/signal.h"
#include "mailtree/mailtree.h"
#include "platform/dos/names.h"

namespace qb::inbound {
namespace {

constexpr std::size_t kMaxParcelName = 12;

std::string journal_path(const RunRecord& run) {
    return core::join_path(run.mailbox_dir, mailtree::kTranslatorJournal);
}

// A journal key: the message's name and what becomes of it ("-1" deleted,
// else its B-code), with the identity of its file.
std::string key_of(const std::string& name, int result_code, const std::string& identity) {
    return core::input_key(name + ' ' + std::to_string(result_code), identity);
}

std::string deleting_name(std::string_view message) {
    return std::string(message) + std::string(mailtree::kDelivered);
}

// The parcel files an SMF file's Attachment headers name, as the
// translation took them (the first 12 characters of each item).
std::vector<std::string> parcel_files_of(std::string_view path) {
    std::vector<std::string> out;
    for (const std::string& item : core::attachment_items(core::read_whole_file(path))) {
        std::string parcel = item.substr(0, kMaxParcelName);
        if (plain_parcel_name(parcel)) out.push_back(parcel);
    }
    return out;
}

void delete_with_parcels(const RunRecord& run, const std::string& deleting) {
    for (const std::string& parcel : parcel_files_of(core::join_path(run.mailbox_dir, deleting)))
        core::delete_file(core::join_path(run.parcel_dir, parcel));
    core::delete_file(core::join_path(run.mailbox_dir, deleting));
}

}  // namespace

Batch::Batch(RunRecord& run) : run_(run) {
    if (run.delete_inputs) group_.set_journal(journal_path(run));
}

void Batch::add_note() {
    if (notes_.empty()) notes_.reserve(kMessages);  // a committed batch took the room along
    notes_.push_back(
        Note{std::move(run_.delivered_note), std::move(run_.note_temp), {}, run_.note_kind, {}});
}

// The notes' names are drawn together: each free in the user directory as
// written and apart from the others.
void Batch::name_notes() {
    const std::vector<std::string> names = core::free_names(
        run_.user_dir, notes_.size(),
        [this](std::size_t i) { return core::make_note_name(notes_[i].kind); },
        [](std::string_view) { return false; });
    for (std::size_t i = 0; i < notes_.size(); ++i)
        notes_[i].path = core::join_path(run_.user_dir, names[i]);
}

// The input follows the note made of it.
void Batch::add_input(Input input) {
    if (!notes_.empty() && notes_.back().key.empty()) {
        std::string identity = run_.current_identity;
        if (identity.empty()) {
            auto now = dos::file_identity(core::join_path(run_.mailbox_dir, input.name));
            if (now) identity = std::move(*now);
        }
        notes_.back().key = key_of(input.name, input.result_code, identity);
    }
    if (inputs_.empty()) inputs_.reserve(kMessages);
    inputs_.push_back(std::move(input));
}

void Batch::delete_message(std::vector<std::string> parcel_files) {
    add_input(Input{run_.current_file, std::move(parcel_files), -1});
}

void Batch::set_aside(std::uint8_t result_code) {
    add_input(Input{run_.current_file, {}, result_code});
}

// A message with parcel files first takes its ".DEL" name, so that a crash
// while its parcels go leaves a record of them.
void Batch::finish(const Input& input) {
    if (input.result_code >= 0) {
        core::rename_to_b_code(run_.failed_dir, input.name,
                               static_cast<std::uint8_t>(input.result_code));
        return;
    }
    std::string message = core::join_path(run_.mailbox_dir, input.name);
    if (input.parcel_files.empty()) {
        core::delete_file(message);
        return;
    }
    std::string deleting = core::join_path(run_.mailbox_dir, deleting_name(input.name));
    core::delete_file(deleting);
    core::rename_file(message, deleting);
    for (const std::string& parcel : input.parcel_files)
        core::delete_file(core::join_path(run_.parcel_dir, parcel));
    core::delete_file(deleting);
}

void Batch::commit() {
    if (notes_.empty() && inputs_.empty()) return;
    try {
        name_notes();
    } catch (const core::Raised&) {
        // No name to be had: the messages wait for the next run.
        for (Note& n : notes_) {
            static_cast<void>(n.file.close());
            core::delete_file(n.temp);
        }
        notes_.clear();
        inputs_.clear();
        throw;
    }
    for (Note& n : notes_)
        group_.add_file_fresh(std::move(n.file), std::move(n.temp), std::move(n.path),
                              std::move(n.key));
    if (dos::Error e = group_.commit()) {
        group_.undo();
        static_cast<void>(group_.close_journal());
        notes_.clear();
        inputs_.clear();
        core::raise_host_failure(e, run_.user_dir);
        core::raise_run_time(core::kErrDosCall);
    }
    std::vector<Note> notes = std::move(notes_);
    std::vector<Input> inputs = std::move(inputs_);
    notes_.clear();
    inputs_.clear();
    for (const Input& input : inputs) finish(input);
    if (dos::Error e = group_.close_journal()) {
        core::raise_host_failure(e, journal_path(run_));
        core::raise_run_time(core::kErrDosCall);
    }
    for (const Note& n : notes) {
        run_.note_kind = n.kind;
        notify(run_);
    }
}

void Batch::commit_quietly() {
    try {
        commit();
    } catch (const core::Raised&) {
        // the first failure is the one reported
    }
}

void finish_deleted_messages(const RunRecord& run) {
    // One look for a journal, the usual case being none: the mailbox is then
    // listed at most once in the run.
    const std::string journal = journal_path(run);
    const bool journalled = dos::exists(journal);
    const std::vector<std::string> keys =
        journalled ? dos::CommitGroup::delivered(journal) : std::vector<std::string>{};
    for (const std::string& key : keys) {
        // A key that does not tell which file it meant proves nothing: its
        // message is translated again.
        std::string text, identity;
        if (!core::split_input_key(key, &text, &identity)) continue;
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos) continue;
        const std::string name = text.substr(0, blank);
        const int code = std::atoi(text.c_str() + blank + 1);
        const std::string message = core::join_path(run.mailbox_dir, name);
        // Gone: finished already. Another file: a message that came later
        // under the freed name, to be translated.
        if (!core::same_file(message, identity)) continue;
        if (code >= 0) {
            core::rename_to_b_code(run.failed_dir, name, static_cast<std::uint8_t>(code));
            continue;
        }
        const std::string deleting = core::join_path(run.mailbox_dir, deleting_name(name));
        core::delete_file(deleting);
        core::rename_file(message, deleting);
    }
    if (dos::Error e = journalled ? dos::CommitGroup::remove_journal(journal) : dos::kOk) {
        core::raise_host_failure(e, journal);
        core::raise_run_time(core::kErrDosCall);
    }
    core::FileSearch search;
    std::vector<std::string> found;
    std::string pattern = core::join_path(run.mailbox_dir, "*" + std::string(mailtree::kDelivered));
    for (bool more = search.first(pattern); more; more = search.next())
        found.push_back(search.name());
    for (const std::string& name : found) delete_with_parcels(run, name);
}

void clear_temporaries(const RunRecord& run) {
    for (const std::string& temp :
         core::reserved_temporaries(run.outbound_dir, mailtree::kIncomingTempPrefix))
        core::delete_file(temp);
}

}  // namespace qb::inbound

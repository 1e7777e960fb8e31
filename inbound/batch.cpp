#include "inbound/batch.h"

#include <string_view>

#include "core/errors.h"
#include "core/files.h"
#include "core/smf_items.h"
#include "core/translator_cli.h"
#include "inbound/attachments.h"
#include "inbound/signal.h"

namespace qb::inbound {
namespace {

constexpr std::string_view kDeleting = ".DEL";
constexpr std::size_t kMaxParcelName = 12;

std::string deleting_name(std::string_view message) {
    return std::string(message) + std::string(kDeleting);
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

void Batch::add_note() {
    std::string path = core::join_path(run_.user_dir, run_.note_name);
    group_.add_file(std::move(run_.delivered_note), path);
    notes_.push_back(Note{std::move(path), run_.note_kind});
}

void Batch::delete_message(std::vector<std::string> parcel_files) {
    inputs_.push_back(Input{run_.current_file, std::move(parcel_files), -1});
}

void Batch::set_aside(std::uint8_t result_code) {
    inputs_.push_back(Input{run_.current_file, {}, result_code});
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
    std::string deleting = deleting_name(input.name);
    core::delete_file(core::join_path(run_.mailbox_dir, deleting));
    core::rename_file(message, core::join_path(run_.mailbox_dir, deleting));
    for (const std::string& parcel : input.parcel_files)
        core::delete_file(core::join_path(run_.parcel_dir, parcel));
    core::delete_file(core::join_path(run_.mailbox_dir, deleting));
}

void Batch::commit() {
    if (notes_.empty() && inputs_.empty()) return;
    if (dos::Error e = group_.commit()) {
        group_.clear();
        for (const Note& n : notes_) static_cast<void>(dos::remove(n.path));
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
    core::FileSearch search;
    std::vector<std::string> found;
    std::string pattern = core::join_path(run.mailbox_dir, "*" + std::string(kDeleting));
    for (bool more = search.first(pattern); more; more = search.next())
        found.push_back(search.name());
    for (const std::string& name : found) delete_with_parcels(run, name);
}

}  // namespace qb::inbound

// The routing pass and the delivery of copies: destinations, the copy
// layout, attachment copies and the finish deletions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailtree/mailtree.h"
#include "platform/dos/file.h"
#include "router/batch.h"
#include "router/reader.h"
#include "router/router.h"

namespace qb::router {

// A delivered message being deleted with its attachments is renamed to this
// first, so that an interrupted run can finish the deletions later.
inline constexpr std::string_view kFinishingSuffix = ".del";

struct Destination {
    std::string dir;  // empty when the directory does not exist
    std::string parcel_dir;
    bool gateway = false;
};

// Where mail for this address goes: a gateway's "out" or the user's inbox.
Destination lookup_destination(const Router& router, const MailAddress& address);

// A file being written under a reserved temporary name, buffered,
// remembering the first failure so that a sequence of steps can run to its
// end. A failure of the disk is told apart from one of the message.
class OutputFile {
  public:
    // Reserves a fresh name in dir (Batch::reserve) and creates its temporary.
    bool create(Batch& batch, const std::string& dir);
    void write(std::string_view bytes);
    // Copies [*copy_position, end) of the source, dropping carriage returns
    // when asked, and moves *copy_position to end.
    void copy_range(ByteSource& source, std::uint64_t* copy_position, std::uint64_t end,
                    bool remove_cr);
    void fail() { ok_ = false; }
    // Writes out what is buffered; false when any step so far failed.
    bool complete();
    // The temporary's path, and the name it is to take.
    const std::string& path() const { return out_.temp; }
    const std::string& final_name() const { return out_.final_name; }
    // The failure of the disk that stopped it, or kOk.
    qb::dos::Error device_error() const { return device_error_; }
    // Closes and deletes the temporary file.
    void discard();
    // The complete file, for the batch to commit.
    Reserved take() { return std::move(out_); }

  private:
    bool drain();
    void failed_writing(qb::dos::Error e);

    Reserved out_;
    std::string buffer_;
    bool ok_ = false;
    qb::dos::Error device_error_ = qb::dos::kOk;
};

// Creates a fresh temporary in the destination (event 16 when it cannot,
// or a stop when the disk fails) and writes the 0x03 line; false when there
// is no destination or no file.
bool start_copy(Router& router, Batch& batch, const Destination& dest, OutputFile& out);
// Copies the rest of the header block without carriage returns, then the
// body byte for byte.
void copy_rest(MessageReader& reader, OutputFile& out, std::uint64_t* copy_position);
// Copies every attachment to parcel_dir into *copies, and gives the line
// that lists them; false when one cannot be copied (the copies made are
// discarded), unless skip_unreadable passes over those that cannot be read.
bool copy_attachments(Router& router, Batch& batch, MessageReader& reader,
                      const std::string& parcel_dir, std::vector<Reserved>* copies,
                      std::string* line, bool skip_unreadable);
// Ends a copy: handed to the batch when complete, else discarded (and the
// run stopped when the disk failed). False when not delivered.
bool hand_over(Batch& batch, OutputFile& out, std::vector<Reserved>& attachments, std::string keys);

// Writes items joined by ", " and wrapped before column 78, as the envelope
// and attachment lines are (the envelope never wraps before its first item).
std::string wrapped_list(std::string_view label, const std::vector<std::string>& items,
                         bool wrap_first);

struct RouteTally {
    int delivered = 0;        // copies written now or by an earlier run
    std::string failed_keys;  // ",2,5": the numbers of the recipients that failed
};
// Routes to every recipient not yet served; true when none failed.
bool route_message(Router& router, MessageReader& reader, Batch& batch, RouteTally* tally);
// Deletes a routed message and its attachment files (names in parcel_dir).
void finish_message(Router& router, const std::string& path, const std::string& parcel_dir,
                    const std::vector<std::string>& attachments);
// Completes the deletions of messages left under the finishing suffix.
void finish_interrupted(Router& router, const std::string& source_name,
                        const std::string& message_dir, const std::string& parcel_dir);
// Takes up what a run cut short left before any gateway program runs: one
// may take a copy that run named and write a file at its temporary's name.
void take_up_cut_short_run(Router& router);
// One pass over every source; false when a failure of the disk stopped it.
bool routing_pass(Router& router);

}  // namespace qb::router

// The messages of a run go in batches: their notes are written under
// reserved temporaries and flushed together, then named; only then are the
// messages deleted (with their parcel files) or set aside under their
// B-codes, and the user's workstation signalled. A crash loses no message; a journal beside the
// messages names what each delivered note was made from, so that the next
// run finishes the messages already delivered instead of delivering them
// again (and takes a message that came later under a freed name for new).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inbound/run.h"
#include "platform/dos/commit.h"

namespace qb::inbound {

class Batch {
  public:
    static constexpr std::size_t kMessages = 16;

    explicit Batch(RunRecord& run);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // The note just delivered (run.delivered_note under run.note_temp); its
    // name in the user directory is drawn when the batch is committed.
    void add_note();
    // What becomes of the current message once the batch is durable.
    void delete_message(std::vector<std::string> parcel_files);
    void set_aside(std::uint8_t result_code);

    bool full() const { return notes_.size() >= kMessages; }
    // Flushes the notes, names them, flushes their directory, then deletes
    // or renames the messages, removes the journal and signals each note.
    // When a step fails the batch's notes are removed and the failure
    // raised: the messages wait for the next run.
    void commit();
    // After a raise: commits what is done, a second failure swallowed.
    void commit_quietly();

  private:
    struct Input {
        std::string name;
        std::vector<std::string> parcel_files;
        int result_code = -1;  // -1: delete; else the B-code
    };
    struct Note {
        dos::File file;
        std::string temp, path;
        std::uint8_t kind = 0;
        std::string key;  // the journal's: the input made into it
    };
    void add_input(Input input);
    void name_notes();
    void finish(const Input& input);

    RunRecord& run_;
    dos::CommitGroup group_;
    std::vector<Note> notes_;
    std::vector<Input> inputs_;
};

// What a crash left: a message under its ".DEL" name was delivered and is
// being deleted; its parcel files, then it, are deleted now. So are the
// messages the journal shows delivered that still stand as the very files
// it names, or they are set aside under their B-codes; a message that came
// later under a freed name is another file, and is translated.
void finish_deleted_messages(const RunRecord& run);
// Notes a run cut short left under their temporaries are removed: their
// messages are translated again.
void clear_temporaries(const RunRecord& run);

}  // namespace qb::inbound

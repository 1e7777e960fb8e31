// Group commit of the router's output: the copies of a batch of messages are
// written under reserved temporary names, flushed together, named, their
// directories flushed once, and only then are the messages finished.
//
// A journal at the mail root makes a batch cut short (a crash, a full disk)
// safe to take up again: before a temporary is created its name is noted;
// before the batch is committed each copy is noted with the message and the
// recipients it serves, and the journal is flushed with the copies. The next
// run (or the same run, after a failure) removes every temporary still
// there, with the attachment copies of any copy that did not take its name,
// and remembers the recipients whose copy did: they are not sent another.
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/commit.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "router/reader.h"
#include "router/router.h"

namespace qb::router {

class KeptApart;

// The key of the failure notice among a message's served recipients.
inline constexpr std::string_view kNoticeKey = "n";

// A reserved output: <dir>\hbNNNNNN.out, to become <dir>\hbNNNNNN.
struct Reserved {
    qb::dos::File file;
    std::string temp;        // full path
    std::string final_name;  // name only
};

class Batch {
  public:
    Batch(Router& router, KeptApart& kept);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Takes up what a run cut short left in the journal; false when stopped.
    bool recover();
    // The same without the event: false when the journal could not be taken up.
    bool take_up();

    // A fresh name in dir whose temporary is created; the error when none.
    qb::dos::Result<Reserved> reserve(const std::string& dir);

    // The message about to be routed; what earlier runs served of it.
    void begin_message(const MessageReader& reader);
    bool served(std::string_view key) const { return served_.count(std::string(key)) != 0; }

    // A complete copy and the attachment copies it lists, serving keys
    // (recipient numbers, or the notice key with the failed recipients).
    void add_copy(std::vector<Reserved> attachments, Reserved copy, std::string keys);
    // The message is routed: deleted with its attachments, or set aside, at commit.
    void end_message(MessageReader& reader, bool set_aside);

    bool full() const;
    // Commits the batch and finishes its messages; false when stopped.
    bool commit();
    // Stops the run after a failure of the disk at path: event 30, and the
    // batch is taken up again from the journal.
    void stop(const std::string& path, qb::dos::Error error);
    bool stopped() const { return stopped_; }
    // At the end of a pass: the journal goes when it holds nothing to take up.
    void close_journal();

  private:
    struct Group {
        std::vector<Reserved> attachments;
        Reserved copy;
        std::string keys;
    };
    struct Finish {
        std::string path, parcel_dir, identity;
        qb::dos::FoundEntry found;
        std::vector<std::string> attachments;
        bool set_aside = false;
        std::vector<Group> groups;
    };

    void sweep(const std::string& dir);
    bool append(const std::string& lines);
    bool open_journal();
    void finish(const Finish& f);
    void forget_outputs();

    Router& router_;
    KeptApart& kept_;
    std::string journal_path_;
    qb::dos::File journal_;
    qb::dos::Error journal_error_ = qb::dos::kOk;
    bool journal_at_end_ = false;  // the handle's position is the journal's end
    std::vector<Finish> messages_;
    std::set<std::string> served_;  // of the current message
    // Per message identity: the keys served by copies already named.
    std::map<std::string, std::set<std::string>> earlier_;
    std::set<std::string> journal_names_;  // every name the journal holds
    std::set<std::string> swept_;          // directories swept this pass
    std::size_t files_ = 0;
    bool stopped_ = false;
};

// "path\tsize\tdate\ttime\tfile": a message as the journal knows it, so that
// a new message that later takes the same name is not taken for it, even
// when its size and time agree (file: the identity of the file opened).
std::string message_identity(std::string_view path, const qb::dos::FoundEntry& found,
                             std::string_view file_identity);

}  // namespace qb::router

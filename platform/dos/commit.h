// Group commit: the outputs of several pieces of work made durable with one
// round of flushes, and their inputs deleted only afterwards.
//
// A program writes each output under a temporary name and hands it over
// with the name it is to take. commit() then, in this order:
//   1. flushes every file, back to back (DOS: commit file, 68h);
//   2. gives each file its final name, never replacing (56h), in the order
//      handed over;
//   3. flushes each directory that gained or keeps a file, once;
//   4. deletes the sources (41h), in the order handed over.
// A file under its final name is thus always flushed, and a source is
// deleted only after every output is durable: a crash or power cut may leave
// temporaries or repeat the whole group, never lose it. On this disk a round
// of flushes costs about one flush, whatever the number of files. When a step
// fails the commit stops there: no source is deleted after a failed flush or
// rename. QB_NOSYNC skips the flushes; QB_FAULT's "flush" also fails a
// directory's flush.
//
// A journal keeps a kill between naming and deleting from costing the whole
// group again: once the files are flushed and before the first takes its
// final name, the journal holds each file's name with the key of the input
// it was made from, and is flushed. The next run asks which keys have every output
// under its final name (delivered) and finishes those inputs instead of
// redoing them; an input whose outputs are not all there is done again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file.h"

namespace qb::dos {

class CommitGroup {
  public:
    // A written file, its handle open or already closed, under temp_path;
    // final_path empty: it keeps its name and is only flushed. key: the
    // input it was made from, for the journal ("" = not journalled).
    void add_file(File file, std::string temp_path, std::string final_path = {},
                  std::string key = {});
    // The same for a final name the caller drew afresh and found free as
    // written (exists_as_written): it is taken as written, with no look for
    // it in another case, so that a directory that only takes such names
    // is never listed (as create_new_as_written).
    void add_file_fresh(File file, std::string temp_path, std::string final_path,
                        std::string key = {});
    // An input to delete once every output is durable.
    void add_source(std::string path);

    // Where commit() records the group's keys (written afresh each commit,
    // under the name as written: the program looks for a stale one at its
    // start).
    void set_journal(std::string path) { journal_path_ = std::move(path); }
    // The four steps; the first error, with the group kept as it stood. The
    // journal stays until close_journal(): the caller deletes its inputs first.
    Error commit();
    // Removes the journal once the inputs of the committed keys are finished.
    Error close_journal() { return remove_journal(journal_path_); }
    static Error remove_journal(std::string_view path);
    // The keys of a journal left by a run cut short whose outputs all stand
    // under their final names (none when there is no journal; a torn last
    // line is no record).
    static std::vector<std::string> delivered(std::string_view journal_path);
    // How many files took their final names in the last commit(), and the
    // path (a file, or a directory being flushed) at which it stopped.
    std::size_t renamed() const { return renamed_; }
    const std::string& failed_at() const { return failed_at_; }
    // Deletes the files still waiting for their final names and forgets the
    // group (files that only keep their names stay).
    void discard();
    // After a commit that failed before deleting any source: removes every
    // file of the group, under the final name it took or its temporary (a
    // file under its final name is whole, but its input is kept and makes
    // it again), and forgets the group.
    void undo();
    // Whether a file of the group is to take this final name.
    bool takes(std::string_view final_path) const;
    // Forgets the group without touching any file.
    void clear();

    bool empty() const { return files_.empty() && sources_.empty(); }
    std::size_t file_count() const { return files_.size(); }

  private:
    struct Entry {
        File file;
        std::string temp, final_path, key;
        std::uint64_t final_hash = 0;  // name_hash of final_path, for takes()
        bool fresh = false;            // final_path taken as written
        bool renamed = false;
    };
    std::vector<Entry> files_;
    std::vector<std::string> sources_;
    Error write_journal(File* out);
    bool names_apart() const;

    std::size_t renamed_ = 0;
    bool sources_touched_ = false;
    std::string failed_at_;
    std::string journal_path_;
};

}  // namespace qb::dos

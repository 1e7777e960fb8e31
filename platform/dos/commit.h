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
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/file.h"

namespace qb::dos {

class CommitGroup {
  public:
    // A written file, its handle open or already closed, under temp_path;
    // final_path empty: it keeps its name and is only flushed.
    void add_file(File file, std::string temp_path, std::string final_path = {});
    // An input to delete once every output is durable.
    void add_source(std::string path);

    // The four steps; the first error, with the group kept as it stood.
    Error commit();
    // How many files took their final names in the last commit(), and the
    // path (a file, or a directory being flushed) at which it stopped.
    std::size_t renamed() const { return renamed_; }
    const std::string& failed_at() const { return failed_at_; }
    // Deletes the files still waiting for their final names and forgets the
    // group (files that only keep their names stay).
    void discard();
    // Forgets the group without touching any file.
    void clear();

    bool empty() const { return files_.empty() && sources_.empty(); }
    std::size_t file_count() const { return files_.size(); }

  private:
    struct Entry {
        File file;
        std::string temp, final_path;
        bool renamed = false;
    };
    std::vector<Entry> files_;
    std::vector<std::string> sources_;
    std::size_t renamed_ = 0;
    std::string failed_at_;
};

}  // namespace qb::dos

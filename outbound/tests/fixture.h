// A scratch installation in which the built INDROP1 runs, and readers of
// the SMF files it leaves.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/scratch_dir.h"
#include "outbound/tests/note_bytes.h"
#include "platform/dos/file.h"

namespace qb::outbound::testing {

struct RunResult {
    int exit_code = -1;
    std::string output;
};

// An installation: prog\ (INDROP1, TEMPLATE.CAT, address book), RP\ (the
// outbound directory) and MAIL\SND, MAIL\PARCEL.
class Installation {
  public:
    // With shipped_data the installation holds the built TEMPLATE.CAT, the
    // sample address book and INDROP2 too.
    explicit Installation(bool shipped_data = false);
    const core::testing::ScratchDir& dir() const { return dir_; }
    void put_catalog(std::string_view bytes) const;
    std::string put_note(std::string_view name, const NoteSpec& note) const;
    // Runs INDROP1 with the words before the two directories, and extra
    // environment entries ("NAME=value").
    RunResult run(std::string_view switches = "", const std::vector<std::string>& env = {}) const;
    RunResult run_words(const std::vector<std::string>& words,
                        const std::vector<std::string>& env = {}) const;

    std::vector<std::string> files(std::string_view subdir) const;
    std::string read(std::string_view path) const { return dir_.read(path); }
    std::string outbound_dir() const { return dir_.dos("RP"); }
    std::string send_queue_dir() const { return dir_.dos("MAIL/SND"); }

  private:
    core::testing::ScratchDir dir_;
};

// Runs a program and waits; stdout and stderr are returned together.
RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& env);

// The header lines of an SMF file up to the blank line, CR LF removed.
std::vector<std::string> smf_lines(std::string_view smf);
// Header values by name (continuations joined without their first byte).
std::multimap<std::string, std::string> smf_headers(std::string_view smf);
// The text after the blank line.
std::string smf_body(std::string_view smf);

}  // namespace qb::outbound::testing

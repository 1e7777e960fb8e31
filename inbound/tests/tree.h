// Test fixture: a temporary mail tree with an installed INDROP2 (program
// directory with TEMPLATE.CAT and the sample address book), a mailbox, its
// parcel directory, a user directory and the RP / RP\SQ directories; runs
// the built program on it and reads the notes it leaves.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qb::inbound::testing {

namespace fs = std::filesystem;

struct RunResult {
    int exit_code = -1;
    std::string output;
};

// A decoded note file.
struct NoteView {
    struct Attachment {
        std::uint32_t length = 0;
        std::uint16_t time = 0;
        std::uint16_t date = 0;
        std::string name;
        std::string data;
    };
    struct Record {
        std::uint8_t header[10] = {};
        std::string data;
        std::uint16_t length() const {
            return static_cast<std::uint16_t>(header[0] | header[1] << 8);
        }
        std::uint8_t kind() const { return header[2]; }
        std::uint8_t type() const { return header[9]; }
        std::string text() const { return data.substr(0, data.find('\0')); }
    };
    std::uint32_t body_size = 0;
    std::uint32_t body_offset = 0;
    std::vector<Attachment> attachments;
    std::uint8_t block[12] = {};
    std::vector<Record> records;
    std::vector<std::uint32_t> data_offsets;  // of each record, as without attachments

    std::uint16_t cursor() const { return static_cast<std::uint16_t>(block[3] | block[4] << 8); }
    std::uint32_t flags() const {
        return block[8] | block[9] << 8 | block[10] << 16 |
               static_cast<std::uint32_t>(block[11]) << 24;
    }
    // The first record of a type, or nullptr.
    const Record* find(std::uint8_t type) const;
    std::vector<const Record*> all(std::uint8_t type) const;
    // The record whose data the cursor names, or nullptr.
    const Record* at_cursor() const;
};

// Reads and checks a note (sizes, offsets, end word); fails the test on a malformed file.
NoteView read_note(const fs::path& path);

// Note text bytes shown readably: 0xD4 as "|", 0xD5 as "~".
std::string readable(const std::string& text);

class Tree {
  public:
    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    fs::path root, program_dir, mailbox, parcel, user, outbound, signal_dir;

    // DOS form of a host path (drive C: is the host root).
    static std::string dos(const fs::path& p) { return "C:" + p.string(); }

    void write(const fs::path& path, const std::string& bytes) const;
    std::string read(const fs::path& path) const;
    // A message in the mailbox; lines joined with CR LF.
    void message(const std::string& name, const std::vector<std::string>& lines) const;
    void parcel_file(const std::string& name, const std::string& bytes) const;

    // Runs INDROP2 with these words after the program name; env adds to the
    // environment (QB_NOSYNC and a fixed QB_CLOCK are always set).
    RunResult run(const std::vector<std::string>& words,
                  const std::map<std::string, std::string>& env = {},
                  const fs::path& cwd = {}) const;
    // Runs with the mailbox and user directory as the positional words.
    RunResult run_default(const std::vector<std::string>& switches = {},
                          const std::map<std::string, std::string>& env = {}) const;

    std::vector<fs::path> notes() const;  // *.QBI in the user directory
    std::vector<std::string> names(const fs::path& dir) const;
    // Notes still under their temporaries in RP.
    std::vector<std::string> temporary_notes() const;
};

}  // namespace qb::inbound::testing

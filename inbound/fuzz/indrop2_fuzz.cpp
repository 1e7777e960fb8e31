// Fuzzes the whole message-to-note conversion: each input becomes the one
// message of a mailbox in a temporary tree, and INDROP2's body runs on it
// (translation, or B-code rename and error note). Any input must end in a
// delivered note or a renamed message, never in a crash, a fatal stop or
// a leftover temporary note.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "inbound/indrop2.h"
#include "platform/dos/path.h"

namespace fs = std::filesystem;

namespace {

struct FuzzTree {
    fs::path root, mailbox, parcel, user, outbound;
    std::string mailbox_dos, user_dos;

    FuzzTree() {
        std::string tmpl = (fs::temp_directory_path() / "indrop2-fuzz-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        fs::path prog = root / "prog";
        mailbox = root / "mhs" / "qb";
        parcel = root / "mhs" / "iparcel";
        user = root / "mail" / "user";
        outbound = root / "mail" / "rp";
        for (const fs::path& d : {prog, mailbox, parcel, user, outbound}) fs::create_directories(d);
        fs::copy_file(fs::path(QB_DATA) / "TEMPLATE.CAT", prog / "TEMPLATE.CAT");
        for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"}) {
            fs::copy_file(fs::path(QB_DATA) / "sample" / f, prog / f);
        }
        qb::dos::set_program_path((prog / "indrop2").c_str());
        mailbox_dos = "C:" + mailbox.string();
        user_dos = "C:" + user.string();
        setenv("QB_NOSYNC", "1", 1);
    }

    void reset_files() const {
        for (const fs::path& d : {mailbox, parcel, user, outbound}) {
            for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
        }
        write(parcel / "P1", "first parcel file");
        write(parcel / "P2", std::string(3000, 'p'));
    }

    static void write(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
};

const FuzzTree& tree() {
    static FuzzTree t;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzTree& t = tree();
    t.reset_files();
    FuzzTree::write(t.mailbox / "FUZZ", std::string(reinterpret_cast<const char*>(data), size));
    std::string arg0 = "indrop2", arg1 = t.mailbox_dos, arg2 = t.user_dos;
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    try {
        if (qb::inbound::indrop2(3, argv) != 0) std::abort();
    } catch (const qb::core::Raised&) {
        std::abort();  // would be a fatal stop of the program
    }
    for (const auto& e : fs::directory_iterator(t.outbound))
        if (e.path().extension() == ".TMP") std::abort();  // a temporary note left
    // The message went through (a note, input gone) or failed (renamed, error note).
    std::size_t notes = 0;
    for (const auto& e : fs::directory_iterator(t.user)) notes += e.path().extension() == ".QBI";
    if (notes != 1) std::abort();
    return 0;
}

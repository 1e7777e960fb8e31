// Any bytes as an outgoing note: INDROP1 runs in-process over a scratch
// installation holding that one note. Whatever the bytes, the note must be
// translated or renamed to a B-code, and neither a temporary message nor
// parcel copies of a failed note may stay behind.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/fuzz/fuzz_file.h"
#include "outbound/indrop1.h"
#include "outbound/tests/note_bytes.h"
#include "platform/dos/path.h"

namespace fs = std::filesystem;
using namespace qb::outbound::testing;

namespace {

struct Tree {
    std::string root;
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "qbfuzz1.XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (const char* d : {"prog", "RP", "MAIL/SND", "MAIL/PARCEL"})
            fs::create_directories(root + "/" + d);
        put_empty_book(root + "/prog");
        write_host_file(root + "/prog/TEMPLATE.CAT", catalog_bytes(all_outbound_classes()));
        qb::dos::set_program_path((root + "/prog/INDROP1").c_str());
        ::setenv("QB_NOSYNC", "1", 1);
    }
    void clear(const char* sub) {
        for (const auto& e : fs::directory_iterator(root + "/" + sub)) fs::remove(e.path());
    }
    std::size_t count(const char* sub) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root + "/" + sub)) ++n;
        return n;
    }
};

bool is_header_start(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

// Whatever the note held, the header block of the message is made of
// header lines and continuations that every reader cuts the same way: no
// line end but CR LF, no line that is not a header or a continuation, and
// one Send-to line.
void check_header_block(const std::string& smf) {
    std::size_t start = 0, send_to = 0;
    for (std::size_t line = 0;; ++line) {
        std::size_t end = smf.find("\r\n", start);
        qb::core::fuzzing::check(end != std::string::npos);
        std::string_view l(smf.data() + start, end - start);
        if (l.empty()) break;
        qb::core::fuzzing::check(l.find_first_of(std::string_view("\r\n\x1A\0", 4)) ==
                                 std::string_view::npos);
        if (line > 0) {
            qb::core::fuzzing::check(l[0] == ' ' || is_header_start(l[0]));
            qb::core::fuzzing::check(l[0] == ' ' || l.find(':') != std::string_view::npos);
        }
        if (l.substr(0, 12) == "242Send-to: ") ++send_to;
        start = end + 2;
    }
    qb::core::fuzzing::check(send_to == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first letter of the name carries the note kind.
    std::string name(8, 'A');
    name[0] = static_cast<char>('A' + (size > 0 ? data[0] % 8 : 3));
    write_host_file(tree.root + "/RP/" + name + ".QBI", bytes);

    std::string rp = "C:" + tree.root + "/RP", snd = "C:" + tree.root + "/MAIL/SND";
    char prog[] = "INDROP1";
    char* argv[] = {prog, rp.data(), snd.data(), nullptr};
    if (qb::outbound::run_indrop1(3, argv) != 0) std::abort();

    bool sent = tree.count("MAIL/SND") == 1;
    if (tree.count("RP") != (sent ? 0u : 1u)) std::abort();
    if (!sent && tree.count("MAIL/PARCEL") != 0) std::abort();
    for (const auto& e : fs::directory_iterator(tree.root + "/MAIL/SND"))
        if (e.path().extension() == ".TMP") std::abort();  // a temporary message left
    if (sent) {
        for (const auto& e : fs::directory_iterator(tree.root + "/MAIL/SND")) {
            std::ifstream in(e.path(), std::ios::binary);
            check_header_block(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    tree.clear("RP");
    tree.clear("MAIL/SND");
    tree.clear("MAIL/PARCEL");
    return 0;
}

// Who wrote an outgoing note: the real INDROP1, started by INDROP, checks
// each note's file owner against the gateway's user table.
#include <gtest/gtest.h>

#include <map>

#include "gateway/tests/installation.h"
#include "outbound/tests/fixture.h"
#include "outbound/tests/note_bytes.h"
#include "platform/dos/file.h"
#include "platform/netware/secret.h"
#include "platform/netware/shell.h"

namespace qb::gateway {
namespace {

using namespace testing::paths;
namespace ot = outbound::testing;

class Authors : public testing::Installation {
  public:
    void SetUp() override {
        Installation::SetUp();
        fs::remove(host("FS1/SYS/QB/INDROP1.EXE"));
        fs::copy_file(kBin + "/indrop1", host("FS1/SYS/QB/INDROP1.EXE"));
        ot::write_host_file(host("FS1/SYS/QB/TEMPLATE.CAT"),
                            ot::catalog_bytes(ot::all_outbound_classes()));
        ot::put_empty_book(host("FS1/SYS/QB/BOOK"));
        for (const char* f : {"AAAAAAAA.QBI", "AAAAAAAB.QBI"})
            fs::remove(host("FS1/SYS/MAIL/RP/") + f);
        mallory_ = user("FS1", "MALLORY", "m");
        user("FS1", "EVE", "e");
        net.set_password("FS1", "SUPERVISOR", netware::Secret("s"));
        fs1_.push_back({"MALLORY", dir_of("FS1", mallory_), box("MALLORY"), false, "Mallory Mole"});
        tables();
        for (const char* w : {"ALICE", "MALLORY", "EVE"})
            net.grant("FS1", w, netware::kTypeUser, "SYS:MAIL\\RP", 0xDF);
    }

    // A note placed in RP by a user logged in on a workstation of its own.
    void place(const std::string& writer, const std::string& password, const std::string& name,
               const std::string& author, const std::string& subject) {
        station("ws-" + writer);
        if (netware::shell().user_name("FS1").empty()) {
            ASSERT_TRUE(login("FS1", writer, password));
        }
        ot::NoteSpec note = ot::plain_note("Hello");
        note.records[0] = ot::text(1, author);
        note.records[2] = ot::text(6, subject);
        const std::string bytes = ot::note_bytes(note);
        auto f = dos::create("FS1\\SYS:MAIL\\RP\\" + name);
        ASSERT_TRUE(f.ok()) << writer;
        ASSERT_EQ(f->write(bytes.data(), bytes.size()).value_or(0), bytes.size());
        station("ws");
    }

    netware::ObjectId mallory_ = 0;
};

TEST_F(Authors, ANoteGoesOutFromItsOwner) {
    struct Case {
        std::string writer, password, author;
        std::string from;  // the From header's value; "" when the note is refused
    };
    const Case cases[] = {
        {"ALICE", "a", "ALICE @ SALES", "ALICE @ SALES"},
        {"ALICE", "a", "Alice Abel", "Alice Abel"},
        {"MALLORY", "m", "ALICE @ SALES", "MALLORY @ SALES"},  // forged: sent as the owner
        {"MALLORY", "m", "Alice Abel", "Mallory Mole"},
        {"SUPERVISOR", "s", "ALICE @ SALES", "ALICE @ SALES"},
        {"GATE", "gate-pw", "ALICE @ SALES", "ALICE @ SALES"},  // the gateway's own login
        {"EVE", "e", "ALICE @ SALES", ""},                      // no entry: refused
    };
    std::map<std::string, std::string> want;  // subject -> From
    int n = 0;
    for (const Case& c : cases) {
        const std::string subject = "case " + std::to_string(n);
        const std::string name = std::string("NOTE000") + static_cast<char>('A' + n++) + ".QBI";
        place(c.writer, c.password, name, c.author, subject);
        want[subject] = c.from;
    }
    Run r = run();
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, std::string> got;
    for (const auto& e : fs::directory_iterator(host("FS1/SYS/MHS/MAIL/SND"))) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string smf{std::istreambuf_iterator<char>(in), {}};
        auto h = ot::smf_headers(smf);
        ASSERT_TRUE(h.count("Subject") && h.count("From") && h.count("Sender")) << smf;
        got[h.find("Subject")->second] = h.find("From")->second;
        EXPECT_EQ(h.find("Sender")->second, h.find("From")->second);
    }
    for (const auto& [subject, from] : want) {
        if (from.empty()) {
            EXPECT_EQ(got.count(subject), 0u) << subject;
        } else {
            // The book is empty: a name goes out unknown, with the text it was given.
            EXPECT_EQ(got[subject], "UNKNOWN @UNKNOWN(" + from + ")") << subject;
        }
    }
    // The refused note stays in RP under its B-code; every other one is gone.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(host("FS1/SYS/MAIL/RP"))) {
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"NOTE000G.B63"});
}

}  // namespace
}  // namespace qb::gateway

/*
 * Sets up a mail tree for INDROP3, runs the program on it and reads back what it sent. The
 * constructor does its work first: it adds the mailbox's user, links the program and compiles the
 * book, and a failed compile shows as a test failure there. A test then puts messages in the
 * mailbox, calls distribute and looks at queued.
 */
#include "tools/indrop3/tests/group_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qb::indrop3::test {

namespace fs = std::filesystem;

// Nobody Here has no address and Joe Smith stands twice in Everyone, so the tests see an empty
// place and a repeat in a member list.
const char* const kBook =
    "person first=Joe last=Smith address=\"JOE @ SALES\"\n"
    "person first=Ann last=Zed address=\"ANN @ SALES\"\n"
    "person first=Carol last=Jones qualifier=Paris address=\"CAROL @ PARIS\"\n"
    "person first=Nobody last=Here\n"
    "group first=Sales last=Team qualifier=FS1 address=\"SALESTM @ SALES\" "
    "members=\"Joe Smith; Ann Zed\"\n"
    "group first=Quiet address=\"QUIET @ SALES\"\n"
    "group first=Everyone address=\"ALL @ SALES\" "
    "members=\"Joe Smith; Ann Zed; Carol Jones / Paris; Nobody Here; Joe Smith\"\n"
    "list first=Lunch last=Club extra=\"Joe Smith, Ann Zed\"\n";

GroupTree::GroupTree(const std::string& book, const std::string& bin) {
    add_user("salestm");
    const fs::path prog = base() / "prog";
    fs::create_directories(prog);
    fs::create_symlink(fs::path(bin) / "indrop3", prog / "INDROP3");
    write("../book.txt", book);
    const router::test::Outcome built = run_program(
        std::string(QB_BIN) + "/qbbook", {"build", (base() / "book.txt").string(), prog.string()});
    EXPECT_EQ(built.exit_code, 0) << built.out;
}

void GroupTree::message(const std::string& name, const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    write(std::string(kMailbox) + "/" + name, bytes);
}

router::test::Outcome GroupTree::distribute(const std::map<std::string, std::string>& env,
                                            const std::string& group) const {
    std::vector<std::string> args = {dos(kMailbox), dos("snd"), "FS1"};
    // Splits the name at blanks, as a command line would: "Sales Team" gives "Sales" and "Team".
    // The <= lets an empty name still pass one empty argument.
    for (std::size_t at = 0; at <= group.size();) {
        std::size_t blank = group.find(' ', at);
        if (blank == std::string::npos) blank = group.size();
        args.push_back(group.substr(at, blank - at));
        at = blank + 1;
    }
    return run_program(program(), args, env);
}

std::map<std::string, std::string> GroupTree::queued() const {
    std::map<std::string, std::string> out;
    for (const std::string& name : files("snd")) out[name] = read("snd/" + name);
    return out;
}

std::vector<std::string> attachment_line(const std::string& message) {
    std::vector<std::string> names;
    const std::size_t at = message.find("\nAttachment: ");
    if (at == std::string::npos) return names;
    std::string text;
    // 13 is the length of the text searched for, its line feed included. A line that begins with a
    // blank continues the header, so lf + 2 skips both the line feed and that blank.
    for (std::size_t pos = at + 13;;) {
        const std::size_t lf = message.find('\n', pos);
        text += message.substr(pos, lf - pos);
        if (lf == std::string::npos || lf + 1 >= message.size() || message[lf + 1] != ' ') break;
        pos = lf + 2;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t comma = text.find(", ", pos);
        if (comma == std::string::npos) comma = text.size();
        names.push_back(text.substr(pos, comma - pos));
        pos = comma + 2;
    }
    return names;
}

}  // namespace qb::indrop3::test

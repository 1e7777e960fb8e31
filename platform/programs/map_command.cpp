/*
 * Lists, sets and deletes drive mappings. The arguments are joined with blanks into one string,
 * and its form picks the action: empty lists, a leading DEL deletes, and the rest must read as a
 * letter, "=" and a path. C: is the host's file system and cannot be mapped or deleted.
 */
#include <cctype>
#include <string>

#include "platform/dos/console.h"
#include "platform/dos/drive.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/netware/shell.h"
#include "platform/programs/commands.h"

namespace qb::programs {
namespace {

void say(const std::string& text) {
    dos::console_write(text + "\r\n");
}

// "F:" or "F" -> 'F'; 0 for anything else.
char letter_of(const std::string& word) {
    if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':') ||
        !std::isalpha(static_cast<unsigned char>(word[0])))
        return 0;
    return dos::fold_upper(word[0]);
}

// The network shell is asked first; the DOS mapping serves only drives without a server path.
// Letters with neither are left out.
void list() {
    for (char d = 'A'; d <= 'Z'; ++d) {
        if (d == 'C') {
            say("Drive C: = the host's file system");
            continue;
        }
        if (auto dir = netware::shell().drive_directory(d)) {
            say(std::string("Drive ") + d + ": = " + dir->server + "\\" + dir->volume_path);
        } else if (auto m = dos::drive_mapping(d); m && m->server_path.empty()) {
            say(std::string("Drive ") + d + ": = " + dos::visible_text(m->host_root));
        }
    }
}

}  // namespace

int map(int argc, char** argv) {
    std::string words;
    for (int i = 1; i < argc; ++i) words += (i > 1 ? " " : "") + std::string(argv[i]);
    if (words.empty()) {
        list();
        return 0;
    }
    const std::string up = dos::to_upper(words);
    if (up.rfind("DEL ", 0) == 0) {
        const char d = letter_of(up.substr(4));
        if (d == 0 || d == 'C' || !dos::drive_mapping(d)) {
            say("Drive " + dos::visible_text(words.substr(4)) + " is not mapped.");
            return 1;
        }
        if (dos::unmap_drive(d) != dos::kOk) {
            say(std::string("Drive ") + d + ": not deleted.");
            return 1;
        }
        say(std::string("Drive ") + d + ": deleted.");
        return 0;
    }
    // Without "=" the letter stays 0 and the target empty, which leads to the usage text.
    const auto eq = words.find('=');
    const char d = eq == std::string::npos ? 0 : letter_of(dos::to_upper(words.substr(0, eq)));
    std::string target = eq == std::string::npos ? "" : words.substr(eq + 1);
    while (!target.empty() && target.front() == ' ') target.erase(0, 1);
    if (d == 0 || d == 'C' || target.empty()) {
        say("Usage: MAP [drive:=SERVER\\VOLUME:PATH | DEL drive:]");
        return 1;
    }
    // The server path as the network resolves it, the default server filled in.
    auto t = dos::resolve(target, dos::Need::kExisting);
    // A colon before the first backslash marks a drive path, not a server path: SERVER\SYS:PUBLIC
    // has them at 10 and 6 and passes, F:\PUBLIC at 1 and 2 and is refused.
    if (!t || !t->drive->is_network() || !dos::is_directory(target) ||
        t->dos.find(':') < t->dos.find('\\')) {
        say("Directory " + dos::visible_text(target) + " is not on an attached server.");
        return 1;
    }
    // The resolved path is stored, not the typed one, so the mapping names its server.
    if (dos::map_drive({d, "", "\\", t->dos}) != dos::kOk) {
        say(std::string("Drive ") + d + ": not mapped.");
        return 1;
    }
    say(std::string("Drive ") + d + ": = " + dos::visible_text(t->dos));
    return 0;
}

}  // namespace qb::programs

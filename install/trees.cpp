/*
 * Builds a self-extracting program by writing an extractor stub to a temporary file and a ZIP
 * archive straight after it. tree_entries() lists what a named tree holds, and build_tree() reads
 * each source and streams it through libarchive, whose callback write_sink() appends to the same
 * open file. A name ending in a backslash means a directory, a convention both functions depend
 * on. The temporary file takes the output name only after the archive has been closed without
 * error, so a failure before that leaves an earlier output in place.
 */
#include "install/trees.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "mailtree/mailtree.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::install {
namespace {

std::string under(std::string_view dir, std::string_view name) {
    return std::string(dir) + "\\" + std::string(name);
}

// A gateway's five directories, and what its public directory holds.
void add_gateway(std::vector<TreeEntry>& out, const std::string& dir,
                 const std::vector<TreeEntry>& public_files) {
    // The directory is listed before its contents, and the trailing backslash is what makes
    // build_tree() store it as a directory and not as an empty file.
    out.push_back({dir + "\\", "", false});
    for (std::string_view d : mailtree::kGatewayDirs)
        out.push_back({under(dir, d) + "\\", "", false});
    for (const TreeEntry& f : public_files)
        out.push_back({under(under(dir, mailtree::kGatewayPublic), f.name), f.source, f.runnable});
}

void say(std::string_view text) {
    dos::console_write(std::string(text) + "\r\n");
}

// What libarchive hands back to write_sink() on each call: the open output file, already holding
// the stub, and the result of the last write.
struct Sink {
    dos::File file;
    dos::Error error = dos::kOk;
};

la_ssize_t write_sink(archive* a, void* data, const void* buf, size_t n) {
    auto* s = static_cast<Sink*>(data);
    // write_exact writes all n bytes or fails, so there is no partial count to report; -1 makes
    // the libarchive call in progress fail.
    s->error = s->file.write_exact(buf, n);
    if (s->error != dos::kOk) {
        archive_set_error(a, EIO, "write failed (DOS error %u)", s->error);
        return -1;
    }
    return static_cast<la_ssize_t>(n);
}

struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

dos::Error copy_in(dos::File& to, std::string_view from) {
    auto in = dos::open(from, dos::kRead | dos::kDenyWrite);
    if (!in) return in.error();
    char buf[64 * 1024];
    for (;;) {
        // A read of 0 bytes is the end of the file; shorter reads before that are simply written
        // as they come.
        auto n = in->read(buf, sizeof buf);
        if (!n) return n.error();
        if (*n == 0) return dos::kOk;
        if (const dos::Error e = to.write_exact(buf, *n); e != dos::kOk) return e;
    }
}

}  // namespace

// An unknown tree name gives an empty list, and build_tree() takes that as its error.
std::vector<TreeEntry> tree_entries(std::string_view tree) {
    std::vector<TreeEntry> out;
    if (tree == "hubtree") {
        // The router and the gateway driver in the Quillbay directory, where
        // the loop runs the router and the installer copies the driver from.
        out.push_back({"HUBRELAY.EXE", "bin/hubrelay", true});
        out.push_back({"INDROP.EXE", "bin/indrop", true});
        out.push_back({std::string(mailtree::kMhsDir) + "\\", "", false});
        // No source and no trailing backslash: this becomes an empty file.
        out.push_back({std::string(mailtree::kServiceFlag), "", false});
        const std::string root(mailtree::kMhsMail);
        out.push_back({root + "\\", "", false});
        for (std::string_view d :
             {mailtree::kSendQueue, mailtree::kParcel, mailtree::kUsers, mailtree::kGates})
            out.push_back({under(root, d) + "\\", "", false});
        add_gateway(out, under(under(root, mailtree::kGates), mailtree::kQbGate),
                    {{"INDROP.EXE", "bin/indrop", true}, {"TR.QBS", "data/TR.QBS", false}});
    } else if (tree == "qftree") {
        // Only the gateway itself is listed, without the directories above it; whoever unpacks the
        // tree names the place as the target.
        add_gateway(out, std::string(mailtree::kFaxGate), {{"SMFTIDY.EXE", "bin/smftidy", true}});
    }
    return out;
}

int build_tree(std::string_view tree, std::string_view stub, std::string_view out_path,
               std::string_view bin_dir, std::string_view data_dir) {
    const std::vector<TreeEntry> entries = tree_entries(tree);
    if (entries.empty()) {
        say("unknown tree " + std::string(tree));
        return 1;
    }
    const std::string temp = std::string(out_path) + ".tmp";
    auto f = dos::create_temporary(temp);
    if (!f) {
        say("cannot write " + temp);
        return 1;
    }
    // Declared before the archive and so destroyed after it: on an early return archive_write_free
    // may still flush through write_sink(), which needs the file.
    Sink sink{std::move(*f)};
    if (const dos::Error e = copy_in(sink.file, stub); e != dos::kOk) {
        say("cannot copy " + std::string(stub) + " (DOS error " + std::to_string(e) + ")");
        return 1;
    }
    std::unique_ptr<archive, WriterFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &sink, nullptr, write_sink, nullptr) != ARCHIVE_OK) return 1;
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                    archive_entry_free);
    for (const TreeEntry& t : entries) {
        // Stored as a DOS archiver stores names, in upper case.
        std::string name = dos::to_upper(t.name);
        for (char& c : name)
            if (c == '\\') c = '/';
        // Tested after the conversion, so "MHS\" has become "MHS/" and counts as a directory.
        const bool dir = name.back() == '/';
        std::string body;
        if (!t.source.empty()) {
            // The part before the slash picks the directory: "bin/indrop" is the file indrop in
            // bin_dir, and "data/TR.QBS" is TR.QBS in data_dir.
            const auto slash = t.source.find('/');
            const std::string_view base = t.source.substr(0, slash) == "bin" ? bin_dir : data_dir;
            const std::string from = dos::join_path(base, t.source.substr(slash + 1));
            auto in = dos::open(from, dos::kRead | dos::kDenyWrite);
            // A failed open is carried over as a failed size, so one check covers both.
            auto size = in ? in->length() : dos::fail<std::uint64_t>(in.error());
            if (!size) {
                say("cannot read " + from);
                return 1;
            }
            body.resize(*size);
            if (in->read_exact(body.data(), body.size()) != dos::kOk) {
                say("cannot read " + from);
                return 1;
            }
        }
        // One entry object is used for the whole list. Without clearing it, a directory would keep
        // the size of the file before it, as no size is set for directories.
        archive_entry_clear(e.get());
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e.get(), dir || t.runnable ? 0755 : 0644);
        archive_entry_set_mtime(e.get(), std::time(nullptr), 0);
        if (!dir) archive_entry_set_size(e.get(), static_cast<la_int64_t>(body.size()));
        // Anything but ARCHIVE_OK stops the build, warnings included, and so does data that was
        // taken only in part.
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            (!body.empty() && archive_write_data(a.get(), body.data(), body.size()) !=
                                  static_cast<la_ssize_t>(body.size()))) {
            say("cannot archive " + name + ": " + archive_error_string(a.get()));
            return 1;
        }
    }
    // Closing writes the central directory, so it can fail like any other write. It is done here
    // because the deleter would drop the result.
    if (archive_write_close(a.get()) != ARCHIVE_OK) return 1;
    if (dos::make_runnable(sink.file) != dos::kOk) return 1;
    (void)dos::remove(out_path);
    // The mode was set before this step, so the program is runnable from the moment it appears
    // under its final name.
    if (const dos::Error err = dos::commit_rename(sink.file, temp, out_path); err != dos::kOk) {
        say("cannot write " + std::string(out_path));
        return 1;
    }
    return 0;
}

}  // namespace qb::install

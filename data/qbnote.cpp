// qbnote: shows a .QBI note as its reader sees it, dumps its records, and
// builds an outgoing note from a few fields and a text file.
//
//   qbnote show [--raw] NOTE       (the text converted for the terminal's
//                                   character set; --raw: as stored, in
//                                   code page 437; controls shown escaped)
//   qbnote dump NOTE [OFFSET]      (OFFSET: a template inside TEMPLATE.CAT)
//   qbnote build OUT --from F --to T [--cc C] [--bcc B] [--subject S]
//                [--text FILE] [--attach FILE]... [--narrow] [--letter L]
//                [--form NAME] [--kind K] [--high] [--flags N]
//     OUT is a note file, or a directory that gets a fresh note name (a host
//     path, or a DOS path such as FS1\SYS:MAIL\RP).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/message.h"
#include "core/note.h"
#include "core/note_name.h"
#include "core/note_types.h"
#include "core/read_cache.h"
#include "core/smf_date.h"
#include "core/smf_reader.h"
#include "data/source_text.h"
#include "platform/dos/codepage.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::data {
namespace {

using core::AttachmentHeader;
using core::NoteBlock;
using core::Record;

// Record types the reader view names.
const std::map<int, const char*> kFieldNames = {
    {1, "From"},      {3, "To"},      {35, "To"},     {31, "Copies"}, {45, "Copies"},
    {33, "Blind"},    {46, "Blind"},  {6, "Subject"}, {9, "Date"},    {8, "Form"},
    {19, "Attached"}, {36, "Sender"}, {48, "Sender"}, {34, "To"},     {53, "Forwarded by"},
};

// Collects a whole note in memory while core::scan_note calls back, so that show can walk the
// records twice: once for the envelope, once for the form. Records and attachments stay in
// callback order, and show relies on that order to find where the form starts. The number paired
// with each is the position handed over with it, which dump prints.
struct LoadedNote : core::NoteVisitor {
    core::NoteFileHeader header;
    NoteBlock block;
    std::vector<std::pair<AttachmentHeader, std::uint64_t>> attachments;
    std::vector<std::pair<Record, std::uint64_t>> records;

    void file_header(const core::NoteFileHeader& h) override { header = h; }
    void attachment(const AttachmentHeader& a, std::uint64_t at) override {
        attachments.emplace_back(a, at);
    }
    void note_block(const NoteBlock& b) override { block = b; }
    void record(const Record& r, std::uint64_t at) override { records.emplace_back(r, at); }
};

// The cache is placed at offset before the reader is built on it: 0 reads a note file from its
// start, another value a template inside a larger file. Only the scan stands inside the try, so a
// failure to open or seek keeps its own error.
LoadedNote load(const std::string& host_path, std::uint64_t offset) {
    core::File file = core::open_read(to_dos_path(host_path));
    core::ReadCache cache;
    core::MessageStatus status;
    cache.seek(file, static_cast<std::int64_t>(offset), core::Whence::kStart);
    core::NoteReader reader(cache, file, status);
    LoadedNote note;
    try {
        core::scan_note(reader, note);
    } catch (const core::RunTimeError& e) {
        // Thrown as a plain runtime_error so that tool_main prints this text, with the stage,
        // instead of its bare run-time error line. status was handed to the reader, so it tells
        // how far the scan had come.
        throw std::runtime_error("damaged note: run-time error " + std::to_string(e.number()) +
                                 " at stage " + std::to_string(status.status));
    }
    cache.close(file);
    return note;
}

// Note text for a terminal: line ends and tabs as what they stand for,
// other controls escaped so that none can drive the terminal, and the rest
// in UTF-8 when the terminal takes it.
std::string readable(std::string_view text, bool utf8) {
    // run gathers the characters between two marks, and put_run converts them in one go. For "ab",
    // a tab mark and "c" the output grows by "ab", then '\t', then "c".
    std::string out, run;
    const auto put_run = [&] {
        // Controls are escaped while each character is still one stored byte. Converting first
        // would hand visible_text UTF-8, where one character can take several bytes.
        const std::string seen = dos::visible_text(run);
        out += utf8 ? dos::utf8_from_cp437(seen) : seen;
        run.clear();
    };
    for (char c : text) {
        // The two note marks must be kept out of run: inside it they would be converted like
        // ordinary characters and the line would not break.
        if (c != core::kNoteLineEnd && c != core::kNoteTab) {
            run += c;
            continue;
        }
        put_run();
        out += c == core::kNoteLineEnd ? '\n' : '\t';
    }
    // Text after the last mark, or a text without marks, is still waiting in run.
    put_run();
    return out;
}

// The text a form field shows: a choice record holds it at the offset in
// its first word.
std::string_view field_text(const Record& r) {
    // The offset counts from the start of the data, its own two bytes included: an offset of 5
    // starts the text at data byte 5. The text runs to the next zero byte, or to the end of the
    // data when there is none. An offset at or past the end gives empty text, and a choice record
    // too short for the offset falls through to r.text().
    if (r.header.type == 40 && r.data.size() >= 2) {
        std::size_t at = core::get_u16(reinterpret_cast<const unsigned char*>(r.data.data()));
        if (at < r.data.size())
            return std::string_view(r.data).substr(at, r.data.find('\0', at) - at);
        return {};
    }
    return r.text();
}

// Tests one bit of kind, whatever the other bits say. show_form skips hidden records altogether,
// while show still prints a hidden type 8.
bool is_hidden(const Record& r) {
    return (r.header.kind & core::kKindHidden) != 0;
}

// Prints the records from index from onwards in stored order: types 15 and 16 as a rule, types in
// kFieldNames as labelled lines, the rest as indented text. Hidden records and types 12 and 20
// print nothing.
void show_form(const LoadedNote& note, std::size_t from, bool utf8) {
    bool in_history = false;
    for (std::size_t i = from; i < note.records.size(); ++i) {
        const Record& r = note.records[i].first;
        int type = r.header.type;
        if (is_hidden(r) || type == 12 || type == 20) continue;
        if (type == 15 || type == 16) {
            std::printf("%s\n", std::string(note.block.width_code() == 2 ? 76 : 39, '-').c_str());
            continue;
        }
        auto name = kFieldNames.find(type);
        if (name != kFieldNames.end()) {
            // Envelope fields were shown above; those of earlier deliveries show here.
            if (in_history) std::printf("%s: %s\n", name->second, readable(r.text(), utf8).c_str());
            continue;
        }
        // Type 28 has no entry in kFieldNames, so the record itself goes on to be printed below.
        // Labelled records after it are no longer skipped, because show stopped collecting the
        // envelope at this point.
        if (type == 28) in_history = true;
        // Byte 4 (or 5 for a declared-length edit) is the column + 1, columns from 1.
        int column = r.header.column == 0xFF ? r.header.byte5 : r.header.column;
        // A stored 60 means column 59 and gives 58 blanks. Stored values 0 to 2 give none, and the
        // test keeps the subtraction from going below zero.
        std::string indent(column > 2 ? static_cast<std::size_t>(column - 2) : 0, ' ');
        std::printf("%s%s\n", indent.c_str(), readable(field_text(r), utf8).c_str());
    }
}

// Prints a heading, the envelope fields, the attachments and then the form body. The envelope loop
// and show_form share the records between them, with the first type 28 record as the border for
// labelled fields.
int show(const std::string& path, bool raw) {
    // With raw set the terminal is not asked, and the stored bytes go out unconverted; readable
    // still escapes the controls.
    const bool utf8 = !raw && dos::terminal_takes_utf8();
    LoadedNote note = load(path, 0);
    std::string name = std::filesystem::path(path).filename().string();
    std::printf("Note %s: kind %d, %s, form letter %s\n", dos::visible_text(name).c_str(),
                core::kind_of_note_name(name), note.block.width_code() == 2 ? "wide" : "narrow",
                readable(std::string(1, note.block.form_letter()), utf8).c_str());
    // The record count doubles as the mark for "no type 8 seen yet". The first type 8 record moves
    // form_at to the record after it, and later ones leave it alone. If none comes before the
    // first type 28, show_form starts past the end and prints nothing.
    std::size_t form_at = note.records.size();
    for (std::size_t i = 0; i < note.records.size(); ++i) {
        const Record& r = note.records[i].first;
        // Labelled records from here on belong to earlier deliveries, and show_form prints them at
        // their place in the form.
        if (r.header.type == 28) break;
        if (r.header.type == 8 && form_at == note.records.size()) form_at = i + 1;
        auto field = kFieldNames.find(r.header.type);
        // Type 8 is exempt from the hidden test because build itself stores the form name with
        // kind 0x83. The loop runs on past that record, so labelled fields inside the form are
        // shown here too, and show_form leaves them out of the body.
        if (field != kFieldNames.end() && (!is_hidden(r) || r.header.type == 8) &&
            !r.text().empty())
            std::printf("%s: %s\n", field->second, readable(r.text(), utf8).c_str());
    }
    for (const auto& [a, at] : note.attachments)
        std::printf("Attachment: %s (%u bytes)\n", readable(a.name, utf8).c_str(), a.length);
    std::printf("----\n");
    show_form(note, form_at, utf8);
    return 0;
}

// Prints what the reader delivered without judging it, hidden records included. Texts go through
// escape_bytes, so a byte above 0x7E appears as \xHH here where show would print a character.
int dump(const std::string& path, std::uint64_t offset) {
    LoadedNote note = load(path, offset);
    std::printf("body size %u, body offset %u\n", note.header.body_size, note.header.body_offset);
    for (const auto& [a, at] : note.attachments)
        std::printf("attachment %-12s %8u bytes  date %04X time %04X  data at %llu\n",
                    escape_bytes(a.name).c_str(), a.length, a.time.date, a.time.time,
                    static_cast<unsigned long long>(at));
    const unsigned char* b = note.block.bytes;
    // A zero letter byte prints as a blank instead of \x00. The cursor and the flags come from the
    // block's accessors, the other values straight from its bytes.
    std::printf("note block width %u letter %s byte2 %u cursor %u bytes5-7 %u %u %u flags 0x%X\n",
                b[0], b[1] ? escape_bytes(std::string(1, static_cast<char>(b[1]))).c_str() : " ",
                b[2], note.block.cursor(), b[5], b[6], b[7], note.block.flags());
    for (const auto& [r, at] : note.records) {
        const core::RecordHeader& h = r.header;
        std::printf(
            "@%-5llu type %3u kind 0x%02X attr 0x%02X col %3u b5-8 %u %u %u %u len %u  \"%s\"\n",
            static_cast<unsigned long long>(at), h.type, h.kind, h.attribute, h.column, h.byte5,
            h.byte6, h.byte7, h.byte8, h.length, escape_bytes(r.data).c_str());
    }
    return 0;
}

// The defaults are what build writes when an option is absent. An empty cc or bcc gives no record
// at all, while an empty from, to or subject is still written as an empty record.
struct BuildOptions {
    std::string out, from, to, cc, bcc, subject, text_file, form = "Memo";
    std::vector<std::string> attachments;
    bool narrow = false, high = false;
    char letter = 'N';
    int kind = core::kKindOrdinary;
    std::uint32_t flags = 0;
};

// argv[1] is the verb and argv[2] the output, so options start at index 3. An option given twice
// keeps its last value, except --attach, which adds to the list in the order given.
BuildOptions parse_build(int argc, char** argv) {
    BuildOptions o;
    if (argc < 3) throw std::runtime_error("build needs an output");
    o.out = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i onto the value, so that the loop does not read it as an option next. Whatever
        // stands there is taken, even a word that begins with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        // --letter uses the first character of its value, and at(0) throws when the value is
        // empty. --kind accepts 0 to 7; it and --flags take decimal or 0x hex.
        if (a == "--from")
            o.from = value();
        else if (a == "--to")
            o.to = value();
        else if (a == "--cc")
            o.cc = value();
        else if (a == "--bcc")
            o.bcc = value();
        else if (a == "--subject")
            o.subject = value();
        else if (a == "--text")
            o.text_file = value();
        else if (a == "--attach")
            o.attachments.push_back(value());
        else if (a == "--form")
            o.form = value();
        else if (a == "--narrow")
            o.narrow = true;
        else if (a == "--high")
            o.high = true;
        else if (a == "--letter")
            o.letter = value().at(0);
        else if (a == "--kind")
            o.kind = static_cast<int>(parse_number_word(value(), 0, 0, 7));
        else if (a == "--flags")
            o.flags = static_cast<std::uint32_t>(parse_number_word(value(), 0, 0, 0xFFFFFFFFL));
        else
            throw std::runtime_error("unknown option " + a);
    }
    return o;
}

// A text file as note text: LF ends a line, tabs become 0xD5, CR is dropped.
std::string note_text_of(const std::string& host_path) {
    // Without --text the note still gets its text record, only empty.
    if (host_path.empty()) return {};
    std::ifstream in(host_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + host_path);
    std::string out;
    char c;
    while (in.get(c)) {
        if (c == '\r') continue;
        out += c == '\n' ? core::kNoteLineEnd : c == '\t' ? core::kNoteTab : c;
        // Tested after each character kept, so 65535 pass and the next one stops the reading.
        // Dropped CRs do not count.
        if (out.size() > 0xFFFF) throw std::runtime_error("text too long for one record");
    }
    return out;
}

// The column follows the counting that show_form undoes: 2 puts the text at the left edge, 10
// would indent it by eight blanks.
Record text_record(std::uint8_t type, std::uint8_t kind, std::uint8_t column,
                   std::string_view text) {
    Record r;
    r.header = core::make_record_header(kind, 0x51, column, type);
    r.set_text(text);
    return r;
}

// The order is part of the format show expects: the form body starts right after the form name, so
// the text area has to come later, and the end-of-form record closes the list.
std::vector<Record> outgoing_records(const BuildOptions& o) {
    std::vector<Record> records;
    records.push_back(text_record(core::rt::kAuthor, 1, 10, o.from));
    records.push_back(text_record(core::rt::kRecipients, 1, 10, o.to));
    if (!o.cc.empty()) records.push_back(text_record(core::rt::kOutgoingCopies, 1, 10, o.cc));
    if (!o.bcc.empty())
        records.push_back(text_record(core::rt::kBlindCopiesOriginal, 1, 10, o.bcc));
    records.push_back(text_record(core::rt::kSubject, 1, 10, o.subject));
    records.push_back(text_record(core::rt::kFormName, 0x83, 0, o.form));
    records.push_back(text_record(core::rt::kDate, 2, 60, core::current_date_text(false)));
    records.push_back(text_record(core::rt::kTextArea, 2, 2, note_text_of(o.text_file)));
    records.push_back(text_record(core::rt::kEndOfForm, 31, 0, ""));
    return records;
}

// Appends one file to the note at the writer's position, first its header and then its content in
// blocks, so a large file is never held in memory whole. The header goes out first and carries the
// length, which is why the length is asked for before any reading.
void copy_attachment(core::NoteWriter& writer, const std::string& host_path) {
    core::File in = core::open_read(to_dos_path(host_path));
    AttachmentHeader h;
    std::uint64_t length = core::file_length(in);
    // The header's length has 32 bits. Without this test the cast below would wrap, and a file of
    // 4294967296 bytes would be recorded as 0.
    if (length > 0xFFFFFFFFu) throw std::runtime_error("attachment too large: " + host_path);
    h.length = static_cast<std::uint32_t>(length);
    h.time = core::file_time(in);
    h.name = dos::to_upper(dos::split_dir_name(to_dos_path(host_path)).second);
    // An overlong name loses its beginning, not its end, so the extension survives.
    if (h.name.size() > AttachmentHeader::kMaxName)
        h.name = h.name.substr(h.name.size() - AttachmentHeader::kMaxName);
    writer.write_attachment_header(h, 0);
    char buf[4096];
    while (std::size_t n = core::read_some(in, buf, sizeof buf))
        writer.write_bytes(buf, n, 0, false);
    core::close_file(in);
}

// The file header comes first in the file but holds the body's offset and size, known only after
// the rest is written. So an empty header goes out first to hold the place, and the filled one
// replaces it at the end.
int build(int argc, char** argv) {
    BuildOptions o = parse_build(argc, argv);
    // The note's path in the form it was given: a host path or a DOS path.
    std::string path = o.out;
    // An existing directory gets a fresh name for the chosen kind; any other output is taken as
    // the file itself. A colon marks a DOS path, which is joined by DOS rules, while a host path
    // gets a slash unless it ends in one.
    if (dos::is_directory(to_dos_path(path))) {
        const std::string name = core::make_note_name(o.kind);
        path = path.find(':') != std::string::npos ? dos::join_path(path, name)
               : path.back() == '/'                ? path + name
                                                   : path + "/" + name;
    }
    core::MessageStatus status;
    core::File file = core::create_file(to_dos_path(path));
    core::NoteWriter writer(file, status);
    writer.write_file_header(core::NoteFileHeader{});
    for (const std::string& a : o.attachments) copy_attachment(writer, a);
    core::NoteFileHeader header;
    // Taken after the last attachment, because the body starts there with the note block.
    header.body_offset = static_cast<std::uint32_t>(writer.position());
    NoteBlock block;
    block.set_width_code(o.narrow ? 1 : 2);
    block.set_form_letter(o.letter);
    // The bits are joined by OR: --high adds 0x80 and any attachment adds 0x10, and neither
    // removes a bit given with --flags.
    block.set_flags(o.flags | (o.high ? 0x80u : 0u) | (o.attachments.empty() ? 0u : 0x10u));
    writer.write_note_block(block);
    // Setting the counter here discards whatever the attachments added to it. body_size thus
    // starts from the sizes of the header and the note block, and the records and end word come on
    // top.
    writer.set_counter(core::NoteFileHeader::kSize + NoteBlock::kSize);
    for (const Record& r : outgoing_records(o)) writer.write_record(r);
    writer.write_end_word();
    header.body_size = writer.counter();
    writer.seek_to(0, 0);
    writer.write_file_header(header);
    core::close_file(file);
    // The path goes to standard output, since a caller who named a directory learns the new name
    // only from here.
    std::printf("%s\n", path.c_str());
    return 0;
}

// show and dump match on the exact argument count, so a stray argument leads to the usage text and
// exit code 2. build checks its own arguments, and its errors end in tool_main with exit code 1.
int run(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "show" && argc == 3) return show(argv[2], false);
    if (verb == "show" && argc == 4 && std::string(argv[2]) == "--raw") return show(argv[3], true);
    if (verb == "dump" && (argc == 3 || argc == 4))
        return dump(
            argv[2],
            argc == 4 ? static_cast<std::uint64_t>(parse_number_word(argv[3], 0, 0, 0xFFFFFF)) : 0);
    if (verb == "build") return build(argc, argv);
    std::fprintf(
        stderr,
        "usage: qbnote show [--raw] NOTE | dump NOTE [OFFSET] | build OUT --from F --to T ...\n");
    return 2;
}

}  // namespace
}  // namespace qb::data

int main(int argc, char** argv) {
    return qb::data::tool_main("qbnote", qb::data::run, argc, argv);
}

// qbcat: builds TEMPLATE.CAT from its readable source, and lists a built
// catalog's class index.
//
//   qbcat build SOURCE OUTPUT     qbcat list CATALOG
//
// Source statements (see catalog.txt):
//   define NAME ... end           a named run of records, placed by "use NAME"
//   template NAME ... end         one template
//     classes BASE [BIT ...]      BASE and BASE with every combination of the BITs
//     block width=W letter=L [b2= cursor= b5= b6= b7= flags=]
//     record TYPE [kind= attr= col= b5= b6= b7= b8=] [text="..." | hex="..."]
//     use NAME
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/note.h"
#include "data/source_text.h"

namespace qb::data {
namespace {

using core::NoteBlock;
using core::Record;

// One template and the classes that select it. Several classes may share a template, but a class
// may belong to only one.
struct Template {
    std::string name;
    // Line of the opening statement, kept so that build_catalog can still point at the source when
    // it finds an error after parsing.
    int line = 0;
    NoteBlock block;
    std::vector<Record> records;
    std::vector<std::uint16_t> classes;
};

std::uint8_t byte_of(const Statement& st, const std::string& key, long fallback = 0) {
    if (!st.has(key)) return static_cast<std::uint8_t>(fallback);
    return static_cast<std::uint8_t>(parse_number_word(st.get(key), st.line, 0, 255));
}

Record parse_record(const Statement& st) {
    // words[0] is the verb, so the type must be the bare word right after it. A key=value word in
    // that place is refused.
    if (st.words.size() < 2 || !st.words[1].key.empty())
        throw SourceError(st.line, "record needs a type");
    Record r;
    r.header = core::make_record_header(
        byte_of(st, "kind"), byte_of(st, "attr"), byte_of(st, "col"),
        static_cast<std::uint8_t>(parse_number_word(st.words[1].value, st.line, 0, 255)));
    // Set after make_record_header, so these four bytes hold the source's values, or 0 where a key
    // is absent, whatever the helper put there.
    r.header.byte5 = byte_of(st, "b5");
    r.header.byte6 = byte_of(st, "b6");
    r.header.byte7 = byte_of(st, "b7");
    r.header.byte8 = byte_of(st, "b8");
    // text takes precedence when a record has both text and hex.
    if (st.has("text")) {
        r.set_text(st.get("text"));
    } else if (st.has("hex")) {
        std::string hex = st.get("hex");
        if (hex.size() % 2) throw SourceError(st.line, "odd hex length");
        // Each pair of digits is one byte: "410D" gives 0x41 and 0x0D. The parity check above
        // ensures that the last pair is complete.
        for (std::size_t i = 0; i < hex.size(); i += 2)
            r.data +=
                static_cast<char>(parse_number_word("0x" + hex.substr(i, 2), st.line, 0, 255));
        // Appending to data does not touch the header, so the length, which includes the header
        // itself, is set by hand.
        r.header.length = static_cast<std::uint32_t>(core::RecordHeader::kSize + r.data.size());
    }
    return r;
}

// All keys are optional: a bare "block" gives width code 2, letter N and zeros for the other
// values.
NoteBlock parse_block(const Statement& st) {
    NoteBlock b;
    b.set_width_code(byte_of(st, "width", 2));
    std::string letter = st.get("letter", "N");
    if (letter.size() != 1) throw SourceError(st.line, "letter is one character");
    b.set_form_letter(letter[0]);
    b.bytes[2] = byte_of(st, "b2");
    b.set_cursor(
        static_cast<std::uint16_t>(parse_number_word(st.get("cursor", "0"), st.line, 0, 0xFFFF)));
    b.bytes[5] = byte_of(st, "b5");
    b.bytes[6] = byte_of(st, "b6");
    b.bytes[7] = byte_of(st, "b7");
    b.set_flags(static_cast<std::uint32_t>(
        parse_number_word(st.get("flags", "0"), st.line, 0, 0xFFFFFFFFL)));
    return b;
}

void add_classes(const Statement& st, std::vector<std::uint16_t>& out) {
    if (st.words.size() < 2) throw SourceError(st.line, "classes needs a base class");
    long base = parse_number_word(st.words[1].value, st.line, 0, 0xFFFF);
    std::vector<long> bits;
    for (std::size_t i = 2; i < st.words.size(); ++i)
        bits.push_back(parse_number_word(st.words[i].value, st.line, 1, 0xFFFF));
    // Each bit doubles the number of classes, so twelve allow up to 4096 from one statement.
    if (bits.size() > 12) throw SourceError(st.line, "too many optional bits");
    // Each mask picks one subset of the bits. Base 0x10 with bits 1 and 2 gives 0x10, 0x11, 0x12
    // and 0x13. A bit already set in the base yields the same class twice, which build_catalog
    // rejects.
    for (unsigned mask = 0; mask < (1u << bits.size()); ++mask) {
        long c = base;
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (mask & (1u << i)) c |= bits[i];
        out.push_back(static_cast<std::uint16_t>(c));
    }
}

struct Catalog {
    // Used only during parsing: "use" copies the records into the template, and build_catalog
    // reads templates alone.
    std::map<std::string, std::vector<Record>> groups;
    std::vector<Template> templates;
};

Catalog parse_catalog(const std::vector<Statement>& source) {
    Catalog cat;
    // Doubles as the parser's state: non-null between an opening statement and its "end". current
    // is non-null only inside a template.
    std::vector<Record>* records = nullptr;
    Template* current = nullptr;
    for (const Statement& st : source) {
        const std::string& verb = st.verb();
        if (verb == "define" || verb == "template") {
            if (records) throw SourceError(st.line, "missing end");
            if (st.words.size() != 2) throw SourceError(st.line, verb + " needs a name");
            if (verb == "define") {
                // A map keeps its elements in place, so the pointer holds while the group is open.
                // Defining a name again adds to the existing group.
                records = &cat.groups[st.words[1].value];
            } else {
                cat.templates.push_back(Template{st.words[1].value, st.line, {}, {}, {}});
                // Another push_back could move the templates and leave this pointer dangling. That
                // cannot happen before "end" resets it, because opening a second block is an
                // error.
                current = &cat.templates.back();
                records = &current->records;
            }
        } else if (!records) {
            throw SourceError(st.line, "statement outside define or template: " + verb);
        } else if (verb == "end") {
            records = nullptr;
            current = nullptr;
        } else if (verb == "record") {
            records->push_back(parse_record(st));
        } else if (verb == "use") {
            auto it = st.words.size() == 2 ? cat.groups.find(st.words[1].value) : cat.groups.end();
            if (it == cat.groups.end()) throw SourceError(st.line, "unknown group");
            // Copies the group as it stands now, so it must be defined above this statement, and
            // records added to it later do not appear here.
            records->insert(records->end(), it->second.begin(), it->second.end());
        } else if (verb == "block" && current) {
            // Inside a define, current is null, so "block" and "classes" fall through to the
            // unknown statement error.
            current->block = parse_block(st);
        } else if (verb == "classes" && current) {
            add_classes(st, current->classes);
        } else {
            throw SourceError(st.line, "unknown statement: " + verb);
        }
    }
    if (records) throw SourceError(0, "missing end at end of file");
    return cat;
}

// The note image of a template: header, note block, records, end word.
std::string template_image(const Template& t) {
    std::string body;
    for (const Record& r : t.records) {
        unsigned char h[core::RecordHeader::kSize];
        Record copy = r;
        // Recomputed from the data for each record, so the image does not depend on the length set
        // while parsing.
        copy.header.length = static_cast<std::uint32_t>(core::RecordHeader::kSize + r.data.size());
        copy.header.encode(h);
        body.append(reinterpret_cast<char*>(h), sizeof h);
        body += r.data;
    }
    body.append(2, '\0');
    core::NoteFileHeader header;
    // Despite its name, this counts the file header and note block too and equals the size of the
    // finished image.
    header.body_size =
        static_cast<std::uint32_t>(core::NoteFileHeader::kSize + NoteBlock::kSize + body.size());
    unsigned char hb[core::NoteFileHeader::kSize];
    header.encode(hb);
    std::string image(reinterpret_cast<char*>(hb), sizeof hb);
    image.append(reinterpret_cast<const char*>(t.block.bytes), NoteBlock::kSize);
    return image + body;
}

// The catalog starts with one byte per class, holding the number of the kTemplateSlot-sized slot
// where its template begins, or 0 for none. The images follow, each starting on a slot boundary.
std::string build_catalog(const Catalog& cat) {
    std::map<std::uint16_t, const Template*> owner;
    std::uint32_t index_size = 0;
    for (const Template& t : cat.templates) {
        if (t.classes.empty()) throw SourceError(t.line, "template " + t.name + " has no classes");
        for (std::uint16_t c : t.classes) {
            // The map serves only to detect a class that is listed twice, in one template or in
            // two.
            if (!owner.emplace(c, &t).second)
                throw SourceError(t.line, "class given twice: " + std::to_string(c));
            // The index reaches just past the highest class: 0xFFFF alone makes it 65536 bytes,
            // which no longer fits in 16 bits.
            index_size = std::max<std::uint32_t>(index_size, c + 1u);
        }
    }
    // Rounds up to the first slot clear of the index. With one class or more this is at least 1,
    // which leaves 0 free to mean no template.
    std::uint64_t slot = (index_size + core::kTemplateSlot - 1) / core::kTemplateSlot;
    std::string out(index_size, '\0');
    for (const Template& t : cat.templates) {
        std::string image = template_image(t);
        std::uint64_t slots = (image.size() + core::kTemplateSlot - 1) / core::kTemplateSlot;
        // The limit is on the slot where a template starts, so large templates use up the numbers
        // faster than their count suggests.
        if (slot > 255) throw SourceError(t.line, "too many templates for a one-byte index");
        for (std::uint16_t c : t.classes) out[c] = static_cast<char>(slot);
        // Pads up to the slot boundary. slot always lies at or beyond the end of the previous
        // data, so this never cuts anything off.
        out.resize(slot * core::kTemplateSlot, '\0');
        out += image;
        slot += slots;
    }
    return out;
}

int list_catalog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The index ends where the first template begins.
    std::size_t index_end = std::min<std::size_t>(bytes.size(), 0x10000);
    // The file does not store the index length, so the scan works it out: each slot number found
    // shows where a template starts, and the end shrinks to the lowest. Padding bytes are 0 and
    // are skipped.
    for (std::size_t c = 0; c < index_end; ++c) {
        auto n = static_cast<unsigned char>(bytes[c]);
        if (n == 0) continue;
        index_end = std::min<std::size_t>(index_end, n * core::kTemplateSlot);
        std::printf("class 0x%04zX  template %u at %zu\n", c, n, n * core::kTemplateSlot);
    }
    return 0;
}

int run(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "build" && argc == 4) {
        // The image is complete before write_output is called, so an error in the source leaves
        // the output file as it was.
        std::string image = build_catalog(parse_catalog(read_source(argv[2])));
        write_output(argv[3], image);
        return 0;
    }
    if (verb == "list" && argc == 3) return list_catalog(argv[2]);
    std::fprintf(stderr, "usage: qbcat build SOURCE OUTPUT | qbcat list CATALOG\n");
    return 2;
}

}  // namespace
}  // namespace qb::data

int main(int argc, char** argv) {
    return qb::data::tool_main("qbcat", qb::data::run, argc, argv);
}

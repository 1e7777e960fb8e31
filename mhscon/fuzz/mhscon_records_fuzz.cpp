// Any bytes as QBUSERS.TXT or MHSUSERS.TXT: records of three fields of at
// most 255 characters without quotes or line ends, at most 1200 of them,
// then the end or one of the four stops; the file is left as it was.
#include <cstdint>
#include <cstring>

#include "admin/fuzz/quiet.h"
#include "mhscon/names.h"

using namespace qb::mhscon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = qb::admin::fuzzing::write_scratch(data, size, "QBUSERS.TXT");
    RecordReader reader;
    qb::admin::fuzzing::check(reader.open(path) == qb::dos::kOk);
    RecordFields fields;
    RecordResult r;
    int records = 0;
    while ((r = reader.next(fields)) == RecordResult::kRecord) {
        ++records;
        for (const auto& f : fields) {
            qb::admin::fuzzing::check(f.size() <= kMaxFieldText);
            for (unsigned char c : f)
                qb::admin::fuzzing::check(c != '"' && (c >= 0x20 || c == '\t'));
        }
    }
    qb::admin::fuzzing::check(records <= kMaxRecords);
    qb::admin::fuzzing::check(r == RecordResult::kEnd || !record_stop_text(r).empty());
    reader.close();
    std::FILE* f = std::fopen(path.c_str() + 2, "rb");
    std::string back(size + 1, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), f));
    std::fclose(f);
    qb::admin::fuzzing::check(back.size() == size && std::memcmp(back.data(), data, size) == 0);
    return 0;
}

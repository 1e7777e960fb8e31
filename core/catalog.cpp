/*
 * Finds the template for a message class in the catalog that a run keeps open. select_template
 * reads the class's index byte, turns it into a slot and leaves the catalog positioned there for
 * the caller to read on.
 */
#include "core/catalog.h"

#include "core/errors.h"
#include "core/note.h"
#include "core/translator_cli.h"

namespace qb::core {

File& run_catalog(File& catalog, std::string_view program_dir) {
    // If the open raises, the catalog stays closed and the next call tries again.
    if (!catalog.is_open()) {
        catalog = open_held_input(join_path(program_dir, kCatalogName));
    }
    return catalog;
}

std::uint64_t select_template(ReadCache& cache, File& catalog, MessageStatus& status,
                              std::uint16_t message_class) {
    status.stage(stage::kTemplateSeek);
    cache.seek(catalog, message_class, Whence::kStart);
    status.stage(stage::kTemplateReadIndex);
    unsigned char number = 0;
    cache.read(catalog, &number, 1);
    if (number == 0) status.fail(terr::kNoTemplate);
    status.stage(stage::kTemplateSeek);
    // Template 3 starts at 3 x 1024 = 3072.
    std::uint64_t start = number * kTemplateSlot;
    // A template must at least hold its header and note block.
    if (start + NoteFileHeader::kSize + NoteBlock::kSize > cache.length(catalog))
        raise_run_time(kErrDosCall);
    cache.seek(catalog, static_cast<std::int64_t>(start), Whence::kStart);
    return start;
}

}  // namespace qb::core

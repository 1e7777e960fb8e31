// The self-extracting archives HUBTREE and QFTREE: a ZIP appended to the
// extractor, read from the program's own file and unpacked into a target
// directory. Every entry is checked before anything is written, so a
// damaged or hostile archive leaves the target as it was.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::install {

// Exit codes of the extractor.
enum UnpackCode : int {
    kUnpacked = 0,
    kUnpackUsage = 1,    // an unknown switch or a second target
    kUnpackRefused = 2,  // no archive, a damaged one, or an entry that may not be unpacked
    kUnpackFailed = 3,   // a file or directory could not be written (a full disk)
};

struct UnpackOptions {
    std::string target;        // DOS path; "" is the current directory
    bool directories = false;  // -d: recreate the archive's directories
    bool overwrite = false;    // -o: replace existing files, else keep them
};

// Why an entry name may not be unpacked, or "" when it may. Names are
// relative, made of DOS names separated by "/" or "\", a trailing separator
// for a directory.
std::string refused_name(std::string_view name);

// Unpacks the ZIP found at the end of the archive's file, telling the
// console what it does. name is the program's, for messages.
int unpack(dos::File archive, const UnpackOptions& options, std::string_view name);

// The program: [TARGET] [-d] [-o], switches in either case, "-" or "/".
int unpack_main(int argc, char** argv);

}  // namespace qb::install

// A test-only switch that makes a chosen file operation fail.
//
// QB_FAULT="op=N[+][~text][,...]": the N-th call of op (counted per process,
// from 1) fails; with "+" that call and every later one; with "~text" only
// calls on paths containing text are counted. ops: open, create, read,
// write, seek, rename, delete, flush, mkdir, exec, attrib (set attributes). A failing write writes
// nothing (disk full); the others report the error named in the ops table.
#pragma once
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

enum class FaultOp {
    kOpens,
    kCreates,
    kReads,
    kWrites,
    kSeeks,
    kRenames,
    kDeletes,
    kFlushes,
    kMkdirs,
    kExecs,
    kAttribs
};

// kOk, or the error the operation must report now.
Error injected_fault(FaultOp op, std::string_view host_path);

// Re-reads QB_FAULT and resets the counters (for unit tests).
void reset_faults();

}  // namespace qb::dos

// The workstation: the directory QBSTATION names. It keeps what the shell
// keeps on DOS, so that it outlasts each program: small state files, each
// read whole and replaced whole. A change holds the file's lock (fcntl on a
// lock file beside it, which holds over NFS too) from reading to replacing,
// so two programs of one workstation never see half a state or lose each
// other's change.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

// The workstation's host directory, "" without QBSTATION.
std::string station_directory();

// A station file's bytes ("" when it does not exist yet). Error 3 without a
// workstation.
Result<std::string> read_station_file(std::string_view name);

// Changes a station file under its lock: change edits the current bytes and
// returns true to have them replace the file (durably), false to leave it.
Error update_station_file(std::string_view name, const std::function<bool(std::string&)>& change);

}  // namespace qb::dos

// QBMHSCON: registers the users and groups of one Quillbay installation
// with the Service Manager (or, with /M, with MHS) after the operator has
// checked their short names. Exit code 0 after a registration, 1 from
// every fatal stop.
#pragma once

namespace qb::mhscon {

int qbmhscon(int argc, char** argv);

}  // namespace qb::mhscon

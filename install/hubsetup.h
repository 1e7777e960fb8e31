// HUBSETUP: the Service Manager's installer. No arguments; started in the
// Quillbay program directory. Ends with exit code 0 on every path and
// reports only through its console texts.
#pragma once

namespace qb::install {

int hubsetup(int argc, char** argv);

}  // namespace qb::install

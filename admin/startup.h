// The start of every administration program, in the order the programs
// rely on: the screen and its console, the program directory and home
// server (from the path the program was started under), the server access
// exit hook, the program name, the exit report, and the string table in
// the Quillbay data directory (which starts as the program directory).
#pragma once

namespace qb::admin {

void admin_startup();

}  // namespace qb::admin

// Where an administration program is and works: its own directory (or the
// QUILLBAY directory beside it), its home server, the Quillbay data
// directory, bare file names resolved there, and the canonical form of a
// path, in which paths compare as texts and their server part can be cut.
#pragma once
#include <string>
#include <string_view>

namespace qb::admin {

// Upper case, "\" as separator, no trailing "\": X:\DIR\SUB on a local
// drive, SERVER\VOLUME:DIR\SUB on a network drive (a drive mapped to a
// server stands for its server path). An empty path stays empty.
std::string canonical(std::string_view path);

// The program directory of a program started under this path: its
// directory part (a last ":" kept), the QUILLBAY subdirectory when there is
// one, made canonical when a NetWare shell is present.
std::string program_directory_of(std::string_view program_path);

// The server of a canonical path: the text before its first "\", empty on a
// local drive.
std::string home_server_of(std::string_view directory);

// From the program's own path as it was started; run once at start-up.
void paths_setup();
const std::string& program_directory();
const std::string& home_server();
const std::string& data_directory();
// The program now works from dir: program directory, data directory and
// home server follow it.
void set_program_directory(std::string dir);
void set_data_directory(std::string dir);

// A bare name in the data directory (the name trimmed of blanks).
std::string resolve_name(std::string_view name);

}  // namespace qb::admin

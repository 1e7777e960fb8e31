// Drives and DOS path names over the host file system.
//
// Drive C: is the host root and its current directory is the process's.
// "\" and "/" both separate. Names resolve without regard to case: the exact
// name first, then a cached listing of the directory that is kept current
// (inotify where the file system reports changes, the directory's times
// elsewhere), so a lookup in a large directory stays cheap.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"
#include "platform/dos/names.h"

namespace qb::dos {

// Another drive letter: a host directory (a local drive of a workstation) or
// a server path (a network drive, served by the registered network).
struct DriveMapping {
    char letter = 0;          // 'A'..'Z'
    std::string host_root;    // host directory the drive's "\" stands for
    std::string cwd;          // current directory below the root, DOS form without drive ("\X\Y")
    std::string server_path;  // "SERVER\VOLUME:PATH" for a network drive (host_root unused)
};

// Installs or removes a mapping for a drive other than C:. In a workstation
// (QBSTATION) the drive map, the current drive and the current directory of
// each drive other than C: are the workstation's: what a program changes,
// the programs it starts, and those after it, see. Error 15 for C: or a
// letter out of range, 3 for a server path that is not one.
Error map_drive(const DriveMapping& mapping);
Error unmap_drive(char letter);
// Reads the workstation's state again (after a started program ended).
void reload_workstation();
bool drive_exists(char letter);
// The mapping of a drive other than C: (nullopt when unmapped).
std::optional<DriveMapping> drive_mapping(char letter);

// Current drive letter ('C' unless changed) and setting it (error 15 for an unknown drive).
char current_drive();
Error set_current_drive(char letter);

// Current directory of a drive (0 = current drive), DOS form without drive and
// leading backslash, as DOS function 47h returns it ("SRV\QB", "" at the root).
Result<std::string> current_directory(char drive = 0);
Error change_directory(std::string_view dos_path);

// Full DOS path ("C:\srv\qb\x") of a name relative to the current drive and
// directory. "." and ".." are folded; ".." never climbs above the root.
Result<std::string> full_path(std::string_view dos_path);

// Host path of a DOS name for an operation. Existing components are found
// without regard to case; a missing last component keeps the case written.
// error 3 when a directory on the way does not exist, 15 for an unknown drive.
Result<std::string> host_path(std::string_view dos_path);

// Host path of an existing entry (error 2 when the last component is missing).
Result<std::string> existing_host_path(std::string_view dos_path);

// The DOS form of an existing entry with every symlink on its way resolved:
// where a directory an operator names (which may be a symlink) really is.
Result<std::string> real_path(std::string_view dos_path);

// The DOS form ("C:\...") of a host path.
std::string dos_path_of_host(std::string_view host_path);

// Splits "dir\name": the directory part (with its trailing separator, may be
// "" or "C:") and the last component.
std::pair<std::string, std::string> split_dir_name(std::string_view dos_path);
// The same two parts, as views of dos_path.
std::pair<std::string_view, std::string_view> dir_and_name(std::string_view dos_path);

// Tells the name cache that a host directory changed (used by this layer
// after its own operations; safe to call at any time).
void note_directory_changed(const std::string& host_dir);

// The program's own path as started, in DOS form; set once from main().
// Started by exec_wait, it is the DOS path the parent named (a server path
// or a mapped drive included), passed in kProgramVariable; otherwise argv[0]
// made absolute, or looked up in PATH when bare, symlinks kept.
inline constexpr const char* kProgramVariable = "QB_PROGRAM";
void set_program_path(const char* argv0);
const std::string& program_path();

}  // namespace qb::dos

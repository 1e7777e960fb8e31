// What the self-extracting archives hold: HUBTREE the Service Manager's
// tree (its programs, the mail tree, the QB gateway), QFTREE the fax
// gateway's directories and programs, unpacked under MHS\MAIL\GATES.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qb::install {

struct TreeEntry {
    std::string name;    // in the archive, "\" separated; a directory ends in "\"
    std::string source;  // a built file: "bin/<program>" or "data/<file>"; "" for none
    bool runnable = false;
};

// The entries of "hubtree" or "qftree" (empty for another name).
std::vector<TreeEntry> tree_entries(std::string_view tree);

// Writes the extractor at stub followed by a ZIP of the tree into out; built
// files are read from bin_dir and data_dir (DOS paths). 0 when done.
int build_tree(std::string_view tree, std::string_view stub, std::string_view out,
               std::string_view bin_dir, std::string_view data_dir);

}  // namespace qb::install

// Text forms of names and addresses: the comparison form used by every
// book search, the normalised form kept in the name table, and the three
// sort keys cut from a name.
#pragma once
#include <string>
#include <string_view>

namespace qb::core {

// Upper case, with blanks, control bytes, 0xFF and , . - ( ) ' " removed.
std::string comparison_form(std::string_view text);
// The same into out (its room kept for the next).
void comparison_form(std::string_view text, std::string& out);

// One blank before "{", around "@" and before "(" (outside braces); runs of
// blanks folded; no blank after "(" or "{" nor before ")" "," "." "}"; no
// blank at either end.
std::string normalise_name(std::string_view text);

// The text with every parenthesised part (and the parentheses) removed.
std::string drop_parenthesised(std::string_view text);

// Whether ( ) and { } pair up (each kind counted on its own).
bool brackets_balance(std::string_view text);

// Position of the first "@" outside ( ) and { }, or npos.
std::size_t at_outside_brackets(std::string_view text);
// Position of the first "@" outside { } only, or npos.
std::size_t at_outside_braces(std::string_view text);

enum class NameKey { kGiven = 0, kLast = 1, kQualifier = 2 };

// Key k of a name: given names, last word or qualifier (empty when absent).
std::string name_key(std::string_view text, NameKey key);

}  // namespace qb::core

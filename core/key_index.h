#ifndef ZARVO_KEY_INDEX_H
#define ZARVO_KEY_INDEX_H

class String;

// Reads the index component of a stored key such as the "3" of "bus/3/name": one or more
// decimal digits and nothing else, below p_limit. String::to_int is too lenient for this:
// it reads an empty, signed, spaced or lettered component as some number (most often 0),
// so a damaged key would address, and often grow, a record it never named. Returns false,
// leaving r_index unchanged, for anything that is not such an index.
bool parse_key_index(const String &p_text, int p_limit, int &r_index);

// The same for keys whose readers refuse a negative index with a report of their own: an
// optional minus sign, then digits, within the 32-bit range.
bool parse_key_integer(const String &p_text, int &r_value);

#endif // ZARVO_KEY_INDEX_H

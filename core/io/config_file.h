#ifndef ZARVO_CONFIG_FILE_H
#define ZARVO_CONFIG_FILE_H

// Values grouped in named sections, kept in a human-editable text file: "[section]" lines
// and "key=value" lines whose values are in the text notation of values, so every value
// keeps its type through a save and a load. Sections and keys keep the order in which
// they were first set, so a file loaded and saved again keeps its order (comments and
// spacing are not kept).

#include "core/insertion_ordered_map.h"
#include "core/list.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/variant_parser.h"

class FileAccess;
class FileAccessEncrypted;

class ConfigFile : public Reference {
	ZARVO_CLASS(ConfigFile, Reference);

	// No key holds null: setting null erases. A section is empty only after
	// erase_section_key took its last key.
	InsertionOrderedMap<String, InsertionOrderedMap<String, Variant>> values;

	// Section names with a "]" or a line break do not read back: saving refuses them.
	Error _check_section_names() const;
	// Parses a file the encrypted access opened; null gives back the open error.
	Error _load_encrypted(const String &p_path, FileAccessEncrypted *p_file, Error p_open_error);
	PoolStringArray _get_sections() const;
	PoolStringArray _get_section_keys(const String &p_section) const;

protected:
	static void register_methods();

public:
	// Null erases the key, and the section with it when that leaves it empty.
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	// A missing key gives the default; a missing key with no default is reported.
	Variant get_value(const String &p_section, const String &p_key, const Variant &p_default = Variant()) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;

	void get_sections(List<String> *r_sections) const;
	// Appends the keys of the section, in order.
	void get_section_keys(const String &p_section, List<String> *r_keys) const;

	void erase_section(const String &p_section);
	// Keeps the section, also when it becomes empty.
	void erase_section_key(const String &p_section, const String &p_key);

	// load and parse merge what they read into the present contents.
	Error load(const String &p_path);
	Error parse(const String &p_data);
	// A section name that would not read back (a "]" or a line break in it) is refused
	// before the file is touched.
	Error save(const String &p_path);

	// The same text, kept in an encrypted file ("ZVEC"). That format is obfuscation,
	// not protection: see FileAccessEncrypted. A key must be 32 bytes.
	Error load_encrypted(const String &p_path, const PoolByteArray &p_key);
	Error load_encrypted_pass(const String &p_path, const String &p_pass);
	Error save_encrypted(const String &p_path, const PoolByteArray &p_key);
	Error save_encrypted_pass(const String &p_path, const String &p_pass);

	void clear();

	// p_path names the input in error reports only.
	Error _parse(const String &p_path, VariantParser::Stream *p_stream);
	// Writes the contents to an open file, then closes and deletes it. ERR_FILE_CANT_WRITE
	// when not all of it reached the file.
	Error write_text(FileAccess *p_file);

	ConfigFile() {}
};

#endif // ZARVO_CONFIG_FILE_H

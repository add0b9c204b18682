/*
 * Keeps settings in an insertion-ordered map of sections and moves them to and from text, plain or
 * encrypted. The load paths and parse end in _parse, which hands each assignment to set_value, so
 * reading merges into the map under the same rules as a direct call. The save paths check the
 * section names first, open their file and pass it to write_text, which also frees it. The load
 * paths free their file themselves once parsing is over.
 */
#include "core/io/config_file.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/file_access_encrypted.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

// Erasing by null is silent when the section is missing, unlike erase_section and
// erase_section_key, which report it. A new key in an unknown section creates that section on the
// way.
void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL) {
		InsertionOrderedMap<String, Variant> *section = values.getptr(p_section);
		if (!section) {
			return;
		}
		section->erase(p_key);
		// Once the section is erased from the outer map, the pointer to it is dead and must not be
		// used again.
		if (section->empty()) {
			values.erase(p_section);
		}
		return;
	}
	InsertionOrderedMap<String, Variant> *section = values.getptr(p_section);
	if (!section) {
		// The section goes in empty and is looked up again, so that the key is stored in the map's
		// own entry and not in a temporary.
		values.insert(p_section, InsertionOrderedMap<String, Variant>());
		section = values.getptr(p_section);
	}
	section->insert(p_key, p_value);
}

Variant ConfigFile::get_value(const String &p_section, const String &p_key, const Variant &p_default) const {
	const InsertionOrderedMap<String, Variant> *section = values.getptr(p_section);
	if (section) {
		const Variant *value = section->getptr(p_key);
		if (value) {
			return *value;
		}
	}
	// Stored values are never null, so reaching this point means the key is absent. A null default
	// passed on purpose looks the same as none and is reported too.
	ERR_FAIL_COND_V(p_default.get_type() == Variant::NIL, Variant());
	return p_default;
}

// Also true for a section that erase_section_key has emptied.
bool ConfigFile::has_section(const String &p_section) const {
	return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
	const InsertionOrderedMap<String, Variant> *section = values.getptr(p_section);
	return section && section->has(p_key);
}

// Appends to the list without clearing it first, in the order the sections were first set.
void ConfigFile::get_sections(List<String> *r_sections) const {
	for (InsertionOrderedMap<String, InsertionOrderedMap<String, Variant>>::Element e = values.front(); e; e = e.next()) {
		r_sections->push_back(e.key());
	}
}

void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
	ERR_FAIL_COND(!values.has(p_section));
	const InsertionOrderedMap<String, Variant> *section = values.getptr(p_section);
	for (InsertionOrderedMap<String, Variant>::Element e = section->front(); e; e = e.next()) {
		r_keys->push_back(e.key());
	}
}

static PoolStringArray to_pool(const List<String> &p_list) {
	PoolStringArray arr;
	for (const List<String>::Element *e = p_list.front(); e; e = e->next()) {
		arr.push_back(e->get());
	}
	return arr;
}

PoolStringArray ConfigFile::_get_sections() const {
	List<String> sections;
	get_sections(&sections);
	return to_pool(sections);
}

// For an unknown section get_section_keys reports and leaves the list empty, so the caller gets an
// empty array.
PoolStringArray ConfigFile::_get_section_keys(const String &p_section) const {
	List<String> keys;
	get_section_keys(p_section, &keys);
	return to_pool(keys);
}

void ConfigFile::erase_section(const String &p_section) {
	ERR_FAIL_COND(!values.has(p_section));
	values.erase(p_section);
}

// Both the section and the key must exist; they are checked before the map is indexed.
void ConfigFile::erase_section_key(const String &p_section, const String &p_key) {
	ERR_FAIL_COND(!values.has(p_section));
	ERR_FAIL_COND(!values[p_section].has(p_key));
	values[p_section].erase(p_key);
}

void ConfigFile::clear() {
	values.clear();
}

// Names are written raw between brackets: "a]b" would become the line "[a]b]", where the first
// bracket already closes the name. Keys need no such check, since write_text encodes them.
Error ConfigFile::_check_section_names() const {
	for (InsertionOrderedMap<String, InsertionOrderedMap<String, Variant>>::Element e = values.front(); e; e = e.next()) {
		const String &name = e.key();
		ERR_FAIL_COND_V_MSG(name.find("]") != -1 || name.find("\n") != -1 || name.find("\r") != -1, ERR_INVALID_DATA,
				"The section name \"" + name.c_escape() + "\" cannot be read back: it holds a \"]\" or a line break.");
	}
	return OK;
}

Error ConfigFile::save(const String &p_path) {
	const Error check = _check_section_names();
	if (check != OK) {
		return check;
	}
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::WRITE, &err);
	// The error decides here, not the pointer: a file object that comes back together with an
	// error is freed before leaving.
	if (err != OK) {
		if (file) {
			free_object(file);
		}
		return err;
	}
	// Ownership passes to write_text, so the file must not be touched or freed after this call.
	return write_text(file);
}

// Section "a" with x = 1 followed by section "b" gives "[a]", a blank line, "x=1", a blank line,
// "[b]". A section without keys is written as its header alone and is not there after a load,
// because _parse creates sections only through their keys.
Error ConfigFile::write_text(FileAccess *p_file) {
	bool first = true;
	for (InsertionOrderedMap<String, InsertionOrderedMap<String, Variant>>::Element e = values.front(); e; e = e.next()) {
		if (!first) {
			p_file->store_string("\n");
		}
		first = false;
		p_file->store_string("[" + e.key() + "]\n\n");
		for (InsertionOrderedMap<String, Variant>::Element k = e.value().front(); k; k = k.next()) {
			String text;
			VariantTextWriter::write_to_string(k.value(), text);
			p_file->store_string(encode_setting_key(k.key()) + "=" + text + "\n");
		}
	}
	// Closed whatever the answer: a safe save whose writes were lost keeps the old file.
	const Error err = p_file->flush_and_check();
	p_file->close();
	free_object(p_file);
	return err;
}

Error ConfigFile::load(const String &p_path) {
	Error err;
	FileAccess *file = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!file) {
		return err;
	}
	VariantParser::StreamFile stream(file);
	err = _parse(p_path, &stream);
	free_object(file);
	return err;
}

Error ConfigFile::parse(const String &p_data) {
	VariantParser::StreamString stream(p_data);
	return _parse("<string>", &stream);
}

// Stops at the first error, but the assignments read before it stay in the map. A caller that
// wants all or nothing has to parse into a fresh object.
Error ConfigFile::_parse(const String &p_path, VariantParser::Stream *p_stream) {
	// Carries over from one tag to the next; keys ahead of the first section line go into the
	// section with the empty name.
	String section;
	int line = 0;
	String err_text;
	while (true) {
		String assign;
		Variant value;
		VariantParser::Tag tag;
		bool key_quoted = false;
		const Error err = VariantParser::parse_tag_or_assignment(p_stream, line, err_text, tag, assign, value, nullptr, true,
				false, false, &key_quoted);
		// The end of the input is the only successful way out of the loop.
		if (err == ERR_FILE_EOF) {
			return OK;
		}
		if (err != OK) {
			ERR_PRINT(vformat("ConfigFile parse error at %s:%d: %s.", p_path, line, err_text));
			return err;
		}
		// An empty key is only ever written quoted ("" = value); a bare "= value" still means nothing.
		if (assign != String() || key_quoted) {
			// A null value in the text erases the key from the present contents, as set_value does
			// for any caller.
			set_value(section, assign, value);
		} else if (tag.name != String()) {
			section = tag.name;
		}
	}
}

// Copies the bytes into the vector type that the encrypted file access takes. The length is not
// checked here.
static Vector<uint8_t> key_bytes(const PoolByteArray &p_key) {
	Vector<uint8_t> key;
	key.resize(p_key.size());
	PoolByteArray::Read r = p_key.read();
	for (int i = 0; i < p_key.size(); i++) {
		key.set(i, r[i]);
	}
	return key;
}

// Takes ownership of the file and frees it whether or not the parse succeeds.
Error ConfigFile::_load_encrypted(const String &p_path, FileAccessEncrypted *p_file, Error p_open_error) {
	if (!p_file) {
		return p_open_error;
	}
	Error err;
	{
		// The inner scope ends the stream before the file it reads from is freed.
		VariantParser::StreamFile stream(p_file);
		err = _parse(p_path, &stream);
	}
	free_object(p_file);
	return err;
}

Error ConfigFile::load_encrypted(const String &p_path, const PoolByteArray &p_key) {
	Error err;
	FileAccessEncrypted *file = FileAccessEncrypted::open_path(p_path, FileAccess::READ, key_bytes(p_key), &err);
	return _load_encrypted(p_path, file, err);
}

Error ConfigFile::load_encrypted_pass(const String &p_path, const String &p_pass) {
	Error err;
	FileAccessEncrypted *file = FileAccessEncrypted::open_path_password(p_path, FileAccess::READ, p_pass, &err);
	return _load_encrypted(p_path, file, err);
}

Error ConfigFile::save_encrypted(const String &p_path, const PoolByteArray &p_key) {
	const Error check = _check_section_names();
	if (check != OK) {
		return check;
	}
	Error err;
	FileAccessEncrypted *file = FileAccessEncrypted::open_path(p_path, FileAccess::WRITE, key_bytes(p_key), &err);
	if (!file) {
		return err;
	}
	// write_text's check encrypts and writes the file, and tells whether it arrived.
	return write_text(file);
}

// Differs from save_encrypted only in how the file is opened; the name check again comes before
// the open, so a refused save leaves an existing file alone.
Error ConfigFile::save_encrypted_pass(const String &p_path, const String &p_pass) {
	const Error check = _check_section_names();
	if (check != OK) {
		return check;
	}
	Error err;
	FileAccessEncrypted *file = FileAccessEncrypted::open_path_password(p_path, FileAccess::WRITE, p_pass, &err);
	if (!file) {
		return err;
	}
	return write_text(file);
}

// The two listing methods are bound through their array-returning forms, since the public ones
// fill a list passed by pointer. The null default bound to get_value keeps the report for a
// missing key.
void ConfigFile::register_methods() {
	ClassDB::bind_method("set_value", &ConfigFile::set_value);
	ClassDB::bind_method("get_value", &ConfigFile::get_value, Variant());
	ClassDB::bind_method("has_section", &ConfigFile::has_section);
	ClassDB::bind_method("has_section_key", &ConfigFile::has_section_key);
	ClassDB::bind_method("get_sections", &ConfigFile::_get_sections);
	ClassDB::bind_method("get_section_keys", &ConfigFile::_get_section_keys);
	ClassDB::bind_method("erase_section", &ConfigFile::erase_section);
	ClassDB::bind_method("erase_section_key", &ConfigFile::erase_section_key);
	ClassDB::bind_method("load", &ConfigFile::load);
	ClassDB::bind_method("parse", &ConfigFile::parse);
	ClassDB::bind_method("save", &ConfigFile::save);
	ClassDB::bind_method("load_encrypted", &ConfigFile::load_encrypted);
	ClassDB::bind_method("load_encrypted_pass", &ConfigFile::load_encrypted_pass);
	ClassDB::bind_method("save_encrypted", &ConfigFile::save_encrypted);
	ClassDB::bind_method("save_encrypted_pass", &ConfigFile::save_encrypted_pass);
	ClassDB::bind_method("clear", &ConfigFile::clear);
}

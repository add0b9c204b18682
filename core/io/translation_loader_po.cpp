#include "core/io/translation_loader_po.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/translation.h"

Ref<TranslationLoaderPO> TranslationLoaderPO::singleton;

namespace {

enum Status {
	STATUS_NONE,
	STATUS_READING_ID,
	STATUS_READING_STRING,
};

// The character a backslash escape stands for, or 0 when the pair is no escape.
CharType escaped_char(CharType p_c) {
	switch (p_c) {
		case 'a':
			return '\a';
		case 'b':
			return '\b';
		case 'f':
			return '\f';
		case 'n':
			return '\n';
		case 'r':
			return '\r';
		case 't':
			return '\t';
		case 'v':
			return '\v';
		case '\'':
		case '"':
		case '?':
		case '\\':
			return p_c;
		default:
			return 0;
	}
}

// The text between a line's opening quote and the first quote not escaped by a
// backslash, escapes resolved; false when no quote closes it. Escapes are read in
// one left-to-right pass, as msgfmt does, so an escaped backslash before "n" stays a
// backslash and the letter n (String::c_unescape would make it a line break).
bool read_piece(const String &p_line, String &r_piece) {
	const int len = p_line.length();
	String piece;
	for (int i = 1; i < len; i++) {
		const CharType c = p_line[i];
		if (c == '"') {
			r_piece = piece;
			return true;
		}
		if (c == '\\' && i + 1 < len) {
			i++;
			const CharType e = escaped_char(p_line[i]);
			if (e) {
				piece += e;
			} else {
				piece += c;
				piece += p_line[i];
			}
			continue;
		}
		piece += c;
	}
	return false;
}

} // namespace

Ref<Resource> TranslationLoaderPO::load_translation(FileAccess *p_file, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	Ref<Translation> translation;
	translation.create_new();

	Status status = STATUS_NONE;
	String msg_id;
	String msg_str;
	String config;
	bool skip_this = false;
	bool skip_next = false;
	bool failed = false;

	// An entry ends at the next "msgid" and at the end of the file: stored unless it was
	// marked fuzzy, or, with an empty source text, taken as the header when none was.
	auto finish_entry = [&]() {
		if (!msg_id.empty()) {
			if (!skip_this) {
				translation->add_message(StringName(msg_id), StringName(msg_str));
			}
		} else if (config.empty()) {
			config = msg_str;
		}
	};

	while (true) {
		String line = p_file->get_line().strip_edges();
		const bool at_end = p_file->eof_reached();

		if (at_end && line.empty()) {
			if (status == STATUS_READING_ID) {
				failed = true;
			}
			break;
		}

		if (line.begins_with("msgid")) {
			if (status == STATUS_READING_ID) {
				failed = true;
				break;
			}
			finish_entry();
			line = line.substr(5).strip_edges();
			status = STATUS_READING_ID;
			msg_id = String();
			msg_str = String();
			skip_this = skip_next;
			skip_next = false;
		}

		if (line.begins_with("msgstr")) {
			if (status != STATUS_READING_ID) {
				failed = true;
				break;
			}
			line = line.substr(6).strip_edges();
			status = STATUS_READING_STRING;
		}

		if (line.empty() || line.begins_with("#")) {
			if (line.find("fuzzy") != -1) {
				skip_next = true;
			}
		} else {
			if (status == STATUS_NONE || !line.begins_with("\"")) {
				failed = true;
				break;
			}
			String piece;
			if (!read_piece(line, piece)) {
				failed = true;
				break;
			}
			if (status == STATUS_READING_ID) {
				msg_id += piece;
			} else {
				msg_str += piece;
			}
		}

		if (at_end) {
			break;
		}
	}

	p_file->close();
	free_object(p_file);

	if (failed) {
		ERR_FAIL_V(RES());
	}
	if (status == STATUS_READING_STRING) {
		finish_entry();
	}
	ERR_FAIL_COND_V(config == "", RES());

	const Vector<String> fields = config.split("\n");
	for (int i = 0; i < fields.size(); i++) {
		const String field = fields[i].strip_edges();
		const int colon = field.find(":");
		if (colon == -1) {
			continue;
		}
		const String name = field.left(colon).strip_edges();
		const String value = field.substr(colon + 1).strip_edges();
		if (name == "X-Language" || name == "Language") {
			translation->set_locale(value);
		}
	}

	if (r_error) {
		*r_error = OK;
	}
	return translation;
}

Ref<Resource> TranslationLoaderPO::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(!f, RES());
	return load_translation(f, r_error);
}

void TranslationLoaderPO::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("po");
}

bool TranslationLoaderPO::handles_type(const String &p_type) const {
	return p_type == "Translation";
}

String TranslationLoaderPO::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "po" ? String("Translation") : String();
}

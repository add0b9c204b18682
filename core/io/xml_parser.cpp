#include "core/io/xml_parser.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"

namespace {

_FORCE_INLINE_ bool is_white(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

XMLParser::XMLParser() {
	entities.push_back("&amp;");
	entities.push_back("<lt;");
	entities.push_back(">gt;");
	entities.push_back("\"quot;");
	entities.push_back("'apos;");
}

String XMLParser::_decode(uint64_t p_from, uint64_t p_to) const {
	if (p_to <= p_from) {
		return String();
	}
	return String::utf8(data.ptr() + p_from, int(p_to - p_from));
}

String XMLParser::_replace_entities(const String &p_text) const {
	if (p_text.find("&") == -1) {
		return p_text;
	}
	String out;
	const int len = p_text.length();
	int old_pos = 0;
	int pos = p_text.find("&");
	while (pos != -1 && pos < len - 2) {
		bool matched = false;
		for (int i = 0; i < entities.size(); i++) {
			const String &entity = entities[i];
			const int entity_len = entity.length() - 1;
			if (pos + 1 + entity_len <= len && p_text.substr(pos + 1, entity_len) == entity.substr(1)) {
				out += p_text.substr(old_pos, pos - old_pos);
				out += entity[0];
				old_pos = pos + 1 + entity_len;
				matched = true;
				break;
			}
		}
		if (!matched) {
			out += p_text.substr(old_pos, pos + 1 - old_pos);
			old_pos = pos + 1;
		}
		pos = p_text.find("&", old_pos);
	}
	if (old_pos < len) {
		out += p_text.substr(old_pos);
	}
	return out;
}

void XMLParser::_count_lines_to(uint64_t p_offset) {
	if (p_offset < line_offset) {
		current_line = 0;
		line_offset = 0;
	}
	const char *p = data.ptr();
	for (uint64_t i = line_offset; i < p_offset; i++) {
		if (p[i] == '\n') {
			current_line++;
		}
	}
	line_offset = p_offset;
}

void XMLParser::_parse_start_tag(uint64_t p_from) {
	const char *p = data.ptr();
	node_type = NODE_ELEMENT;
	node_empty = false;
	attributes.clear();

	uint64_t i = p_from;
	const uint64_t name_begin = i;
	while (p[i] && !is_white(p[i]) && p[i] != '>') {
		i++;
	}
	uint64_t name_end = i;

	while (p[i] && p[i] != '>') {
		if (is_white(p[i])) {
			i++;
			continue;
		}
		if (p[i] == '/') {
			node_empty = true;
			i++;
			continue;
		}
		const uint64_t attr_begin = i;
		while (p[i] && !is_white(p[i]) && p[i] != '=') {
			i++;
		}
		if (!p[i]) {
			break;
		}
		const uint64_t attr_end = i;
		i++;
		while (p[i] && p[i] != '"' && p[i] != '\'') {
			i++;
		}
		if (!p[i]) {
			break;
		}
		const char quote = p[i];
		i++;
		const uint64_t value_begin = i;
		while (p[i] && p[i] != quote) {
			i++;
		}
		const uint64_t value_end = i;
		if (p[i]) {
			i++;
		}
		Attribute attr;
		attr.name = _decode(attr_begin, attr_end);
		attr.value = _replace_entities(_decode(value_begin, value_end));
		attributes.push_back(attr);
	}

	if (name_end > name_begin && p[name_end - 1] == '/') {
		name_end--;
		node_empty = true;
	}
	node_text = _decode(name_begin, name_end);
	if (p[i]) {
		i++;
	}
	cursor = i;
}

void XMLParser::_parse_comment(uint64_t p_from) {
	// p_from is at the "!".
	const char *p = data.ptr();
	node_type = NODE_COMMENT;
	uint64_t i = p_from + 1;
	if (p_from + 2 < length && p[i] == '-' && p[i + 1] == '-') {
		const uint64_t begin = i + 2;
		const char *end = p + begin;
		const char *found = nullptr;
		while (*end) {
			if (end[0] == '-' && end[1] == '-' && end[2] == '>') {
				found = end;
				break;
			}
			end++;
		}
		if (found) {
			node_text = _decode(begin, uint64_t(found - p));
			cursor = uint64_t(found - p) + 3;
		} else {
			node_text = _decode(begin, length);
			cursor = length;
		}
		return;
	}
	const uint64_t begin = i;
	int depth = 1;
	while (p[i]) {
		if (p[i] == '<') {
			depth++;
		} else if (p[i] == '>') {
			depth--;
			if (depth == 0) {
				break;
			}
		}
		i++;
	}
	node_text = _decode(begin, i);
	cursor = p[i] ? i + 1 : i;
}

void XMLParser::_parse_cdata(uint64_t p_from) {
	// p_from is at the "!"; the opener "![CDATA[" is taken as read, whatever it holds.
	const char *p = data.ptr();
	node_type = NODE_CDATA;
	uint64_t i = p_from;
	for (int k = 0; k < 8; k++) {
		if (!p[i]) {
			node_text = String();
			cursor = i;
			return;
		}
		i++;
	}
	const uint64_t begin = i;
	while (p[i]) {
		if (p[i] == ']' && p[i + 1] == ']' && p[i + 2] == '>') {
			node_text = _decode(begin, i);
			cursor = i + 3;
			return;
		}
		i++;
	}
	node_text = String();
	cursor = i;
}

bool XMLParser::_parse_current_node() {
	const char *p = data.ptr();
	node_offset = cursor;
	uint64_t i = cursor;
	while (p[i] && p[i] != '<') {
		i++;
	}
	if (i > cursor) {
		bool blank = i - cursor <= 2;
		for (uint64_t k = cursor; blank && k < i; k++) {
			blank = is_white(p[k]);
		}
		if (!blank) {
			_count_lines_to(cursor);
			node_type = NODE_TEXT;
			node_text = _replace_entities(_decode(cursor, i));
			cursor = i;
			return true;
		}
		cursor = i;
	}
	if (!p[i]) {
		return false;
	}
	_count_lines_to(i);
	i++; // the "<"
	switch (p[i]) {
		case '/': {
			node_type = NODE_ELEMENT_END;
			node_empty = false;
			attributes.clear();
			const uint64_t begin = i + 1;
			uint64_t end = begin;
			while (p[end] && p[end] != '>') {
				end++;
			}
			node_text = _decode(begin, end);
			cursor = p[end] ? end + 1 : end;
		} break;
		case '?': {
			node_type = NODE_UNKNOWN;
			uint64_t end = i;
			while (p[end] && p[end] != '>') {
				end++;
			}
			node_text = _decode(i, end);
			cursor = p[end] ? end + 1 : end;
		} break;
		case '!':
			if (p[i + 1] == '[') {
				_parse_cdata(i);
			} else {
				_parse_comment(i);
			}
			break;
		default:
			_parse_start_tag(i);
			break;
	}
	return true;
}

Error XMLParser::read() {
	// The last byte is parsed like any other; blanks after the last node are no node.
	if (data.size() == 0 || cursor >= length || data[cursor] == 0) {
		return ERR_FILE_EOF;
	}
	return _parse_current_node() ? OK : ERR_FILE_EOF;
}

String XMLParser::get_node_name() const {
	ERR_FAIL_COND_V(node_type == NODE_TEXT, "");
	return node_text;
}

String XMLParser::get_node_data() const {
	ERR_FAIL_COND_V(node_type != NODE_TEXT, "");
	return node_text;
}

String XMLParser::get_attribute_name(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].name;
}

String XMLParser::get_attribute_value(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
	return attributes[p_idx].value;
}

bool XMLParser::has_attribute(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name) {
			return true;
		}
	}
	return false;
}

String XMLParser::get_named_attribute_value(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name) {
			return attributes[i].value;
		}
	}
	report_error("get_attribute_value", __FILE__, __LINE__, "Condition \"idx < 0\" is true. Returned: \"\"");
	return "";
}

String XMLParser::get_named_attribute_value_safe(const String &p_name) const {
	for (int i = 0; i < attributes.size(); i++) {
		if (attributes[i].name == p_name) {
			return attributes[i].value;
		}
	}
	return "";
}

void XMLParser::skip_section() {
	if (node_empty) {
		return;
	}
	int depth = 1;
	while (read() == OK) {
		if (node_type == NODE_ELEMENT && !node_empty) {
			depth++;
		} else if (node_type == NODE_ELEMENT_END) {
			if (depth == 1) {
				return;
			}
			depth--;
		}
	}
}

Error XMLParser::seek(uint64_t p_pos) {
	if (data.size() == 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!data\" is true. Returned: ERR_FILE_EOF");
		return ERR_FILE_EOF;
	}
	ERR_FAIL_COND_V(p_pos >= length, ERR_FILE_EOF);
	cursor = p_pos;
	return read();
}

void XMLParser::_set_input(const uint8_t *p_bytes, uint64_t p_length) {
	data.reset();
	data.resize(p_length + 1);
	memcpy(data.ptr(), p_bytes, p_length);
	data[p_length] = 0;
	length = p_length;
	cursor = 0;
	current_line = 0;
	line_offset = 0;
}

Error XMLParser::open(const String &p_path) {
	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (err != OK && f) {
		free_object(f);
	}
	ERR_FAIL_COND_V(err != OK, err);
	const uint64_t file_length = f->get_len();
	if (file_length < 1) {
		free_object(f);
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"length < 1\" is true. Returned: ERR_FILE_CORRUPT");
		return ERR_FILE_CORRUPT;
	}
	LocalArray<uint8_t, uint64_t> bytes;
	bytes.resize(file_length);
	const uint64_t got = f->get_buffer(bytes.ptr(), file_length);
	free_object(f);
	_set_input(bytes.ptr(), got);
	return OK;
}

Error XMLParser::open_buffer(const PoolByteArray &p_buffer) {
	ERR_FAIL_COND_V(p_buffer.size() == 0, ERR_INVALID_DATA);
	PoolByteArray::Read r = p_buffer.read();
	_set_input(r.ptr(), uint64_t(p_buffer.size()));
	return OK;
}

void XMLParser::register_methods() {
	ClassDB::bind_method("read", &XMLParser::read);
	ClassDB::bind_method("get_node_type", &XMLParser::get_node_type);
	ClassDB::bind_method("get_node_name", &XMLParser::get_node_name);
	ClassDB::bind_method("get_node_data", &XMLParser::get_node_data);
	ClassDB::bind_method("get_node_offset", &XMLParser::get_node_offset);
	ClassDB::bind_method("get_attribute_count", &XMLParser::get_attribute_count);
	ClassDB::bind_method("get_attribute_name", &XMLParser::get_attribute_name);
	ClassDB::bind_method("get_attribute_value", &XMLParser::get_attribute_value);
	ClassDB::bind_method("has_attribute", &XMLParser::has_attribute);
	ClassDB::bind_method("get_named_attribute_value", &XMLParser::get_named_attribute_value);
	ClassDB::bind_method("get_named_attribute_value_safe", &XMLParser::get_named_attribute_value_safe);
	ClassDB::bind_method("is_empty", &XMLParser::is_empty);
	ClassDB::bind_method("get_current_line", &XMLParser::get_current_line);
	ClassDB::bind_method("skip_section", &XMLParser::skip_section);
	ClassDB::bind_method("seek", &XMLParser::seek);
	ClassDB::bind_method("open", &XMLParser::open);
	ClassDB::bind_method("open_buffer", &XMLParser::open_buffer);

	const StringName cls = get_class_static();
	const StringName node_type_enum("NodeType");
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "NODE_NONE", NODE_NONE },
		{ "NODE_ELEMENT", NODE_ELEMENT },
		{ "NODE_ELEMENT_END", NODE_ELEMENT_END },
		{ "NODE_TEXT", NODE_TEXT },
		{ "NODE_COMMENT", NODE_COMMENT },
		{ "NODE_CDATA", NODE_CDATA },
		{ "NODE_UNKNOWN", NODE_UNKNOWN },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, node_type_enum, StringName(c.name), c.value);
	}
}

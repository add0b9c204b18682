#ifndef ZARVO_XML_PARSER_H
#define ZARVO_XML_PARSER_H

// A small forward-only pull parser for XML-like text. Each read advances to the next
// node (start tag, end tag, text, comment, CDATA section or processing instruction) and
// exposes its kind, name or text and attributes. It does not validate, builds no tree,
// knows no namespaces, decodes UTF-8 only and replaces only the five named entities.
// Malformed input never fails: an unterminated construct ends at the end of the input.

#include "core/local_vector.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/vector.h"

class XMLParser : public Reference {
	ZARVO_CLASS(XMLParser, Reference);

public:
	enum NodeType : int {
		NODE_NONE,
		NODE_ELEMENT,
		NODE_ELEMENT_END,
		NODE_TEXT,
		NODE_COMMENT,
		NODE_CDATA,
		NODE_UNKNOWN
	};

private:
	struct Attribute {
		String name;
		String value;
	};

	// The whole input and one terminating 0 byte; empty before the first open.
	LocalArray<char, uint64_t> data;
	// Offset of the next node.
	uint64_t cursor = 0;
	// Input size without the terminator.
	uint64_t length = 0;
	// The replacement character, then the entity's name and semicolon.
	Vector<String> entities;
	String node_text;
	bool node_empty = false;
	NodeType node_type = NODE_NONE;
	uint64_t node_offset = 0;
	Vector<Attribute> attributes;
	// Newlines before the current node's first byte, counted up to line_offset.
	int current_line = 0;
	uint64_t line_offset = 0;

	void _set_input(const uint8_t *p_bytes, uint64_t p_length);
	// False when only blanks were left: no node, and the current one stays.
	bool _parse_current_node();
	void _count_lines_to(uint64_t p_offset);
	String _decode(uint64_t p_from, uint64_t p_to) const;
	String _replace_entities(const String &p_text) const;
	void _parse_start_tag(uint64_t p_from);
	void _parse_comment(uint64_t p_from);
	void _parse_cdata(uint64_t p_from);

protected:
	static void register_methods();

public:
	// OK, or ERR_FILE_EOF when no node is left.
	Error read();
	NodeType get_node_type() const { return node_type; }
	String get_node_name() const;
	String get_node_data() const;
	uint64_t get_node_offset() const { return node_offset; }
	int get_attribute_count() const { return attributes.size(); }
	String get_attribute_name(int p_idx) const;
	String get_attribute_value(int p_idx) const;
	bool has_attribute(const String &p_name) const;
	String get_named_attribute_value(const String &p_name) const;
	String get_named_attribute_value_safe(const String &p_name) const;
	bool is_empty() const { return node_empty; }
	// The 0-based line on which the current node starts.
	int get_current_line() const { return current_line; }
	// Skips to the end tag of the current element (of the enclosing one when the current
	// node is not a start tag).
	void skip_section();
	Error seek(uint64_t p_pos);
	Error open(const String &p_path);
	Error open_buffer(const PoolByteArray &p_buffer);

	XMLParser();
};

#endif // ZARVO_XML_PARSER_H

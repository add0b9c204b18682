// Feeds arbitrary bytes to the text notation reader, as a file's bytes and as text, and
// writes back whatever it reads. Any input must give a value or an error: no crash, no
// hang, no sanitizer report, and no engine block outliving the call. A value that was
// read must also be written and read back again.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/reference.h"
#include "core/object_class_gate.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/variant_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The raw bytes of a file, as a file stream delivers them.
struct ByteStream : public VariantParser::Stream {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;
	bool eof = false;

	CharType get_char() override {
		if (pos >= size) {
			eof = true;
			return 0;
		}
		return data[pos++];
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }

	ByteStream(const uint8_t *p_data, size_t p_size) :
			data(p_data), size(p_size) {}
};

// The same bytes in blocks, refilled as a block-reading file does: the reader then
// takes whole runs from the window, which must give what the byte calls give.
struct BlockStream : public VariantParser::Stream {
	const uint8_t *data;
	size_t size;
	size_t block_size;
	size_t next = 0;
	bool eof = false;
	uint8_t block[4096];

	CharType get_char() override {
		if (window_pos == window_end) {
			if (next >= size) {
				window_pos = window_end = nullptr;
				eof = true;
				return 0;
			}
			const size_t count = size - next < block_size ? size - next : block_size;
			memcpy(block, data + next, count);
			next += count;
			window_pos = block;
			window_end = block + count;
		}
		return *window_pos++;
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }

	BlockStream(const uint8_t *p_data, size_t p_size, size_t p_block_size) :
			data(p_data), size(p_size), block_size(p_block_size) {}
};

// Everything the line reader gives for a stream: tags, keys, values as text, errors and
// lines.
String read_lines(VariantParser::Stream *p_stream, bool p_simple) {
	String out;
	int line = 0;
	for (int items = 0; items < 10000; items++) {
		VariantParser::Tag tag;
		String key;
		Variant value;
		String err;
		const Error result = VariantParser::parse_tag_or_assignment(p_stream, line, err, tag, key, value, nullptr, p_simple);
		out += String::from_int64(int64_t(result)) + " " + err + " @" + String::from_int64(line) + " ";
		if (result != OK) {
			break;
		}
		if (key.empty()) {
			out += "[" + tag.name;
			for (const Map<String, Variant>::Element *e = tag.fields.front(); e; e = e->next()) {
				String field;
				VariantTextWriter::write_to_string(e->value(), field);
				out += " " + e->key() + "=" + field;
			}
			out += "]\n";
		} else {
			String text;
			VariantTextWriter::write_to_string(value, text);
			out += key + "=" + text + "\n";
		}
	}
	return out;
}

void write_and_reread(const Variant &p_value) {
	String text;
	if (VariantTextWriter::write_to_string(p_value, text) != OK) {
		return;
	}
	VariantParser::StreamString again(text);
	Variant back;
	String err;
	int line = 0;
	// The legacy event forms read as events, which the writer writes as objects: those
	// read back the way the settings files read them.
	ObjectClassGate gate(StringName("InputEvent"));
	const Error reread = VariantParser::parse(&again, back, err, line, true, false);
	FUZZ_CHECK(reread == OK);
}

void clean_up() {
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Reports are expected by the thousand; keep the output readable.
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	// Property writes look the reserved names up in this table; the event classes'
	// registry records are built once here, before any input's blocks are counted.
	CoreNameTable::create();
	register_input_event_classes();
	atexit(clean_up);
	// The names each event class interns on first use are made here too.
	List<StringName> classes;
	ClassDB::get_inheriters_from_class("InputEvent", &classes);
	for (const List<StringName>::Element *e = classes.front(); e; e = e->next()) {
		Variant event = Ref<Reference>::from_object(ClassDB::instance(e->get()));
		if (event.get_type() == Variant::OBJECT) {
			write_and_reread(event);
		}
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// A file of tags and assignments, the way the text formats read it.
		ByteStream file(p_data, p_size);
		int line = 0;
		for (int items = 0; items < 10000; items++) {
			VariantParser::Tag tag;
			String key;
			Variant value;
			String err;
			const bool simple = p_size && (p_data[0] & 1);
			if (VariantParser::parse_tag_or_assignment(&file, line, err, tag, key, value, nullptr, simple) != OK) {
				break;
			}
			if (!key.empty()) {
				write_and_reread(value);
			}
		}

		// Through a window of blocks, of a size the input picks, the same results.
		{
			const bool simple = p_size && (p_data[0] & 1);
			const size_t block = p_size > 1 && p_data[1] < 128 ? size_t(1 + p_data[1] % 64) : 4096;
			ByteStream plain(p_data, p_size);
			BlockStream windowed(p_data, p_size, block);
			FUZZ_CHECK(read_lines(&plain, simple) == read_lines(&windowed, simple));
		}

		// The same bytes as one value of text.
		String text;
		for (size_t i = 0; i < p_size; i++) {
			text += CharType(p_data[i]);
		}
		VariantParser::StreamString stream(text);
		Variant value;
		String err;
		int line2 = 0;
		if (VariantParser::parse(&stream, value, err, line2) == OK) {
			write_and_reread(value);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

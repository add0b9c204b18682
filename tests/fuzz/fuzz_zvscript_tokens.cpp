// Feeds arbitrary bytes to the compiled token stream reader and the parser behind it,
// and, read as source text, to the stream writer: any stream must give a tree or an
// error with no crash, hang or leak, and a text that scans cleanly must write a stream
// that serves back the same tokens.

#include <cstdlib>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant_call.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/fuzz/fuzz_check.h"

// The class registry keeps what EncodedObjectAsID registered until the process ends.
static void release_classes() {
	ClassDB::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Reports are expected by the thousand; keep the output readable.
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	register_variant_methods();
	new_object<ZVScriptLanguage>();
	// An object id among a stream's constants makes an EncodedObjectAsID, whose class
	// record is built on the first one and kept: that happens here, before any input's
	// blocks are counted.
	ClassDB::class_exists("Object");
	atexit(release_classes);
	EncodedObjectAsID::register_class();
	{
		uint8_t id_form[12] = { 17, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0, 0 };
		Variant value;
		decode_variant(value, id_form, int(sizeof(id_form)));
	}
	return 0;
}

static void parse_stream(const Vector<uint8_t> &p_bytes) {
	ZVScriptParser parser;
	const Error err = parser.parse_bytecode(p_bytes, "res://", "res://fuzz.zvc");
	if (err == OK) {
		FUZZ_CHECK(parser.get_parse_tree() != nullptr);
	}
}

// The stream written from a text serves the text tokenizer's tokens, one for one.
static void round_trip(const String &p_text) {
	const Vector<uint8_t> stream = ZVScriptTokenizerBuffer::parse_code_string(p_text);
	if (stream.empty()) {
		return; // the text does not scan
	}
	ZVScriptTokenizerBuffer tb;
	FUZZ_CHECK(tb.set_code_buffer(stream) == OK);
	ZVScriptTokenizerText tt;
	tt.set_code(p_text);
	for (int i = 0; i < tb.get_token_count(); i++) {
		const ZVScriptTokenizer::Token kind = tt.get_token();
		FUZZ_CHECK(tb.get_token() == kind);
		FUZZ_CHECK(tb.get_token_line() == tt.get_token_line());
		switch (kind) {
			case ZVScriptTokenizer::TK_IDENTIFIER:
				FUZZ_CHECK(tb.get_token_identifier() == tt.get_token_identifier());
				break;
			case ZVScriptTokenizer::TK_CONSTANT: {
				const Variant &a = tb.get_token_constant();
				const Variant &b = tt.get_token_constant();
				FUZZ_CHECK(a.get_type() == b.get_type());
				FUZZ_CHECK(a.hash() == b.hash());
			} break;
			case ZVScriptTokenizer::TK_BUILT_IN_TYPE:
				FUZZ_CHECK(tb.get_token_type() == tt.get_token_type());
				break;
			case ZVScriptTokenizer::TK_BUILT_IN_FUNC:
				FUZZ_CHECK(tb.get_token_built_in_func() == tt.get_token_built_in_func());
				break;
			case ZVScriptTokenizer::TK_NEWLINE:
				FUZZ_CHECK(tb.get_token_line_indent() == tt.get_token_line_indent());
				break;
			default:
				break;
		}
		if (kind == ZVScriptTokenizer::TK_EOF) {
			FUZZ_CHECK(i == tb.get_token_count() - 1);
			break;
		}
		tt.advance();
		tb.advance();
	}
	parse_stream(stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Vector<uint8_t> bytes;
		bytes.resize(int(p_size));
		if (p_size) {
			memcpy(bytes.ptrw(), p_data, p_size);
		}
		parse_stream(bytes);

		String text;
		text.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		round_trip(text);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

// Feeds arbitrary bytes to the text parsers that read outside data: numbers, paths, URLs,
// addresses, node paths and colours, and to the editing calls with outside positions. Besides the sanitizers' checks it asserts what must
// hold for any input: results within the input, node paths that read back equal, and no
// engine block outliving the call.

#include <cstdio>
#include <cstdlib>

#include "core/color.h"
#include "core/node_path.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Reports and decoder lines are expected by the thousand; keep the output readable.
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	// The named-colour table is filled once and kept: not a leak of any one input.
	Color::named("white");
	return 0;
}

static void fuzz_numbers(const String &p_text, const uint8_t *p_data, size_t p_size) {
	(void)p_text.to_int();
	(void)p_text.to_int64();
	(void)p_text.hex_to_int(true);
	(void)p_text.hex_to_int(false);
	(void)p_text.hex_to_int64(true);
	(void)p_text.bin_to_int64(true);
	(void)p_text.bin_to_int64(false);
	(void)p_text.is_valid_integer();
	(void)p_text.is_valid_hex_number(true);
	(void)p_text.is_valid_identifier();
	(void)p_text.to_double();
	(void)String::to_int(p_text.c_str(), p_text.length());
	(void)String::to_int(p_text.c_str());
	(void)String::to_int(reinterpret_cast<const char *>(p_data), int(p_size));

	const CharType *end = nullptr;
	(void)String::to_double(p_text.c_str(), &end);
	FUZZ_CHECK(end >= p_text.c_str() && end <= p_text.c_str() + p_text.length());

	(void)p_text.split_ints(",");
	Vector<String> splitters;
	splitters.push_back(",");
	splitters.push_back("");
	splitters.push_back(";");
	(void)p_text.split_ints_mk(splitters, true);
}

static void fuzz_paths(const String &p_text) {
	const String simplified = p_text.simplify_path();
	FUZZ_CHECK(simplified.length() <= p_text.length());
	(void)p_text.get_base_dir();
	(void)p_text.get_file();
	(void)p_text.get_basename();
	(void)p_text.get_extension();
	(void)p_text.is_abs_path();
	(void)p_text.is_resource_tree_path();
	(void)p_text.is_valid_ip_address();
	(void)p_text.http_unescape();

	// The text split in two gives a pair of paths to relate.
	const int half = p_text.length() / 2;
	const String a = p_text.substr(0, half);
	const String b = p_text.substr(half, p_text.length() - half);
	(void)a.path_to(b);
	(void)a.relative_path_to_file(b);
	(void)a.plus_file(b);
	(void)b.match(a);
	(void)b.matchn(a);

	String scheme;
	String host;
	String path;
	int port = 0;
	if (p_text.parse_url(scheme, host, port, path) == OK) {
		FUZZ_CHECK(!host.empty());
		FUZZ_CHECK(port >= 0 && port <= 65535);
	}
}

static void fuzz_node_path(const String &p_text) {
	const NodePath np(p_text);
	const NodePath again{ String(np) };
	FUZZ_CHECK(again == np);
	FUZZ_CHECK(again.hash() == np.hash());
	for (int i = 0; i < np.get_name_count(); i++) {
		FUZZ_CHECK(!np.get_name(i).empty());
	}
	for (int i = 0; i < np.get_subname_count(); i++) {
		FUZZ_CHECK(!np.get_subname(i).empty());
	}
	if (!np.is_empty()) {
		(void)np.get_concatenated_subnames();
		(void)np.get_as_property_path();
	}
}

static void fuzz_color(const String &p_text) {
	(void)Color::html(p_text);
	(void)Color::named(p_text);
}

// Positions and counts come from outside too (file offsets, script arguments): the first
// bytes, read as ints, steer the editing calls, with every sign and size.
static int int_at(const uint8_t *p_data, size_t p_size, size_t p_index) {
	uint32_t v = 0;
	for (size_t i = 0; i < 4; i++) {
		const size_t at = p_index * 4 + i;
		v = (v << 8) | (at < p_size ? p_data[at] : 0);
	}
	return int(v);
}

static void fuzz_edits(const String &p_text, const uint8_t *p_data, size_t p_size) {
	const int a = int_at(p_data, p_size, 0);
	const int b = int_at(p_data, p_size, 1);
	const int len = p_text.length();

	const String sub = p_text.substr(a, b);
	FUZZ_CHECK(sub.length() <= len);
	FUZZ_CHECK(p_text.left(a).length() <= len);
	FUZZ_CHECK(p_text.right(a).length() <= len);
	String erased = p_text;
	erased.erase(a, b);
	FUZZ_CHECK(erased.length() <= len);
	// A negative position inserts nothing; a position past the end appends.
	FUZZ_CHECK(p_text.insert(a, "<>").length() == (a < 0 ? len : len + 2));

	const String splitter = p_text.substr(0, 1);
	(void)p_text.split(splitter, true, b);
	(void)p_text.rsplit(splitter, false, b);
	(void)p_text.field_at(splitter, a);

	// Paddings are kept short: a width of thousands only spends the run writing fill
	// characters, while every rule of the padding calls shows within a few hundred.
	const int digits = b % 300;
	(void)p_text.pad_decimals(digits);
	(void)p_text.pad_zeros(digits);
	(void)p_text.lpad(digits, splitter);
	(void)p_text.rpad(digits, splitter);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0; // Longer inputs only slow the search down.
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// The same bytes twice: decoded as UTF-8 (the usual road of outside text) and
		// widened byte by byte (the road of 8-bit text inside the engine).
		const String decoded = String::utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		const ByteString bytes(reinterpret_cast<const char *>(p_data), int(p_size));
		const String widened(bytes.get_data());
		const String texts[] = { decoded, widened };
		for (const String &text : texts) {
			fuzz_numbers(text, p_data, p_size);
			fuzz_paths(text);
			fuzz_node_path(text);
			fuzz_color(text);
			fuzz_edits(text, p_data, p_size);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

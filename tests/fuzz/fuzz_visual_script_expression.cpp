// Feeds arbitrary bytes to the expression node of visual scripts: the first byte gives up
// to five inputs, one byte each picks an input's type (its value is that type's default,
// or the byte itself for numbers), and the rest is the expression text. The text is
// parsed and, when it parses, evaluated once. Nothing may crash, recurse without bound or
// outlive the node, and every failure carries its message.
//
// Sizes the text asks for (a resize, a decompression's buffer) are run too: every buffer
// refuses a block past 2^31 bytes before allocating it, so no single allocation may pass
// that, while a block up to it, written whole, is no fault. fuzz_visual_script_expression.options
// gives libFuzzer the limits that say so.

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/visual_script/visual_script_expression.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void release_classes() {
	ClassDB::cleanup();
}

Variant input_value(uint8_t p_type, uint8_t p_byte) {
	// Objects stay out: a method call on one could free or rebuild anything.
	const Variant::Type type = Variant::Type(p_type % Variant::VARIANT_MAX);
	switch (type) {
		case Variant::OBJECT:
			return Variant();
		case Variant::INT:
			return int(int8_t(p_byte));
		case Variant::REAL:
			return double(int8_t(p_byte)) / 4.0;
		case Variant::BOOL:
			return bool(p_byte & 1);
		default: {
			Variant::CallError error;
			return Variant::construct(type, nullptr, 0, error);
		}
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	const int count = p_data[0] % 6;
	size_t pos = 1;
	std::vector<Variant> inputs;
	for (int i = 0; i < count && pos < p_size; i++, pos++) {
		inputs.push_back(input_value(p_data[pos], pos + 1 < p_size ? p_data[pos + 1] : 0));
	}
	String text;
	if (pos < p_size) {
		text.parse_utf8(reinterpret_cast<const char *>(p_data + pos), int(p_size - pos));
	}

	Ref<VisualScriptExpression> node;
	node.create_new();
	node->set("input_count", int(inputs.size()));
	node->set("expression", text);
	VisualScriptNodeInstance *instance = node->create_instance(nullptr);
	instance->input_port_count = int(inputs.size());
	std::vector<const Variant *> pointers;
	for (const Variant &v : inputs) {
		pointers.push_back(&v);
	}
	Variant result;
	Variant *outputs[1] = { &result };
	Variant::CallError error;
	String message;
	instance->step(pointers.data(), outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error, message);
	if (node->has_parse_error()) {
		FUZZ_CHECK(error.error == Variant::CallError::CALL_INVALID_METHOD);
		FUZZ_CHECK(!message.empty());
	} else if (error.error == Variant::CallError::CALL_INVALID_METHOD) {
		FUZZ_CHECK(!message.empty());
	}
	free_object(instance);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	// What first calls leave behind for the run: the reference classes and the colour names.
	const uint8_t warm[] = "\x00Color(\"red\") + ColorN(\"red\", 1.0) weakref(null)";
	run(warm, sizeof(warm) - 1);
	Ref<WeakRef> weak;
	weak.create_new();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

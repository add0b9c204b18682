// Calls built-in methods by name on values made from arbitrary bytes, the way a script
// with any value in its variables reaches them. The first byte picks a value type among
// those with methods, the second one of its methods, the third how many arguments (0 to
// 5) are passed; the rest is read as binary values (whole objects refused, object ids
// allowed): the value called on, converted to the chosen type when it is not of it, then the arguments. Any input
// must give a result or a call error: no crash, no hang, no sanitizer report and no
// engine block outliving the call.
//
// Numeric arguments are brought into -65536..65536 and text arguments cut to five
// characters, so that a size argument cannot ask for gigabytes: a large allocation that
// was asked for is no fault.

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/list.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/variant_call.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct TypeMethods {
	Variant::Type type;
	std::vector<StringName> methods;
};

std::vector<TypeMethods> *tables = nullptr;

void release_tables() {
	delete tables;
	tables = nullptr;
	unregister_variant_methods();
	ClassDB::cleanup();
}

// Keeps arguments from asking for huge sizes, as the comment at the top explains.
void tame(Variant &p_arg) {
	const int64_t LIMIT = 65536;
	switch (p_arg.get_type()) {
		case Variant::INT: {
			const int64_t v = p_arg;
			if (v > LIMIT || v < -LIMIT) {
				p_arg = v % LIMIT;
			}
		} break;
		case Variant::REAL: {
			const double v = p_arg;
			if (!(v <= double(LIMIT) && v >= -double(LIMIT))) {
				p_arg = std::isnan(v) ? 0.0 : std::fmod(v, double(LIMIT));
				if (std::isnan(double(p_arg))) {
					p_arg = 0.0;
				}
			}
		} break;
		case Variant::STRING: {
			const String text = p_arg;
			if (text.length() > 5) {
				p_arg = text.substr(0, 5);
			}
		} break;
		default:
			break;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	CoreNameTable::create();
	PoolAllocationTable::create();
	register_variant_methods();
	// An object id in the input (allowed even with objects refused) makes an
	// EncodedObjectAsID; the class registry's record of it is built on the first one and
	// kept, so that happens here, before any input's blocks are counted.
	ClassDB::class_exists("Object");
	EncodedObjectAsID::register_class();
	{
		uint8_t id_form[12] = { 17, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0, 0 };
		Variant value;
		decode_variant(value, id_form, int(sizeof(id_form)));
	}

	tables = new std::vector<TypeMethods>();
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		List<MethodSignature> list;
		Variant::get_builtin_method_list(Variant::Type(t), &list);
		if (list.empty()) {
			continue;
		}
		TypeMethods entry;
		entry.type = Variant::Type(t);
		for (const List<MethodSignature>::Element *e = list.front(); e; e = e->next()) {
			entry.methods.push_back(StringName(e->get().name));
		}
		tables->push_back(entry);
	}
	atexit(release_tables);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3 || tables->empty()) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const TypeMethods &entry = (*tables)[p_data[0] % tables->size()];
		const StringName &method = entry.methods[p_data[1] % entry.methods.size()];
		const int wanted_args = p_data[2] % 6;

		// The value called on, then the arguments, each read from the bytes that are left.
		Variant values[6];
		int read = 0;
		const uint8_t *bytes = p_data + 3;
		int left = int(p_size - 3);
		while (read < 1 + wanted_args && left > 0) {
			int used = 0;
			if (decode_variant(values[read], bytes, left, &used, false) != OK) {
				break;
			}
			FUZZ_CHECK(used > 0 && used <= left);
			bytes += used;
			left -= used;
			read++;
		}

		Variant self = values[0];
		if (self.get_type() != entry.type) {
			const Variant *from[] = { &values[0] };
			Variant::CallError construct_error;
			self = Variant::construct(entry.type, from, 1, construct_error, false);
			FUZZ_CHECK(construct_error.error == Variant::CallError::CALL_OK);
			FUZZ_CHECK(self.get_type() == entry.type);
		}

		const int argcount = read > 0 ? read - 1 : 0;
		const Variant *args[5];
		for (int i = 0; i < argcount; i++) {
			tame(values[i + 1]);
			args[i] = &values[i + 1];
		}

		Variant::CallError error;
		Variant result = "unset";
		self.call(method, args, argcount, &result, error);
		if (error.error == Variant::CallError::CALL_OK) {
			// The result is a whole value: its text form can be made.
			const String shown = result;
			(void)shown;
		} else {
			// Only too few arguments can fail a built-in method, and then nothing is written.
			FUZZ_CHECK(error.error == Variant::CallError::CALL_TOO_FEW_ARGUMENTS);
			FUZZ_CHECK(result.get_type() == Variant::STRING);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

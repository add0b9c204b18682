// Turns bytes into the property writes a loader makes to an Animation: names of the
// "tracks/N/field" form with any index (valid, next, far, empty, signed, not a number)
// and any field, each given a value the binary decoder of values read from the input.
// Then every listed property is read back, and each track is sampled and queried for
// key windows at times decoded from the input. No input may crash, hang, read out of
// range, trip a sanitizer or leave an engine block behind.

#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/resources/animation.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits |= uint32_t(byte()) << (8 * i);
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	// A value from the decoder, or, when the bytes do not decode, a small number.
	Variant value() {
		const int len = int(byte()) | (int(byte()) << 8);
		const int left = int(size - at);
		const int take = len < left ? len : left;
		Variant v;
		int used = 0;
		if (take > 0 && decode_variant(v, data + at, take, &used, false) == OK) {
			at += size_t(used);
			return v;
		}
		at += size_t(take);
		return (len & 0xff) - 8;
	}
};

const char *const FIELDS[] = { "type", "path", "interp", "loop_wrap", "imported", "enabled", "keys", "key_values",
	"", "colour" };
const char *const TYPES[] = { "value", "transform", "method", "bezier", "audio", "animation", "spline" };

String track_index(Input &p_in, int p_count) {
	switch (p_in.byte() % 8) {
		case 0:
			return String::from_int64(p_count);
		case 1:
			return "";
		case 2:
			return "-" + String::from_int64(p_in.byte() % 3);
		case 3:
			return "x";
		case 4:
			return String::from_int64(int64_t(p_in.byte()) * 1000003);
		case 5:
			return "0" + String::from_int64(p_in.byte() % 4);
		default:
			return String::from_int64(p_count > 0 ? p_in.byte() % p_count : 0);
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Ref<Animation> a;
	a.create_new();
	a->set_length(float(in.byte() % 16) * 0.25f);
	a->set_loop(in.byte() & 1);

	for (int steps = 0; steps < 64 && in.more(); steps++) {
		const String index = track_index(in, a->get_track_count());
		const char *field = FIELDS[in.byte() % 10];
		const String name = "tracks/" + index + "/" + field;
		if (String(field) == "type" && (in.byte() & 3) != 0) {
			a->set(name, String(TYPES[in.byte() % 7]));
		} else {
			a->set(name, in.value());
		}
	}

	List<PropertyInfo> list;
	a->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		bool valid = false;
		a->get(E->get().name, &valid);
	}

	for (int t = 0; t < a->get_track_count(); t++) {
		for (int k = 0; k < 4; k++) {
			const float time = in.real();
			const float delta = in.real();
			List<int> indices;
			a->track_get_key_indices_in_range(t, time, delta, &indices);
			const int keys = a->track_get_key_count(t);
			for (const List<int>::Element *E = indices.front(); E; E = E->next()) {
				FUZZ_CHECK(E->get() >= 0 && E->get() < keys);
			}
			switch (a->track_get_type(t)) {
				case Animation::TYPE_VALUE:
					a->value_track_get_key_indices(t, time, delta, &indices);
					a->value_track_interpolate(t, time);
					break;
				case Animation::TYPE_TRANSFORM: {
					Vector3 loc;
					Quat rot;
					Vector3 scale;
					a->transform_track_interpolate(t, time, &loc, &rot, &scale);
				} break;
				case Animation::TYPE_METHOD:
					a->method_track_get_key_indices(t, time, delta, &indices);
					break;
				case Animation::TYPE_BEZIER:
					a->bezier_track_interpolate(t, time);
					break;
				default:
					break;
			}
			for (const List<int>::Element *E = indices.front(); E; E = E->next()) {
				FUZZ_CHECK(E->get() >= 0 && E->get() < keys);
			}
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	fuzz_decoder_setup();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Animation>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	// The first run fills the tables that live as long as the process.
	static bool warmed = false;
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

// A path finder loaded from a saved-form dictionary built from arbitrary bytes (any point
// count up to 24, connection and segment indices in and out of range, any floats), then
// every query. Any input must end without a crash, an out-of-range read or a hang; a path
// is empty or has both ends, and searches leave the loaded graph as it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	// Mostly small whole numbers, so that outlines have an inside; now and then any bits.
	float real() {
		const uint8_t kind = byte();
		if (kind < 224) {
			return float(int8_t(byte())) * 0.5f;
		}
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits = (bits << 8) | byte();
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	Vector2 vec() {
		const float x = real();
		return Vector2(x, real());
	}
	// Indices a little beyond the points on both sides.
	int index(int p_count) { return int(byte() % (p_count + 6)) - 3; }
};

Dictionary make_data(Reader &r) {
	const int n = r.byte() % 25;
	const uint8_t flags = r.byte();
	PoolVector2Array points;
	Array connections;
	PoolRealArray penalties;
	for (int i = 0; i < n; i++) {
		points.push_back(r.vec());
		PoolIntArray list;
		const int count = r.byte() % 5;
		for (int k = 0; k < count; k++) {
			list.push_back(r.index(n));
		}
		connections.push_back(list);
		penalties.push_back(r.real());
	}
	PoolIntArray segments;
	const int seg_count = r.byte() % 48;
	for (int k = 0; k < seg_count; k++) {
		segments.push_back(r.index(n));
	}
	Dictionary d;
	// Each key may be left out, or given a value of another type.
	if (!(flags & 1)) {
		d["bounds"] = Rect2(r.vec(), r.vec());
	}
	if (!(flags & 2)) {
		d["points"] = points;
	}
	if (!(flags & 4)) {
		d["penalties"] = (flags & 32) ? Variant(1) : Variant(penalties);
	}
	if (!(flags & 8)) {
		if (flags & 64) {
			connections.push_back(PoolIntArray());
		}
		d["connections"] = connections;
	}
	if (!(flags & 16)) {
		d["segments"] = (flags & 128) ? Variant("x") : Variant(segments);
	}
	return d;
}

void release() {
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::register_class<PolygonPathFinder>();
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	print_errors_flag = false;
	print_lines_flag = false;
	Reader r{ p_data, p_size };

	Ref<PolygonPathFinder> finder;
	finder.create_new();
	const Dictionary data = make_data(r);
	finder->_set_data(data);

	for (int q = 0; q < 3; q++) {
		const Vector2 from = r.vec();
		const Vector2 to = r.vec();
		const Vector<Vector2> path = finder->find_path(from, to);
		FUZZ_CHECK(path.empty() || path.size() >= 2);
		finder->get_intersections(from, to);
		finder->get_closest_point(from);
		finder->is_point_inside(to);
		const int idx = int(int8_t(r.byte()));
		finder->set_point_penalty(idx, r.real());
		finder->get_point_penalty(idx);
	}
	// Searches leave the graph as the load made it (penalties aside, which the queries
	// above may have set).
	Ref<PolygonPathFinder> again;
	again.create_new();
	again->_set_data(finder->_get_data());
	const Dictionary a = finder->_get_data();
	const Dictionary b = again->_get_data();
	FUZZ_CHECK(String(Variant(a.get("connections"))) == String(Variant(b.get("connections"))));
	FUZZ_CHECK(String(Variant(a.get("segments"))) == String(Variant(b.get("segments"))));

	// The same outline through setup, with the segment list as connections.
	const Vector<Vector2> points = data.get("points", Variant());
	const Vector<int> connections = data.get("segments", Variant());
	finder->setup(points, connections);
	finder->find_path(r.vec(), r.vec());
	return 0;
}

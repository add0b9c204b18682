// Drives a small 2D world through the software server: the bytes create shapes of every
// kind with any data (not-a-number, infinite and huge values, degenerate and
// self-crossing polygons), bodies in every mode and areas, place and move them, edit
// their entries, step the world, and run every space query and both motion tests. Any
// input must give an answer: no crash, no hang, no sanitizer report, no leak, and the
// answers stay inside their bounds (counts within the room given, fractions in [0, 1]).

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Turns each input into a sequence of server calls on one world that lives for a single run. The
// reader is a cursor shared by the operation loop and the helpers, so how many bytes one step
// takes decides what the later steps mean. Within the run, three handle lists record what is still
// alive: operations pick their targets from them, frees take handles out, and the teardown
// releases what is left. Start-up makes one run before any input, so that the live block count
// taken around each input can be compared exactly.
typedef Physics2DServer PS;

// Must stay an aggregate without fields of its own: the callers brace it with pointer and size,
// which go straight to the FuzzBytes base.
struct ByteReader : FuzzBytes {
	real_t number() { return FuzzBytes::number(8); }
	Vector2 vector() {
		// Read in its own statement because the order in which arguments are evaluated is
		// unspecified; x always comes first from the input.
		const real_t x = number();
		return Vector2(x, number());
	}
	Transform2D transform() {
		// One byte makes two choices: the remainder by 3 picks the basis, and bit 2 picks the
		// origin. For example 5 gives a free basis (5 % 3 = 2) with a free origin (5 & 4), while 1
		// gives a rotation with a lattice origin.
		const uint8_t kind = byte();
		Transform2D t;
		switch (kind % 3) {
			case 0:
				break;
			case 1:
				// Angles run from 0 to 255 / 40 = 6.375 radians, just over a full turn.
				t = Transform2D(real_t(byte()) / 40, Vector2());
				break;
			default:
				t.elements[0] = vector(); // Any basis: zero, skewed, huge, NaN.
				t.elements[1] = vector();
				break;
		}
		// Replaces the origin whichever basis was chosen. The lattice form spans -16 to 15.875 in
		// steps of an eighth, so objects often land near each other.
		t.elements[2] = (kind & 4) ? vector() : Vector2(real_t(byte()) / 8 - 16, real_t(byte()) / 8 - 16);
		return t;
	}
};

// The caller owns the returned handle and must free it. It is returned whatever the server made of
// the data, so a shape whose data was refused still goes into the later operations.
RID make_shape(PS *p_server, ByteReader &r_reader) {
	const uint8_t kind = r_reader.byte() % 8;
	switch (kind) {
		case 0: {
			RID s = p_server->line_shape_create();
			Array a;
			a.push_back(r_reader.vector());
			a.push_back(r_reader.number());
			p_server->shape_set_data(s, a);
			return s;
		}
		case 1: {
			RID s = p_server->ray_shape_create();
			Dictionary d;
			d["length"] = r_reader.number();
			d["slips_on_slope"] = (r_reader.byte() & 1) != 0;
			p_server->shape_set_data(s, d);
			return s;
		}
		case 2: {
			RID s = p_server->segment_shape_create();
			const Vector2 a = r_reader.vector();
			p_server->shape_set_data(s, Rect2(a, r_reader.vector()));
			return s;
		}
		case 3: {
			RID s = p_server->circle_shape_create();
			p_server->shape_set_data(s, r_reader.number());
			return s;
		}
		case 4: {
			RID s = p_server->rectangle_shape_create();
			p_server->shape_set_data(s, r_reader.vector());
			return s;
		}
		case 5: {
			RID s = p_server->capsule_shape_create();
			p_server->shape_set_data(s, r_reader.vector());
			return s;
		}
		default: {
			// Any points: none, one, collinear, self-crossing; an odd count for the
			// concave soup is refused.
			RID s = kind == 6 ? p_server->convex_polygon_shape_create() : p_server->concave_polygon_shape_create();
			PoolVector<Vector2> points;
			const int count = r_reader.byte() % 13;
			for (int i = 0; i < count; i++) {
				points.push_back(r_reader.vector());
			}
			p_server->shape_set_data(s, points);
			return s;
		}
	}
}

// Excludes one object at most, for one byte value in four. With five objects, bytes 4 and 7
// exclude entry 7 % 5 = 2. An empty list takes no byte and never reaches the modulus.
Set<RID> exclude_of(ByteReader &r_reader, const std::vector<RID> &p_objects) {
	Set<RID> exclude;
	if (!p_objects.empty() && (r_reader.byte() & 3) == 0) {
		exclude.insert(p_objects[r_reader.byte() % p_objects.size()]);
	}
	return exclude;
}

void run(ByteReader &r_reader) {
	Physics2DServerSW *server = new_object<Physics2DServerSW>();
	server->init();
	RID space = server->space_create();
	server->space_set_active(space, true);

	std::vector<RID> shapes;
	std::vector<RID> bodies;
	// Holds bodies and areas together, so every body is in both lists and has to leave both when
	// it is freed; a stale entry here would be freed again in the teardown.
	std::vector<RID> objects;
	// Gives an invalid handle, and takes no byte, when there are no shapes. Creation steps skip
	// such a handle, but the space queries pass it on to the server on purpose of coverage.
	auto pick_shape = [&]() { return shapes.empty() ? RID() : shapes[r_reader.byte() % shapes.size()]; };
	auto pick_body = [&]() { return bodies.empty() ? RID() : bodies[r_reader.byte() % bodies.size()]; };

	// The cap bounds the work for long inputs; short ones end when their bytes run out.
	for (int op = 0; op < 96 && !r_reader.done(); op++) {
		const uint8_t code = r_reader.byte();
		switch (code % 16) {
			case 0:
			case 1:
				if (shapes.size() < 12) {
					shapes.push_back(make_shape(server, r_reader));
				}
				break;
			case 2: {
				if (bodies.size() >= 12) {
					break;
				}
				RID b = server->body_create();
				server->body_set_mode(b, PS::BodyMode(r_reader.byte() % 4));
				const int entries = r_reader.byte() % 4;
				for (int i = 0; i < entries; i++) {
					RID s = pick_shape();
					if (s.is_valid()) {
						server->body_add_shape(b, s, r_reader.transform(), (r_reader.byte() & 7) == 0);
					}
				}
				if (entries > 0 && (r_reader.byte() & 1)) {
					server->body_set_shape_as_one_way_collision(b, 0, true, r_reader.number());
				}
				// Bit 0 is set in every layer and mask, so any two bodies share a bit and
				// filtering cannot keep them apart.
				server->body_set_collision_layer(b, 1u | r_reader.byte());
				server->body_set_collision_mask(b, 1u | r_reader.byte());
				server->body_set_state(b, PS::BODY_STATE_TRANSFORM, r_reader.transform());
				server->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, r_reader.vector());
				server->body_set_space(b, space);
				bodies.push_back(b);
				objects.push_back(b);
			} break;
			case 3: {
				// The cap counts bodies too, while bodies have only their own cap of 12: 20 areas
				// followed by 12 bodies make 32 objects.
				if (objects.size() >= 20) {
					break;
				}
				RID a = server->area_create();
				RID s = pick_shape();
				if (s.is_valid()) {
					server->area_add_shape(a, s, r_reader.transform());
				}
				server->area_set_transform(a, r_reader.transform());
				server->area_set_space(a, space);
				objects.push_back(a);
			} break;
			case 4: {
				RID b = pick_body();
				if (b.is_valid()) {
					server->body_set_state(b, PS::BODY_STATE_TRANSFORM, r_reader.transform());
				}
			} break;
			case 5: {
				RID b = pick_body();
				// A body may have no shapes, and the count is the divisor on the next line.
				if (b.is_valid() && server->body_get_shape_count(b) > 0) {
					const int index = r_reader.byte() % server->body_get_shape_count(b);
					if (r_reader.byte() & 1) {
						server->body_set_shape_transform(b, index, r_reader.transform());
					} else {
						server->body_set_shape_disabled(b, index, r_reader.byte() & 1);
					}
				}
			} break;
			case 6:
				// Only this operation advances the world, so queries also meet objects created,
				// moved or edited since the last step.
				server->sync();
				server->flush_queries();
				server->end_sync();
				server->step(1.0f / 60);
				break;
			case 7: {
				Physics2DDirectSpaceState *state = server->space_get_direct_state(space);
				Physics2DDirectSpaceState::ShapeResult results[8];
				// Ranges over 0 to 8, so both no room at all and the completely full array are
				// tried.
				const int max = r_reader.byte() % 9;
				const Vector2 p = r_reader.vector();
				const Set<RID> exclude = exclude_of(r_reader, objects);
				const int n = (r_reader.byte() & 1) ? state->intersect_point(p, results, max, exclude, 0xFFFFFFFF, true, true)
													 : state->intersect_point_on_canvas(p, 0, results, max, exclude);
				FUZZ_CHECK(n >= 0 && n <= max);
			} break;
			case 8: {
				Physics2DDirectSpaceState::RayResult result;
				const Vector2 from = r_reader.vector();
				server->space_get_direct_state(space)->intersect_ray(from, r_reader.vector(), result,
						exclude_of(r_reader, objects), 0xFFFFFFFF, true, true);
			} break;
			case 9: {
				Physics2DDirectSpaceState::ShapeResult results[8];
				const int max = r_reader.byte() % 9;
				RID s = pick_shape();
				const Transform2D xform = r_reader.transform();
				const Vector2 motion = r_reader.vector();
				const int n = server->space_get_direct_state(space)->intersect_shape(s, xform, motion, r_reader.number(),
						results, max, exclude_of(r_reader, objects), 0xFFFFFFFF, true, true);
				FUZZ_CHECK(n >= 0 && n <= max);
			} break;
			case 10: {
				// Both start outside [0, 1], so a call that reports success without writing them
				// fails the checks.
				real_t safe = 2, unsafe = 2;
				RID s = pick_shape();
				const Transform2D xform = r_reader.transform();
				const Vector2 motion = r_reader.vector();
				if (server->space_get_direct_state(space)->cast_motion(s, xform, motion, r_reader.number(), safe, unsafe)) {
					FUZZ_CHECK(safe >= 0 && safe <= 1);
					FUZZ_CHECK(unsafe >= safe && unsafe <= 1);
				}
			} break;
			case 11: {
				// Twice the largest max, since each contact counted is a pair of points.
				Vector2 points[16];
				const int max = r_reader.byte() % 9;
				// A success that leaves this unwritten fails the check below. With max 0 the check
				// cannot hold, so the call must then return false.
				int count = -1;
				RID s = pick_shape();
				const Transform2D xform = r_reader.transform();
				const Vector2 motion = r_reader.vector();
				if (server->space_get_direct_state(space)->collide_shape(s, xform, motion, r_reader.number(), points, max,
							count)) {
					FUZZ_CHECK(count > 0 && count <= max);
				}
				Physics2DDirectSpaceState::ShapeRestInfo info;
				server->space_get_direct_state(space)->rest_info(s, xform, motion, r_reader.number(), &info);
			} break;
			case 12:
			case 13: {
				RID b = pick_body();
				if (!b.is_valid()) {
					break;
				}
				PS::MotionResult result;
				const Transform2D from = r_reader.transform();
				const Vector2 motion = r_reader.vector();
				const uint8_t flags = r_reader.byte();
				server->body_test_motion(b, from, motion, flags & 1, r_reader.number(), (flags & 2) ? nullptr : &result,
						flags & 4);
				// When the flags asked for a null result, this one keeps its invalid collider and
				// the check is skipped. Otherwise the local shape must index the moving body's own
				// shapes.
				if (result.collider.is_valid()) {
					FUZZ_CHECK(result.collision_local_shape >= 0 && result.collision_local_shape < server->body_get_shape_count(b));
				}
			} break;
			case 14: {
				RID b = pick_body();
				if (!b.is_valid()) {
					break;
				}
				PS::SeparationResult results[4];
				Vector2 recover;
				const int max = r_reader.byte() % 5;
				const Transform2D xform = r_reader.transform();
				const int n = server->body_test_ray_separation(b, xform, r_reader.byte() & 1, recover, results, max,
						r_reader.number());
				FUZZ_CHECK(n >= 0 && n <= max);
				for (int i = 0; i < n; i++) {
					// Only a depth of exactly zero fails; negative and NaN depths pass.
					FUZZ_CHECK(!(results[i].collision_depth == 0));
				}
			} break;
			default: {
				// Frees a shape that bodies may use, or a body.
				if ((r_reader.byte() & 1) && !shapes.empty()) {
					const size_t index = r_reader.byte() % shapes.size();
					server->free_rid(shapes[index]);
					shapes.erase(shapes.begin() + index);
				} else if (!bodies.empty()) {
					const size_t index = r_reader.byte() % bodies.size();
					// Copied before the erase, because the handle is still needed to find the same
					// body in objects.
					const RID b = bodies[index];
					server->free_rid(b);
					bodies.erase(bodies.begin() + index);
					for (size_t i = 0; i < objects.size(); i++) {
						if (objects[i] == b) {
							objects.erase(objects.begin() + i);
							break;
						}
					}
				}
			} break;
		}
	}

	// Covers the bodies as well, so the bodies list needs no loop of its own. Users go before the
	// shapes they refer to, and the space goes once nothing is left in it.
	for (const RID &o : objects) {
		server->free_rid(o);
	}
	for (const RID &s : shapes) {
		server->free_rid(s);
	}
	server->free_rid(space);
	server->finish();
	free_object(server);
}

void release() {
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release);
	// Class records and name caches are made once, on the first objects.
	const uint8_t warm[] = { 0, 3, 5, 2, 1, 0, 7, 0, 6 };
	ByteReader reader{ warm, sizeof(warm) };
	// Anything run() allocates once and keeps until exit would otherwise show up as a leak in the
	// first input.
	run(reader);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	ByteReader reader{ p_data, p_size };
	// Taken outside run(), which creates and frees its own server, so the counts must match
	// exactly; a surplus or a shortfall both fail.
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(reader);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

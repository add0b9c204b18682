// A sequence of 3D physics server calls chosen by the input: shapes, spaces, areas,
// bodies and the five joints made and freed, handles of the wrong kind and freed ones
// passed everywhere, any floats (NaN, infinite, huge) as placements, velocities and
// parameters, steps, query flushes, space queries (also through their script forms with
// any result count) and motion tests. Any input must end without a crash, a hang, a
// sanitizer report or a leaked block.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Turns a byte string into a bounded run of physics server calls and checks that the server gives
// back every block it took. One reader supplies the opcodes, handles and numbers, so the same
// bytes replay the same kind of sequence, and once they run out it yields zero bytes rather than
// failing. Handles made along the way go into one shared list, from which later operations draw
// without regard to kind or to whether the handle was freed. The entry point creates a fresh
// server for each input, runs the operations, finishes and frees it, then compares block counts.
// Class records and names must be set up beforehand, or they would upset that comparison.
struct Reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool done() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	int32_t int32() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits = (bits << 8) | byte();
		}
		return int32_t(bits);
	}
	// Mostly small, readable values; now and then any bit pattern.
	float real() {
		// Kinds 0 to 199 give -6.25 to 6.1875 in steps of 1/16: 100 is 0 and 116 is 1. Kinds from
		// 200 up take four more bytes as the raw bits of a float, which is where NaN and infinity
		// come from. Past the end of the input the kind is 0, so the value is -6.25, not 0.
		const uint8_t kind = byte();
		if (kind < 200) {
			return (float(kind) - 100.0f) / 16.0f;
		}
		uint32_t bits = uint32_t(int32());
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	Vector3 vec() {
		// x and y are read into locals first because C++ leaves the evaluation order of
		// constructor arguments open; only one read may remain in the call.
		const float x = real();
		const float y = real();
		return Vector3(x, y, real());
	}
	Transform xform() {
		Transform t;
		// An odd first byte gives a rotation about z and the second byte is not read. Otherwise an
		// odd second byte fills the basis with nine unrelated numbers, so it may be skewed,
		// singular or not finite. If both are even, the basis stays as constructed.
		if (byte() & 1) {
			t.basis.set_axis_angle(Vector3(0, 0, 1), real());
		} else if (byte() & 1) {
			for (int i = 0; i < 3; i++) {
				t.basis.elements[i] = vec();
			}
		}
		t.origin = vec();
		return t;
	}
};

struct Handles {
	std::vector<RID> all;
	RID pick(Reader &r) {
		// An empty list returns before any byte is read, which also keeps the modulo below from
		// dividing by zero. Otherwise one byte value in eight gives the empty handle, and so does
		// an exhausted reader, since its 0 passes this test.
		if (all.empty() || r.byte() % 8 == 0) {
			return RID();
		}
		return all[r.byte() % all.size()];
	}
};

Variant shape_data(PhysicsServer::ShapeType p_type, Reader &r) {
	switch (p_type) {
		case PhysicsServer::SHAPE_PLANE:
			return Plane(r.vec(), r.real());
		case PhysicsServer::SHAPE_SPHERE:
			return r.real();
		case PhysicsServer::SHAPE_BOX:
			return r.vec();
		case PhysicsServer::SHAPE_RAY: {
			Dictionary d;
			d["length"] = r.real();
			d["slips_on_slope"] = bool(r.byte() & 1);
			return d;
		}
		case PhysicsServer::SHAPE_CAPSULE:
		case PhysicsServer::SHAPE_CYLINDER: {
			Dictionary d;
			d["radius"] = r.real();
			d["height"] = r.real();
			return d;
		}
		case PhysicsServer::SHAPE_CONVEX_POLYGON:
		case PhysicsServer::SHAPE_CONCAVE_POLYGON: {
			PoolVector<Vector3> points;
			// Gives 0 to 12 points. The number is not rounded to whole triangles, so the concave
			// shape also gets none or a leftover one or two.
			const int n = r.byte() % 13;
			for (int i = 0; i < n; i++) {
				points.push_back(r.vec());
			}
			return points;
		}
		// Any other type value gets a bare number, whatever data it expects.
		default:
			return r.real();
	}
}

void run_queries(PhysicsServer *p_server, RID p_space, Handles &p_handles, Reader &r) {
	PhysicsDirectSpaceState *state = p_server->space_get_direct_state(p_space);
	// The handle may be of any kind, so there may be no state; the operation then ends without
	// reading further bytes.
	if (!state) {
		return;
	}
	Set<RID> exclude;
	// The exclusion, mask, shape and placement are read before the query is chosen, so each query
	// starts from the same layout of bytes, even one that ignores the shape.
	exclude.insert(p_handles.pick(r));
	const uint32_t mask = uint32_t(r.int32());
	PhysicsDirectSpaceState::ShapeResult results[8];
	PhysicsDirectSpaceState::RayResult ray;
	// Twice the limit of 8 that is passed to collide_shape below.
	Vector3 points[16];
	int count = 0;
	real_t safe = 0;
	real_t unsafe = 0;
	PhysicsDirectSpaceState::ShapeRestInfo info;
	const RID shape = p_handles.pick(r);
	const Transform at = r.xform();
	switch (r.byte() % 8) {
		case 0:
			FUZZ_CHECK(state->intersect_point(r.vec(), results, 8, exclude, mask, true, true) <= 8);
			break;
		case 1:
			state->intersect_ray(r.vec(), r.vec(), ray, exclude, mask, true, true, bool(r.byte() & 1));
			break;
		case 2:
			FUZZ_CHECK(state->intersect_shape(shape, at, r.real(), results, 8, exclude, mask, true, true) <= 8);
			break;
		case 3:
			state->cast_motion(shape, at, r.vec(), r.real(), safe, unsafe, exclude, mask, true, true, &info);
			break;
		case 4:
			// The count is checked only when the call reports a hit.
			if (state->collide_shape(shape, at, r.real(), points, 8, count, exclude, mask, true, true)) {
				FUZZ_CHECK(count >= 0 && count <= 8);
			}
			break;
		case 5:
			state->rest_info(shape, at, r.real(), &info, exclude, mask, true, true);
			break;
		case 6: {
			// The script forms, with any result count.
			Ref<PhysicsShapeQueryParameters> query;
			query.create_new();
			query->set_shape_rid(shape);
			query->set_transform(at);
			query->set_margin(r.real());
			query->set_collide_with_areas(r.byte() & 1);
			// The remainder keeps the sign of the number, so the count runs from -9999 to 9999 and
			// covers negative and zero requests.
			const int max = r.int32() % 10000;
			const char *methods[] = { "intersect_shape", "collide_shape" };
			const Array found = state->call(methods[r.byte() % 2], query, max);
			// The limit of 8192 entries holds for both methods whatever was asked for, even 9999.
			FUZZ_CHECK(found.size() <= 2 * 4096);
			state->call("cast_motion", query, r.vec());
			state->call("get_rest_info", query);
			break;
		}
		default: {
			Array ex;
			ex.push_back(p_handles.pick(r));
			state->call("intersect_ray", r.vec(), r.vec(), ex);
			state->get_closest_point_to_object_volume(p_handles.pick(r), r.vec());
			break;
		}
	}
}

// Applies one call to a handle without asking which joint it is, or whether it is a joint at all,
// so hinge calls reach sliders, bodies and empty handles too.
void run_joint_call(PhysicsServer *p_server, RID p_joint, Reader &r) {
	const real_t value = r.real();
	switch (r.byte() % 10) {
		case 0:
			p_server->pin_joint_set_param(p_joint, PhysicsServer::PinJointParam(r.byte() % 5), value);
			p_server->pin_joint_set_local_a(p_joint, r.vec());
			p_server->pin_joint_get_local_b(p_joint);
			break;
		case 1:
			p_server->hinge_joint_set_param(p_joint, PhysicsServer::HingeJointParam(r.byte() % 10), value);
			break;
		case 2:
			p_server->hinge_joint_set_flag(p_joint, PhysicsServer::HingeJointFlag(r.byte() % 3), r.byte() & 1);
			break;
		case 3:
			p_server->slider_joint_set_param(p_joint, PhysicsServer::SliderJointParam(r.byte() % 24), value);
			p_server->slider_joint_get_param(p_joint, PhysicsServer::SliderJointParam(r.byte() % 24));
			break;
		case 4:
			p_server->cone_twist_joint_set_param(p_joint, PhysicsServer::ConeTwistJointParam(r.byte() % 6), value);
			break;
		case 5:
			// The axis can be 3, one past x, y and z, so the call is also tried with an axis no
			// vector has.
			p_server->generic_6dof_joint_set_param(p_joint, Vector3::Axis(r.byte() % 4),
					PhysicsServer::G6DOFJointAxisParam(r.byte() % 20), value);
			break;
		case 6:
			p_server->generic_6dof_joint_set_flag(p_joint, Vector3::Axis(r.byte() % 4),
					PhysicsServer::G6DOFJointAxisFlag(r.byte() % 7), r.byte() & 1);
			p_server->generic_6dof_joint_get_flag(p_joint, Vector3::Axis(r.byte() % 3), PhysicsServer::G6DOFJointAxisFlag(r.byte() % 7));
			break;
		case 7:
			p_server->joint_disable_collisions_between_bodies(p_joint, r.byte() & 1);
			p_server->joint_is_disabled_collisions_between_bodies(p_joint);
			break;
		// The priority below runs from -4 to 15: a byte of 3 gives -1, a byte of 24 gives 0.
		case 8:
			// Each priority level is a solver round; the fuzz keeps them few.
			p_server->joint_set_solver_priority(p_joint, int(r.byte() % 20) - 4);
			break;
		default:
			p_server->joint_get_type(p_joint);
			p_server->joint_get_solver_priority(p_joint);
			break;
	}
}

void run(PhysicsServer *p_server, Reader &r) {
	Handles handles;
	RID space = p_server->space_create();
	p_server->space_set_active(space, true);
	// The first space joins the list like any other handle, so a later operation can free it. It
	// also means the list is never empty when the final loop takes a remainder by its size.
	handles.all.push_back(space);
	int steps = 0;
	// At most 200 operations, fewer if the bytes end first; an operation cut short by the end
	// finishes on zero bytes.
	for (int op = 0; op < 200 && !r.done(); op++) {
		switch (r.byte() % 18) {
			case 0: {
				const auto type = PhysicsServer::ShapeType(r.byte() % 11);
				RID shape = p_server->shape_create(type);
				p_server->shape_set_data(shape, shape_data(type, r));
				handles.all.push_back(shape);
				break;
			}
			case 1: {
				RID s = p_server->space_create();
				p_server->space_set_active(s, r.byte() & 1);
				p_server->space_set_param(s, PhysicsServer::SpaceParameter(r.byte() % 10), r.real());
				handles.all.push_back(s);
				break;
			}
			case 2:
				handles.all.push_back(p_server->body_create(PhysicsServer::BodyMode(r.byte() % 5), r.byte() & 1));
				break;
			case 3:
				handles.all.push_back(p_server->area_create());
				break;
			case 4: {
				RID object = handles.pick(r);
				RID shape = handles.pick(r);
				// The same two handles go to the body call and the area call, so at least one of
				// them gets an object of the wrong kind.
				p_server->body_add_shape(object, shape, r.xform(), r.byte() & 1);
				p_server->area_add_shape(object, shape, r.xform());
				break;
			}
			case 5: {
				RID object = handles.pick(r);
				RID to = handles.pick(r);
				p_server->body_set_space(object, to);
				p_server->area_set_space(object, to);
				break;
			}
			case 6: {
				RID body = handles.pick(r);
				// The value is a transform or a vector regardless of the state chosen, so
				// mismatched types reach the server. Both arms are wrapped in Variant to give the
				// conditional one type.
				p_server->body_set_state(body, PhysicsServer::BodyState(r.byte() % 6), r.byte() & 1 ? Variant(r.xform()) : Variant(r.vec()));
				p_server->body_set_param(body, PhysicsServer::BodyParameter(r.byte() % 7), r.real());
				p_server->body_set_mode(body, PhysicsServer::BodyMode(r.byte() % 4));
				break;
			}
			case 7: {
				RID a = handles.pick(r);
				RID b = handles.pick(r);
				RID joint;
				switch (r.byte() % 6) {
					case 0:
						joint = p_server->joint_create_pin(a, r.vec(), b, r.vec());
						break;
					case 1:
						joint = p_server->joint_create_hinge(a, r.xform(), b, r.xform());
						break;
					case 2: {
						// Read one by one to fix their order; only the last vector is read inside
						// the call.
						const Vector3 pa = r.vec();
						const Vector3 aa = r.vec();
						const Vector3 pb = r.vec();
						joint = p_server->joint_create_hinge_simple(a, pa, aa, b, pb, r.vec());
						break;
					}
					case 3:
						joint = p_server->joint_create_slider(a, r.xform(), b, r.xform());
						break;
					case 4:
						joint = p_server->joint_create_cone_twist(a, r.xform(), b, r.xform());
						break;
					default:
						joint = p_server->joint_create_generic_6dof(a, r.xform(), b, r.xform());
						break;
				}
				// Stored whatever the creation returned; the two ends may be the same handle,
				// empty or not bodies.
				handles.all.push_back(joint);
				break;
			}
			case 8:
			case 9:
				run_joint_call(p_server, handles.pick(r), r);
				break;
			case 10:
				// The handle stays in the list, so later picks pass a freed one and may free it
				// again.
				p_server->free_rid(handles.pick(r));
				break;
			case 11: {
				// The old count is compared, so 41 steps run (0 to 40) and later ones do nothing;
				// the break leaves only the switch, and the operations go on.
				if (steps++ > 40) {
					break;
				}
				const float dts[] = { 1.0f / 60.0f, 0.001f, 0.5f, 0.0f };
				const uint8_t k = r.byte();
				p_server->flush_queries();
				// Bytes below 240 choose a listed step, including zero when the remainder is 3;
				// the rest take any float.
				p_server->step(k < 240 ? dts[k % 4] : r.real());
				break;
			}
			case 12:
			case 13:
				run_queries(p_server, handles.pick(r), handles, r);
				break;
			case 14: {
				RID body = handles.pick(r);
				PhysicsServer::MotionTestResult result;
				p_server->body_test_motion(body, r.xform(), r.vec(), true, &result, r.byte() & 1);
				PhysicsServer::RaySeparationResult separations[4];
				Vector3 recover;
				// The count is 0 to 4 and so never exceeds the array of four.
				p_server->body_test_ray_separation(body, r.xform(), true, recover, separations, r.byte() % 5, r.real());
				break;
			}
			case 15: {
				RID area = handles.pick(r);
				p_server->area_set_param(area, PhysicsServer::AreaParameter(r.byte() % 9), r.byte() & 1 ? Variant(r.vec()) : Variant(r.real()));
				p_server->area_set_transform(area, r.xform());
				p_server->area_set_space_override_mode(area, PhysicsServer::AreaSpaceOverrideMode(r.byte() % 6));
				break;
			}
			case 16: {
				RID body = handles.pick(r);
				p_server->body_apply_impulse(body, r.vec(), r.vec());
				p_server->body_apply_torque_impulse(body, r.vec());
				p_server->body_add_collision_exception(body, handles.pick(r));
				// The axis is passed as a single bit, 1 to 32.
				p_server->body_set_axis_lock(body, PhysicsServer::BodyAxis(1 << (r.byte() % 6)), r.byte() & 1);
				break;
			}
			default: {
				PhysicsDirectBodyState *state = p_server->body_get_direct_state(handles.pick(r));
				if (state) {
					state->set_linear_velocity(r.vec());
					state->apply_impulse(r.vec(), r.vec());
					state->get_contact_count();
					state->integrate_forces();
				}
				break;
			}
		}
	}
	// Everything goes in the order the input gives, then the server takes what is left.
	const int order = r.byte();
	// Starts at an offset and wraps round: with 5 handles and a byte of 7 the order is 2, 3, 4, 0,
	// 1. Each entry is visited once, including those already freed.
	for (size_t i = 0; i < handles.all.size(); i++) {
		p_server->free_rid(handles.all[(i + size_t(order)) % handles.all.size()]);
	}
	// One more flush and step run after the frees, so anything still pointing at a freed object is
	// exercised before the server finishes.
	p_server->flush_queries();
	p_server->step(1.0f / 60.0f);
}

// The records made once are let go at exit, so that the leak check sees only what a run
// kept.
void release_classes() {
	// Defaults are dropped while the class records still exist.
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Rejected calls are the normal case here, and printing each would swamp the run.
	print_errors_flag = false;
	print_lines_flag = false;
	// The name table comes first, since the core names and class records below are built from it.
	StringName::setup();
	CoreNameTable::create();
	PoolAllocationTable::create();
	// The class records are made once: made inside a run, they would count as its blocks.
	ClassDB::register_virtual_class<PhysicsServer>();
	ClassDB::register_class<PhysicsServerSW>();
	ClassDB::register_virtual_class<PhysicsDirectBodyState>();
	ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
	ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
	ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
	ClassDB::register_class<PhysicsShapeQueryParameters>();
	// The names the script forms and the shapes' data use, interned once.
	const char *names[] = { "intersect_shape", "collide_shape", "cast_motion", "get_rest_info", "intersect_ray", "length",
		"slips_on_slope", "radius", "height", "position", "normal", "collider_id", "collider", "shape", "rid", "point",
		"linear_velocity" };
	for (const char *name : names) {
		static_string_name(name);
		StringName keep = StringName(name);
		(void)keep;
	}
	// Set after the tables are built: exit handlers and static destructors run in reverse order,
	// so statics finished before this point outlive the handler.
	atexit(release_classes);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	Reader reader{ p_data, p_size };
	// Taken before the server exists, so its own blocks count as well and must be gone by the
	// final check.
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		PhysicsServerSW *server = new_object<PhysicsServerSW>();
		server->post_initialize();
		server->init();
		run(server, reader);
		server->finish();
		free_object(server);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

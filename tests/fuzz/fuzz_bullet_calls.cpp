// Drives the Bullet server's bodies, areas and their shape slots from bytes, the way
// scripts reach them: each operation byte picks a call, the bytes after it pick the
// handles (some of them freed or of the wrong kind), slot indices (inside, negative or
// past the end), modes, parameters, states and spaces. Any sequence must end in reports
// and a consistent server: no crash, no read outside a list, no engine block outliving
// the run.

#include <vector>

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "tests/fuzz/fuzz_check.h"

// Each input builds a fresh server with two spaces and three shapes, then runs a byte-driven loop
// over a short list of body and area handles, and tears everything down before the block count is
// compared. One cursor over the input feeds both the choice of call and its arguments. Handles
// stay in the list after some frees, so later calls can meet dead ones. The string and pool tables
// are made here, once, before any input takes its starting count.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	return 0;
}

namespace {

// A cursor over the input that gives 0 once the bytes run out. An operation that starts on the
// last byte therefore still completes, with zeros for its arguments.
struct Reader {
	const uint8_t *data;
	size_t size;
	size_t at = 0;
	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	// -2 … 5: slot indices around a short list.
	int index() { return int(byte() % 8) - 2; }
	// Quarter steps from -16 to 47.75: byte 64 gives 0, byte 60 gives -1, and a read past the end
	// gives -16.
	float number() { return float(int(byte()) - 64) * 0.25f; }
};

// Takes every callback without the class table this harness does not set up.
class Receiver : public Object {
	ZARVO_CLASS(Receiver, Object);

public:
	int calls = 0;
	// Accepts any method name and argument count. It reports success and returns an empty Variant,
	// so the server sees a callback that worked, whatever it was called with.
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		(void)p_method;
		for (int i = 0; i < p_argcount; i++) {
			FUZZ_CHECK(p_args[i] != nullptr);
		}
		r_error.error = Variant::CallError::CALL_OK;
		calls++;
		return Variant();
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Taken before the inner scope opens and compared after it closes, so that locals such as the
	// face array have released their memory by then.
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Reader in{ p_data, p_size };
		BulletPhysicsServer *server = new_object<BulletPhysicsServer>();
		PhysicsServer *api = server;
		server->init();
		RID spaces[2] = { server->space_create(), server->space_create() };
		// Only the first space is made active, so objects can also sit in, or move to, a space
		// that was never activated.
		server->space_set_active(spaces[0], true);
		RID shapes[3] = { server->shape_create(PhysicsServer::SHAPE_SPHERE), server->shape_create(PhysicsServer::SHAPE_BOX),
			server->shape_create(PhysicsServer::SHAPE_CONCAVE_POLYGON) };
		server->shape_set_data(shapes[0], 0.5f);
		server->shape_set_data(shapes[1], Vector3(1, 0.5f, 1));
		PoolVector<Vector3> faces;
		faces.push_back(Vector3(-5, 0, -5));
		faces.push_back(Vector3(5, 0, -5));
		faces.push_back(Vector3(0, 0, 5));
		server->shape_set_data(shapes[2], faces);
		// Handles: bodies, areas, freed ones, spaces and shapes all pass through the calls.
		std::vector<RID> objects;
		Receiver *receiver = new_object<Receiver>();

		// Mostly gives an entry of the list, which may be freed. When the list is empty or the
		// byte leaves 6 on division by 7, it gives a handle of another kind: byte 13 gives
		// spaces[1], byte 20 gives shapes[2].
		auto pick = [&]() -> RID {
			const uint8_t b = in.byte();
			if (objects.empty() || b % 7 == 6) {
				return b % 2 ? spaces[b % 2] : shapes[b % 3];
			}
			return objects[b % objects.size()];
		};

		// Bounds the time one input can take: at most 200 operations run, however many bytes
		// remain.
		int budget = 200;
		while (in.more() && budget-- > 0) {
			const uint8_t op = in.byte() % 20;
			switch (op) {
				case 0:
					// The list holds at most eight handles, freed ones that were kept included.
					// When it is full the operation does nothing and reads no further bytes.
					if (objects.size() < 8) {
						objects.push_back(api->body_create(PhysicsServer::BodyMode(in.byte() % 5), in.byte() & 1));
					}
					break;
				case 1:
					if (objects.size() < 8) {
						objects.push_back(server->area_create());
					}
					break;
				case 2: {
					RID o = pick();
					// The y scale is 1 plus a number from -16 up, so byte 60 flattens the shape to
					// 0 and smaller bytes mirror it.
					api->body_add_shape(o, shapes[in.byte() % 3], Transform(Basis().scaled(Vector3(1, 1 + in.number(), 1)), Vector3(in.number(), 0, 0)), in.byte() & 1);
					// Body and area calls get the same handle here and in later cases, so at least
					// one of them meets the wrong kind.
					server->area_add_shape(o, shapes[in.byte() % 3], Transform(), false);
				} break;
				case 3: {
					RID o = pick();
					const int i = in.index();
					server->body_set_shape(o, i, shapes[in.byte() % 3]);
					server->area_set_shape_disabled(o, i, in.byte() & 1);
					server->body_set_shape_disabled(o, i, in.byte() & 1);
				} break;
				case 4: {
					RID o = pick();
					const int i = in.index();
					server->body_get_shape(o, i);
					server->body_get_shape_transform(o, i);
					server->area_get_shape(o, i);
					server->body_set_shape_transform(o, i, Transform(Basis(), Vector3(in.number(), in.number(), 0)));
				} break;
				case 5: {
					RID o = pick();
					server->body_remove_shape(o, in.index());
					server->area_remove_shape(o, in.index());
				} break;
				case 6:
					server->body_clear_shapes(pick());
					server->area_clear_shapes(pick());
					break;
				case 7:
					// Modes run from -1 to 4 here, while creation draws them from 0 to 4.
					server->body_set_mode(pick(), PhysicsServer::BodyMode(int(in.byte() % 6) - 1));
					break;
				case 8: {
					RID o = pick();
					server->body_set_param(o, PhysicsServer::BodyParameter(in.byte() % 10), in.number());
					server->body_get_param(o, PhysicsServer::BodyParameter(in.byte() % 10));
				} break;
				case 9: {
					RID o = pick();
					const PhysicsServer::BodyState s = PhysicsServer::BodyState(in.byte() % 7);
					const uint8_t kind = in.byte() % 3;
					// The value's type is drawn apart from the state, so a state is often given a
					// transform, a vector or a bool that does not fit it.
					const Variant v = kind == 0 ? Variant(Transform(Basis().scaled(Vector3(1 + in.number(), 1, 1)), Vector3(0, in.number(), 0))) : kind == 1 ? Variant(Vector3(in.number(), 0, 0)) : Variant(bool(in.byte() & 1));
					server->body_set_state(o, s, v);
					server->body_get_state(o, s);
				} break;
				case 10: {
					RID o = pick();
					const uint8_t s = in.byte() % 3;
					// A draw of 2 passes an empty RID, which names no space.
					server->body_set_space(o, s == 2 ? RID() : spaces[s]);
					server->area_set_space(o, s == 2 ? RID() : spaces[s]);
				} break;
				case 11: {
					RID o = pick();
					server->area_set_param(o, PhysicsServer::AreaParameter(in.byte() % 10), in.number());
					server->area_get_param(o, PhysicsServer::AreaParameter(in.byte() % 10));
					server->area_set_space_override_mode(o, PhysicsServer::AreaSpaceOverrideMode(in.byte() % 5));
				} break;
				case 12: {
					RID o = pick();
					const bool on = in.byte() & 1;
					server->area_set_monitor_callback(o, on ? receiver : nullptr, "body_event");
					server->area_set_area_monitor_callback(o, on ? receiver : nullptr, "area_event");
				} break;
				case 13:
					server->area_set_transform(pick(), Transform(Basis(), Vector3(in.number(), in.number(), in.number())));
					break;
				case 14:
					// One byte value in four steps by zero time, the others by a sixtieth of a
					// second.
					server->step(in.byte() % 4 == 0 ? 0 : 1.0f / 60);
					break;
				case 15: {
					RID o = pick();
					server->body_set_max_contacts_reported(o, int(in.byte() % 6) - 1);
					// The state is used at once and not kept, since a later operation may free its
					// body. The slot index runs from -2 to 5, while the contact limit set above is
					// at most 4.
					PhysicsDirectBodyState *state = server->body_get_direct_state(o);
					if (state) {
						const int i = in.index();
						state->get_contact_count();
						state->get_contact_collider(i);
						state->get_contact_local_position(i);
						state->get_contact_collider_velocity_at_position(i);
						state->get_transform();
					}
				} break;
				case 16: {
					RID a = pick();
					RID b = pick();
					server->body_add_collision_exception(a, b);
					if (in.byte() & 1) {
						server->body_remove_collision_exception(a, b);
					}
				} break;
				case 17: {
					RID o = pick();
					// Passes a single axis bit from 1 to 32: byte 9 leaves 3 on division by 6,
					// which gives 8.
					server->body_set_axis_lock(o, PhysicsServer::BodyAxis(1 << (in.byte() % 6)), in.byte() & 1);
					server->body_set_enable_continuous_collision_detection(o, in.byte() & 1);
					server->body_set_kinematic_safe_margin(o, in.number());
					server->body_apply_impulse(o, Vector3(), Vector3(in.number(), 0, 0));
				} break;
				case 18:
					server->body_set_force_integration_callback(pick(), (in.byte() & 1) ? receiver : nullptr, "integrate", Variant());
					break;
				case 19:
					if (!objects.empty()) {
						const size_t i = in.byte() % objects.size();
						// The entry may have been freed by an earlier operation, so repeated frees
						// of one handle are exercised too.
						server->free_rid(objects[i]);
						// Kept in the list: later calls go to a freed handle.
						if (in.byte() & 1) {
							// An entry leaves the list only after it was passed to free_rid, so
							// the list still names every object left to free at the end.
							objects.erase(objects.begin() + i);
						}
					}
					break;
			}
		}

		// Collects the handles the server still knows, each once, because the list may also hold
		// freed ones.
		std::vector<RID> live;
		for (RID o : objects) {
			if (server->get_collision_object(o)) {
				bool seen = false;
				for (RID l : live) {
					seen = seen || l == o;
				}
				if (!seen) {
					live.push_back(o);
				}
			}
		}
		for (RID o : live) {
			server->free_rid(o);
		}
		for (RID s : shapes) {
			server->free_rid(s);
		}
		for (RID s : spaces) {
			server->free_rid(s);
		}
		server->finish();
		free_object(server);
		// Goes last because bodies and areas may have been given this pointer as their callback
		// target.
		free_object(receiver);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

/*
 * Moves values of other objects over time: it writes properties, calls methods with changing
 * values, or fires a callback after a wait. Builders check their input and append a record to
 * interpolations; the node's process notifications pass the time step to _process_tweens, which
 * advances the records, computes values in _run_equation and writes them through _write_value.
 * Setters, getters and signals can run user code, so objects are held by id and looked up again.
 * While update_depth is raised, builders are stored in pending_calls for the next step, and start
 * and the removals go to the message queue.
 */
#include "scene/animation/tween.h"

#include <cmath>

#include "core/class_db.h"
#include "core/color.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/message_queue.h"
#include "scene/main/scene_tree.h"
#include "scene/scene_string_names.h"
#include "support/easing_equations.h"

namespace {

// The scalar numbers a value is interpolated by, in the order the types list them.
struct Components {
	int count = 0;
	// Twelve is the largest count component_count returns, for a Transform. split also fills all
	// twelve for a Basis, whose count is 9, so the array must not shrink to the count of the type
	// at hand.
	real_t v[12];
};

// The number of scalar components of an interpolable compound type; 0 for any other.
int component_count(Variant::Type p_type) {
	switch (p_type) {
		case Variant::VECTOR2:
			return 2;
		case Variant::VECTOR3:
			return 3;
		case Variant::RECT2:
		case Variant::QUAT:
		case Variant::COLOR:
			return 4;
		case Variant::TRANSFORM2D:
		case Variant::AABB:
			return 6;
		case Variant::BASIS:
			return 9;
		case Variant::TRANSFORM:
			return 12;
		default:
			// Bool, int and float land here too, so callers deal with the scalar types before they
			// read 0 as unsupported.
			return 0;
	}
}

// p_value converted to p_type by the dynamic value's own conversions, split into numbers.
Components split(const Variant &p_value, Variant::Type p_type) {
	Components c;
	c.count = component_count(p_type);
	real_t *v = c.v;
	switch (p_type) {
		case Variant::VECTOR2: {
			const Vector2 x = p_value;
			v[0] = x.x;
			v[1] = x.y;
		} break;
		case Variant::RECT2: {
			const Rect2 x = p_value;
			v[0] = x.position.x;
			v[1] = x.position.y;
			v[2] = x.size.x;
			v[3] = x.size.y;
		} break;
		case Variant::VECTOR3: {
			const Vector3 x = p_value;
			v[0] = x.x;
			v[1] = x.y;
			v[2] = x.z;
		} break;
		case Variant::TRANSFORM2D: {
			const Transform2D x = p_value;
			for (int i = 0; i < 3; i++) {
				v[i * 2] = x.elements[i].x;
				v[i * 2 + 1] = x.elements[i].y;
			}
		} break;
		case Variant::QUAT: {
			const Quat x = p_value;
			v[0] = x.x;
			v[1] = x.y;
			v[2] = x.z;
			v[3] = x.w;
		} break;
		case Variant::AABB: {
			const AABB x = p_value;
			v[0] = x.position.x;
			v[1] = x.position.y;
			v[2] = x.position.z;
			v[3] = x.size.x;
			v[4] = x.size.y;
			v[5] = x.size.z;
		} break;
		case Variant::BASIS:
		case Variant::TRANSFORM: {
			// A Basis goes through a Transform so both types share one row-by-row layout: v[0] to
			// v[8] hold the matrix and v[9] to v[11] the origin. For a Basis the last three come
			// from the default origin and are ignored, since the count stays 9.
			Transform x;
			if (p_type == Variant::BASIS) {
				x.basis = p_value;
			} else {
				x = p_value;
			}
			for (int row = 0; row < 3; row++) {
				v[row * 3] = x.basis.elements[row].x;
				v[row * 3 + 1] = x.basis.elements[row].y;
				v[row * 3 + 2] = x.basis.elements[row].z;
			}
			v[9] = x.origin.x;
			v[10] = x.origin.y;
			v[11] = x.origin.z;
		} break;
		case Variant::COLOR: {
			const Color x = p_value;
			v[0] = x.r;
			v[1] = x.g;
			v[2] = x.b;
			v[3] = x.a;
		} break;
		default:
			break;
	}
	return c;
}

// The value of p_type made of the numbers split gives for it.
Variant join(Variant::Type p_type, const Components &p_c) {
	const real_t *v = p_c.v;
	switch (p_type) {
		case Variant::VECTOR2:
			return Vector2(v[0], v[1]);
		case Variant::RECT2:
			return Rect2(v[0], v[1], v[2], v[3]);
		case Variant::VECTOR3:
			return Vector3(v[0], v[1], v[2]);
		case Variant::TRANSFORM2D: {
			Transform2D x;
			for (int i = 0; i < 3; i++) {
				x.elements[i] = Vector2(v[i * 2], v[i * 2 + 1]);
			}
			return x;
		}
		case Variant::QUAT: {
			// The four numbers are put back as they are. A quaternion is interpolated number by
			// number and is not normalised here, so a value between two rotations can have a
			// length other than 1.
			Quat x;
			x.x = v[0];
			x.y = v[1];
			x.z = v[2];
			x.w = v[3];
			return x;
		}
		case Variant::AABB:
			return AABB(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]));
		case Variant::BASIS:
		case Variant::TRANSFORM: {
			Transform x;
			for (int row = 0; row < 3; row++) {
				x.basis.elements[row] = Vector3(v[row * 3], v[row * 3 + 1], v[row * 3 + 2]);
			}
			if (p_type == Variant::BASIS) {
				return x.basis;
			}
			x.origin = Vector3(v[9], v[10], v[11]);
			return x;
		}
		case Variant::COLOR: {
			Color x;
			x.r = v[0];
			x.g = v[1];
			x.b = v[2];
			x.a = v[3];
			return x;
		}
		default:
			return Variant();
	}
}

// The builders interpolate reals: an int end becomes a 32-bit float.
Variant int_to_real(const Variant &p_value) {
	// The conversion lets an int be paired with a float: from 0 to 1.5 would otherwise fail the
	// builders' test that both ends have the same type. A 32-bit float holds whole numbers exactly
	// up to 16777216, so 16777217 becomes 16777216.
	if (p_value.get_type() == Variant::INT) {
		return Variant(float(p_value));
	}
	return p_value;
}

// The position (1 to p_count) of the last argument that is not Nil, 0 when all are.
int last_non_nil(const Variant **p_args, int p_count) {
	// Nils before the last real argument are counted: for (Nil, 5, Nil, Nil, Nil) the result is 2,
	// so the callee still gets 5 in second place.
	int count = 0;
	for (int i = 0; i < p_count; i++) {
		if (p_args[i]->get_type() != Variant::NIL) {
			count = i + 1;
		}
	}
	return count;
}

// A key as the signals report it: no node names, the record's sub-names, not absolute.
NodePath signal_key(const Vector<StringName> &p_key) {
	return NodePath(Vector<StringName>(), p_key, false);
}

// Method records keep their name in the same list as property records keep their path, which is
// why the method branches read key[0] or target_key[0].
Vector<StringName> one_name(const StringName &p_name) {
	Vector<StringName> names;
	names.push_back(p_name);
	return names;
}

// Takes the sub-names alone and drops any node names, so the property builders first turn the path
// into a property path.
Vector<StringName> subnames_of(const NodePath &p_path) {
	Vector<StringName> names;
	for (int i = 0; i < p_path.get_subname_count(); i++) {
		names.push_back(p_path.get_subname(i));
	}
	return names;
}

// The queue is given the object's id, not a pointer, so the call can be queued without keeping the
// object alive. When there is no queue the call is dropped with an error.
void push_deferred(ObjectID p_id, const StringName &p_method, const Variant **p_args, int p_count) {
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	queue->push_call(p_id, p_method, p_args, p_count);
}

const char *const UNSUPPORTED_TYPE = "Invalid parameter type. Supported types are: bool, int, float, Vector2, Rect2, "
									 "Vector3, Transform2D, Quat, AABB, Basis, Transform, Color.";

} // namespace

Tween::~Tween() {
	pending_calls.clear();
	interpolations.clear();
}

// ---- Value arithmetic ----

float Tween::run_equation(TransitionType p_trans_type, EaseType p_ease_type, float p_t, float p_b, float p_c,
		float p_d) {
	// The table is indexed by the raw enum values, so its rows and columns must keep the order of
	// TransitionType and EaseType. The builders check both ranges before a record is stored. p_b
	// is the start and p_c the change, not the end: a linear run from 10 to 30 over 4 seconds
	// passes b = 10, c = 20, d = 4 and gives 15 at t = 1.
	const easing::Equation cb = easing::table[p_trans_type][p_ease_type];
	ERR_FAIL_COND_V(cb == NULL, p_b);
	// Every equation divides by the duration: a record that takes no time is at its end.
	if (!(p_d > 0)) {
		// With a start of 10 and a change of 20 this gives 30 straight away. The negated test also
		// sends a NaN duration here, which a plain comparison with zero would let through to the
		// division.
		return p_b + p_c;
	}
	return cb(p_t, p_b, p_c, p_d);
}

// Works out final minus initial in the type of the initial value; the final value is converted to
// that type first. Compound types are subtracted number by number: Vector2(1, 2) to Vector2(4, 6)
// gives Vector2(3, 4). On an unsupported type it returns false and leaves r_delta_val as it was,
// and the builders use that result to refuse the record.
bool Tween::_calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val) {
	const Variant::Type type = p_initial_val.get_type();
	switch (type) {
		case Variant::BOOL:
		case Variant::INT:
			r_delta_val = int32_t(int(p_final_val)) - int32_t(int(p_initial_val));
			return true;
		case Variant::REAL:
			r_delta_val = float(p_final_val) - float(p_initial_val);
			return true;
		default:
			break;
	}
	if (component_count(type) == 0) {
		ERR_PRINT(UNSUPPORTED_TYPE);
		return false;
	}
	const Components initial = split(p_initial_val, type);
	Components change = split(p_final_val, type);
	for (int i = 0; i < change.count; i++) {
		change.v[i] = change.v[i] - initial.v[i];
	}
	r_delta_val = join(type, change);
	return true;
}

// Gives the value the motion starts from. Property, method and follow records use the one stored
// when they were built. Targeting records read their source object again at each call, so the
// start can move while the tween runs; if the source is gone or the read fails, the stored value
// is used with an error.
Variant Tween::_get_initial_val(const Interpolation &p_data) const {
	switch (p_data.kind) {
		case KIND_PROPERTY:
		case KIND_METHOD:
		case KIND_FOLLOW_PROPERTY:
		case KIND_FOLLOW_METHOD:
			return p_data.initial_val;
		case KIND_TARGETING_PROPERTY:
		case KIND_TARGETING_METHOD: {
			Object *object = ObjectDB::get_instance(p_data.target_id);
			ERR_FAIL_COND_V(object == nullptr, p_data.initial_val);
			Variant initial_val;
			if (p_data.kind == KIND_TARGETING_PROPERTY) {
				bool valid = false;
				initial_val = object->get_indexed(p_data.target_key, &valid);
				ERR_FAIL_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				initial_val = object->call(p_data.target_key[0], nullptr, 0, error);
				ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			return initial_val;
		}
		case KIND_CALLBACK:
			return p_data.delta_val;
	}
	return p_data.delta_val;
}

// Gives the change to add over the whole duration, as a reference into the record, so it stays
// valid just as long as the record does. A follow record measures it again from the target's
// present value: starting at 0 with the target at 10, a linear run gives 2.5 after a quarter of
// the time; if the target has moved to 20 by half time, it gives 10.
Variant &Tween::_get_delta_val(Interpolation &p_data) {
	switch (p_data.kind) {
		case KIND_PROPERTY:
		case KIND_METHOD:
			return p_data.delta_val;
		case KIND_FOLLOW_PROPERTY:
		case KIND_FOLLOW_METHOD: {
			Object *target = ObjectDB::get_instance(p_data.target_id);
			// Without its target the record moves by its initial value.
			ERR_FAIL_COND_V(target == nullptr, p_data.initial_val);
			Variant final_val;
			if (p_data.kind == KIND_FOLLOW_PROPERTY) {
				bool valid = false;
				final_val = target->get_indexed(p_data.target_key, &valid);
				ERR_FAIL_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				final_val = target->call(p_data.target_key[0], nullptr, 0, error);
				ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			// On failure the change of the last good frame stays.
			_calc_delta_val(p_data.initial_val, int_to_real(final_val), p_data.delta_val);
			return p_data.delta_val;
		}
		case KIND_TARGETING_PROPERTY:
		case KIND_TARGETING_METHOD: {
			// The end is fixed and the start moves, so the change shrinks or grows with the
			// source. With a final value of 10 and the source at 2, a linear run is at 2 + 8 * 0.5
			// = 6 halfway; with the source at 4 it is at 4 + 6 * 0.5 = 7.
			const Variant initial_val = int_to_real(_get_initial_val(p_data));
			_calc_delta_val(initial_val, p_data.final_val, p_data.delta_val);
			return p_data.delta_val;
		}
		case KIND_CALLBACK:
			return p_data.initial_val;
	}
	return p_data.initial_val;
}

// Gives the exact value written when a record finishes. Follow records read the target once more,
// so they end where it is now, not where it was when the record was built; when that read fails
// they get their initial value instead.
Variant Tween::_get_final_val(const Interpolation &p_data) const {
	switch (p_data.kind) {
		case KIND_FOLLOW_PROPERTY:
		case KIND_FOLLOW_METHOD: {
			Object *target = ObjectDB::get_instance(p_data.target_id);
			ERR_FAIL_COND_V(target == nullptr, p_data.initial_val);
			Variant final_val;
			if (p_data.kind == KIND_FOLLOW_PROPERTY) {
				bool valid = false;
				final_val = target->get_indexed(p_data.target_key, &valid);
				ERR_FAIL_COND_V(!valid, p_data.initial_val);
			} else {
				Variant::CallError error;
				final_val = target->call(p_data.target_key[0], nullptr, 0, error);
				ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, p_data.initial_val);
			}
			return int_to_real(final_val);
		}
		default:
			return p_data.final_val;
	}
}

// Computes the value for the record's present elapsed time without changing that time. Both the
// frame step and seek use it, and both clamp elapsed to delay plus duration first. For follow and
// targeting records it reads another object, which may run user code, and it refreshes the stored
// change.
Variant Tween::_run_equation(Interpolation &p_data) {
	const Variant initial_val = _get_initial_val(p_data);
	const Variant &delta_val = _get_delta_val(p_data);
	// Elapsed time includes the delay, and the equations count from the start of the motion: with
	// a delay of 0.5 and 0.7 elapsed, t is 0.2.
	const float t = p_data.elapsed - p_data.delay;
	const float d = p_data.duration;
	const TransitionType trans = p_data.trans_type;
	const EaseType ease = p_data.ease_type;

	const Variant::Type type = initial_val.get_type();
	switch (type) {
		case Variant::BOOL:
			// A bool is eased as a number between 0 and 1 and cut at one half. A linear run from
			// false to true starts at 0 with a change of 1 and flips at half time.
			return run_equation(trans, ease, t, float(initial_val), float(delta_val), d) >= 0.5f;
		case Variant::INT:
			// The stored ends were already turned into floats, so an int start comes from a
			// targeting record whose source returns an int. The value is cut toward zero here: 2.9
			// is written as 2.
			return int(run_equation(trans, ease, t, float(initial_val), float(delta_val), d));
		case Variant::REAL:
			return run_equation(trans, ease, t, float(initial_val), float(delta_val), d);
		default:
			break;
	}
	if (component_count(type) == 0) {
		return initial_val;
	}
	Components value = split(initial_val, type);
	const Components change = split(delta_val, type);
	for (int i = 0; i < value.count; i++) {
		value.v[i] = run_equation(trans, ease, t, value.v[i], change.v[i], d);
	}
	return join(type, value);
}

// Looks the object up by id for the callers outside the frame step, reset, reset_all and seek. A
// missing object is reported as an error and the walk over the other records goes on, since those
// callers ignore the result.
bool Tween::_apply_tween_value(Interpolation &p_data, Variant &p_value) {
	Object *object = ObjectDB::get_instance(p_data.object_id);
	ERR_FAIL_COND_V(object == nullptr, false);
	return _write_value(object, p_data, p_value);
}

// Returns whether the object accepted the value. The frame step ignores the result, so a record
// whose write fails keeps running until its time is over. Callback records have no value to write
// and report success, which lets the start and finish code treat them like the others.
bool Tween::_write_value(Object *p_object, Interpolation &p_data, const Variant &p_value) {
	switch (p_data.kind) {
		case KIND_PROPERTY:
		case KIND_FOLLOW_PROPERTY:
		case KIND_TARGETING_PROPERTY: {
			bool valid = false;
			p_object->set_indexed(p_data.key, p_value, &valid);
			return valid;
		}
		case KIND_METHOD:
		case KIND_FOLLOW_METHOD:
		case KIND_TARGETING_METHOD: {
			Variant::CallError error;
			// A Nil value calls the method with no arguments instead of passing a Nil to it.
			if (p_value.get_type() != Variant::NIL) {
				const Variant *arg[1] = { &p_value };
				p_object->call(p_data.key[0], arg, 1, error);
			} else {
				p_object->call(p_data.key[0], nullptr, 0, error);
			}
			return error.error == Variant::CallError::CALL_OK;
		}
		case KIND_CALLBACK:
			return true;
	}
	return false;
}

// The range check ends at TWEEN_PROCESS_IDLE, so that must remain the last value of the enum; a
// mode added after it would be refused.
void Tween::set_tween_process_mode(TweenProcessMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), TWEEN_PROCESS_IDLE + 1);
	tween_process_mode = p_mode;
}

// The driven object (null once gone) and the key, then p_extra; always the whole list, also where a value
// is Nil or the object is gone.
void Tween::_emit(const StringName &p_signal, Object *p_object, const Interpolation &p_data, const Variant **p_extra,
		int p_extra_count) {
	// Unheard, the signal needs no arguments made.
	if (!has_connections(p_signal)) {
		return;
	}
	const Variant object = p_object;
	const Variant key = signal_key(p_data.key);
	// Two places are fixed and two are left for p_extra, which is what tween_step uses for the
	// elapsed time and the value. A signal with more extras needs a larger array.
	const Variant *args[4] = { &object, &key, nullptr, nullptr };
	for (int i = 0; i < p_extra_count; i++) {
		args[2 + i] = p_extra[i];
	}
	emit_signal(p_signal, args, 2 + p_extra_count);
}

// ---- Frame step ----

bool Tween::_freed_during(ObjectID p_self, uint64_t p_destroyed_before) {
	// Comparing the counters first avoids the lookup when nothing was destroyed since the count
	// was taken. It works from an id and a number saved beforehand and reads no member, so it can
	// answer after the tween itself is gone. Callers must return at once when it says true.
	return Object::destroyed_on_thread() != p_destroyed_before && !Object::is_instance_alive(p_self);
}

// Replays, in the order they were made, the builder calls that arrived while update_depth was
// raised. The calls sit in a local list, so the loop does not depend on a member that could
// disappear with the tween.
void Tween::_flush_pending_calls() {
	// Taken out first: a replayed builder runs with update_depth 0 and appends at once,
	// and a call queued meanwhile waits for the next frame.
	List<PendingCall> calls;
	while (pending_calls.front()) {
		calls.push_back(pending_calls.front()->get());
		pending_calls.pop_front();
	}
	const ObjectID self = get_instance_id();
	const uint64_t destroyed_before = Object::destroyed_on_thread();
	for (List<PendingCall>::Element *E = calls.front(); E; E = E->next()) {
		PendingCall &call = E->get();
		const Variant *args[10];
		for (int i = 0; i < call.arg_count; i++) {
			args[i] = &call.args[i];
		}
		Variant::CallError error;
		// The call goes by name through the bindings of register_methods, which fill in the
		// defaults for trailing arguments left out. The builder had already returned true when it
		// was queued, so a replay that is refused adds no record and its caller is not told.
		this->call(call.method, args, call.arg_count, error);
		// A getter the builder read may have run a script that freed the tween.
		if (Tween::_freed_during(self, destroyed_before)) {
			return;
		}
	}
}

// Runs one step: replay queued builders, restart a finished repeat, advance the records, then
// report completion. After each stretch that can run user code it checks whether the tween was
// freed, using the id and count saved on entry.
void Tween::_process_tweens(float p_delta) {
	const ObjectID self = get_instance_id();
	const uint64_t destroyed_before = Object::destroyed_on_thread();
	_flush_pending_calls();
	if (Tween::_freed_during(self, destroyed_before)) {
		return;
	}
	// The test comes after the flush, so records queued earlier are added even while the speed is
	// 0; their time just does not advance.
	if (speed_scale == 0) {
		return;
	}
	const float delta = p_delta * speed_scale;
	// From here to the matching decrement, builders, start and the removals are put off, so the
	// list neither grows nor loses elements under the loops. It is a counter because reset_all,
	// called below, raises it again.
	update_depth++;

	if (repeat && !interpolations.empty()) {
		bool all = true;
		for (const List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
			all = all && E->get().finished;
		}
		// A repeating tween starts over on the step after its last record finished. The reset
		// clears the finished flags before the main loop sees them, so a repeating tween that has
		// records does not reach the completion report below.
		if (all) {
			reset_all();
			if (Tween::_freed_during(self, destroyed_before)) {
				return;
			}
		}
	}

	bool all_finished = true;
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		Interpolation &data = E->get();
		// The flag is read before the record is advanced, so one that finishes in this step still
		// counts as unfinished and completion is reported on a later step. A stopped, unfinished
		// record also holds completion back. With an empty list the flag stays true and the tween
		// completes at once.
		all_finished = all_finished && data.finished;
		if (!data.active || data.finished) {
			continue;
		}
		if (ObjectDB::get_instance(data.object_id) == nullptr) {
			// Its object is gone, so it could never finish and would hold the tween back for
			// ever: it leaves without a report, and the others still complete the tween.
			data.finished = true;
			const Variant id = data.uid;
			const Variant *arg[1] = { &id };
			push_deferred(self, remove_by_uid_name, arg, 1);
			continue;
		}
		// User code run below may free the driven object: it is looked up at each use.
		auto driven = [&data]() { return ObjectDB::get_instance(data.object_id); };

		// The time before the step decides whether the record starts now. With a delay of 0.5 and
		// steps of 0.2, elapsed goes 0.2, 0.4, 0.6: the third step has 0.4 before and 0.6 after,
		// so it writes the initial value and sends tween_started. Without a delay the first step
		// does so, as 0 is not above 0.
		const float previous = data.elapsed;
		data.elapsed += delta;
		if (data.elapsed < data.delay) {
			continue;
		}
		if (previous <= data.delay) {
			if (Object *o = driven()) {
				_write_value(o, data, data.initial_val);
			}
			_emit(tween_started_name, driven(), data, nullptr, 0);
			if (Tween::_freed_during(self, destroyed_before)) {
				// update_depth is left alone on this path and the others like it: it belonged to
				// the freed tween, and touching it would write to released memory.
				return;
			}
		}
		if (data.elapsed > data.delay + data.duration) {
			// Cutting the time back keeps the equations inside their range. With delay 0.5,
			// duration 1 and 1.6 elapsed, it becomes 1.5, so t is exactly 1, the full duration.
			data.elapsed = data.delay + data.duration;
			data.finished = true;
		}

		if (data.kind == KIND_CALLBACK) {
			// A callback record has nothing to do between its start and its end; its duration is
			// just the wait before the call.
			if (!data.finished) {
				continue;
			}
			// Exactly the arguments the record counts, Nils in front of the last one included.
			const Variant *args[5];
			for (int i = 0; i < data.arg_count; i++) {
				args[i] = &data.args[i];
			}
			// The deferred form hands over the id and lets the message queue make the call later;
			// the direct form calls now, so its user code runs inside this loop.
			if (data.call_deferred) {
				push_deferred(data.object_id, data.key[0], args, data.arg_count);
			} else if (Object *o = driven()) {
				Variant::CallError error;
				o->call(data.key[0], args, data.arg_count, error);
			}
		} else {
			const Variant value = _run_equation(data);
			if (Object *o = driven()) {
				_write_value(o, data, value);
			}
			// Unheard, the step signal needs no arguments made (the check again in _emit).
			if (has_connections(tween_step_name) && !Tween::_freed_during(self, destroyed_before)) {
				// The reported time includes the delay: 0.2 seconds into a motion with a delay of
				// 0.5 it is 0.7.
				const Variant elapsed = data.elapsed;
				const Variant *extra[2] = { &elapsed, &value };
				_emit(tween_step_name, driven(), data, extra, 2);
			}
		}
		if (Tween::_freed_during(self, destroyed_before)) {
			return;
		}

		if (data.finished) {
			// The end value is written in addition to the last computed one, so rounding in the
			// equation, or a curve that does not end exactly on it, leaves no remainder.
			const Variant final_val = _get_final_val(data);
			if (Object *o = driven()) {
				_write_value(o, data, final_val);
			}
			// The finished flag stays set, so the loop skips the record until a reset clears it or
			// it is removed. Until then tell counts it as 0.
			data.elapsed = 0;
			_emit(tween_completed_name, driven(), data, nullptr, 0);
			if (Tween::_freed_during(self, destroyed_before)) {
				return;
			}
			// Erasing the record here would pull the element from under the loop, so its removal
			// is queued by uid. A repeating tween keeps its records for the next round.
			if (!repeat) {
				const Variant id = data.uid;
				const Variant *arg[1] = { &id };
				push_deferred(self, remove_by_uid_name, arg, 1);
			}
		}
	}
	update_depth--;

	if (all_finished) {
		// Processing is switched off before the signal, so a listener that calls start again is
		// not undone by this line. update_depth is already back down, so the listener's builders
		// append at once. The signal comes last because a listener may free the tween.
		set_active(false);
		emit_signal("tween_all_completed");
	}
}

// ---- Builders ----

void Tween::_queue_pending_call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
		const Variant &p_arg7, const Variant &p_arg8, const Variant &p_arg9, const Variant &p_arg10) {
	const Variant *args[10] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8, &p_arg9,
		&p_arg10 };
	// The entry is appended empty and filled in place. Nils in the middle are kept:
	// interpolate_property called with a Nil initial value stores eight arguments with the third
	// one Nil, and the replay then reads the current value.
	PendingCall &call = pending_calls.push_back(PendingCall())->get();
	call.method = p_method;
	// Trailing Nils are left to the method binding's defaults when the call is replayed.
	call.arg_count = last_non_nil(args, 10);
	for (int i = 0; i < call.arg_count; i++) {
		call.args[i] = *args[i];
	}
}

// The uid is set before the record goes into the list, so the stored record carries the number
// that _remove_by_uid later looks for.
void Tween::_push_interpolation(Interpolation &p_data) {
	update_depth++;
	uid++;
	p_data.uid = uid;
	interpolations.push_back(p_data);
	update_depth--;
}

// Shared end of interpolate_property and interpolate_method; the caller passes either p_property
// or p_method and null for the other. Every check comes before the append, so a refused call
// leaves the list unchanged.
bool Tween::_build_interpolation(InterpolationKind p_kind, Object *p_object, const NodePath *p_property,
		const StringName *p_method, const Variant &p_initial_val, const Variant &p_final_val, float p_duration,
		int p_trans_type, int p_ease_type, float p_delay) {
	Interpolation data;
	data.active = true;
	data.kind = p_kind;

	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	data.object_id = p_object->get_instance_id();

	// Both ends have been through int_to_real by now, so an int and a float count as the same
	// type, while a Vector2 with a Vector3 is refused.
	ERR_FAIL_COND_V(p_initial_val.get_type() != p_final_val.get_type(), false);
	data.initial_val = p_initial_val;
	data.final_val = p_final_val;

	ERR_FAIL_COND_V(p_duration < 0, false);
	data.duration = p_duration;
	ERR_FAIL_COND_V(p_delay < 0, false);
	data.delay = p_delay;

	ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	data.trans_type = TransitionType(p_trans_type);
	data.ease_type = EaseType(p_ease_type);

	if (p_property) {
		bool prop_valid = false;
		data.key = subnames_of(*p_property);
		// Read just to learn whether the path exists on the object; the value is dropped.
		p_object->get_indexed(data.key, &prop_valid);
		ERR_FAIL_COND_V(!prop_valid, false);
		data.key_name = p_property->get_concatenated_subnames();
	}
	if (p_method) {
		ERR_FAIL_COND_V(!p_object->has_method(*p_method), false);
		data.key = one_name(*p_method);
		data.key_name = *p_method;
	}

	// This also rejects types that cannot be interpolated, such as two Strings, which pass the
	// same-type check above.
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	_push_interpolation(data);
	return true;
}

bool Tween::interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val,
		const Variant &p_final_val, float p_duration, int p_trans_type, int p_ease_type, float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("interpolate_property", p_object, p_property, p_initial_val, p_final_val, p_duration,
				p_trans_type, p_ease_type, p_delay);
		return true;
	}
	ERR_FAIL_COND_V(p_object == nullptr, false);
	const NodePath property = p_property.get_as_property_path();
	Variant initial_val = p_initial_val;
	// A Nil start means from wherever the property is now. For a call queued during a step, now is
	// the moment of the replay, not of the original call.
	if (initial_val.get_type() == Variant::NIL && ObjectDB::instance_validate(p_object)) {
		initial_val = p_object->get_indexed(subnames_of(property));
	}
	return _build_interpolation(KIND_PROPERTY, p_object, &property, nullptr, int_to_real(initial_val),
			int_to_real(p_final_val), p_duration, p_trans_type, p_ease_type, p_delay);
}

// Unlike a property, a method has no current value to read, so a Nil start is not replaced. It
// fails the type check, or the type support check when the final value is Nil too.
bool Tween::interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val,
		const Variant &p_final_val, float p_duration, int p_trans_type, int p_ease_type, float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("interpolate_method", p_object, p_method, p_initial_val, p_final_val, p_duration,
				p_trans_type, p_ease_type, p_delay);
		return true;
	}
	ERR_FAIL_COND_V(p_object == nullptr, false);
	return _build_interpolation(KIND_METHOD, p_object, nullptr, &p_method, int_to_real(p_initial_val),
			int_to_real(p_final_val), p_duration, p_trans_type, p_ease_type, p_delay);
}

// Builds the record for both callback forms. It checks that the method exists now; the arguments
// are not compared with what the method expects, so a mismatch shows up when the call is made.
bool Tween::_interpolate_callback(Object *p_object, float p_duration, const String &p_callback, bool p_deferred,
		const Variant **p_args) {
	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(!p_object->has_method(p_callback), false);

	Interpolation data;
	data.active = true;
	data.kind = KIND_CALLBACK;
	data.call_deferred = p_deferred;
	data.object_id = p_object->get_instance_id();
	data.key = one_name(p_callback);
	data.key_name = p_callback;
	data.duration = p_duration;
	// Trailing Nils are not passed on: (1, Nil) calls the method with one argument, while (Nil, 1)
	// calls it with two.
	data.arg_count = last_non_nil(p_args, 5);
	for (int i = 0; i < 5; i++) {
		data.args[i] = *p_args[i];
	}
	_push_interpolation(data);
	return true;
}

// The direct form: the method runs inside the step in which the wait ends. Called during a step,
// the builder is queued, so the wait counts from the replay and not from the call.
bool Tween::interpolate_callback(Object *p_object, float p_duration, const String &p_callback,
		const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
		const Variant &p_arg5) {
	if (update_depth > 0) {
		_queue_pending_call("interpolate_callback", p_object, p_duration, p_callback, p_arg1, p_arg2, p_arg3, p_arg4,
				p_arg5);
		return true;
	}
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	return _interpolate_callback(p_object, p_duration, p_callback, false, args);
}

// Differs from interpolate_callback in the deferred flag alone: when the wait ends, the call goes
// through the message queue instead of running inside the step.
bool Tween::interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback,
		const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
		const Variant &p_arg5) {
	if (update_depth > 0) {
		_queue_pending_call("interpolate_deferred_callback", p_object, p_duration, p_callback, p_arg1, p_arg2,
				p_arg3, p_arg4, p_arg5);
		return true;
	}
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	return _interpolate_callback(p_object, p_duration, p_callback, true, args);
}

// Moves a property from a start value toward another object's property, read afresh while the
// tween runs. There is no fixed end, so no change is computed here; _get_delta_val does it on use.
// p_initial_val is taken by value because a Nil is replaced by the current value.
bool Tween::follow_property(Object *p_object, const NodePath &p_property, Variant p_initial_val,
		Object *p_target, const NodePath &p_target_property, float p_duration, int p_trans_type, int p_ease_type,
		float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("follow_property", p_object, p_property, p_initial_val, p_target, p_target_property,
				p_duration, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	const NodePath property = p_property.get_as_property_path();
	const NodePath target_property = p_target_property.get_as_property_path();
	const Vector<StringName> key = subnames_of(property);
	const Vector<StringName> target_key = subnames_of(target_property);

	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	if (p_initial_val.get_type() == Variant::NIL) {
		p_initial_val = p_object->get_indexed(key);
	}
	p_initial_val = int_to_real(p_initial_val);

	ERR_FAIL_COND_V(p_target == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_target), false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	ERR_FAIL_COND_V(p_delay < 0, false);

	bool prop_valid = false;
	p_object->get_indexed(key, &prop_valid);
	ERR_FAIL_COND_V(!prop_valid, false);
	bool target_prop_valid = false;
	// The target's value serves here to check that the path exists and that its type fits the
	// start; it is not stored.
	Variant target_val = p_target->get_indexed(target_key, &target_prop_valid);
	ERR_FAIL_COND_V(!target_prop_valid, false);
	target_val = int_to_real(target_val);
	ERR_FAIL_COND_V(target_val.get_type() != p_initial_val.get_type(), false);

	Interpolation data;
	data.active = true;
	data.kind = KIND_FOLLOW_PROPERTY;
	data.object_id = p_object->get_instance_id();
	data.key = key;
	data.key_name = property.get_concatenated_subnames();
	data.initial_val = p_initial_val;
	data.target_id = p_target->get_instance_id();
	data.target_key = target_key;
	data.duration = p_duration;
	data.trans_type = TransitionType(p_trans_type);
	data.ease_type = EaseType(p_ease_type);
	data.delay = p_delay;
	_push_interpolation(data);
	return true;
}

// The method form of follow_property: p_target_method is a getter without arguments whose result
// is the moving end, and p_method receives the eased value. A Nil start is not filled in here.
bool Tween::follow_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val,
		Object *p_target, const StringName &p_target_method, float p_duration, int p_trans_type, int p_ease_type,
		float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("follow_method", p_object, p_method, p_initial_val, p_target, p_target_method, p_duration,
				p_trans_type, p_ease_type, p_delay);
		return true;
	}
	const Variant initial_val = int_to_real(p_initial_val);

	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	ERR_FAIL_COND_V(p_target == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_target), false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	ERR_FAIL_COND_V(p_delay < 0, false);
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);
	ERR_FAIL_COND_V(!p_target->has_method(p_target_method), false);

	Variant::CallError error;
	// The getter really runs once at this point, so any side effects it has happen while the
	// record is built and again at each later read.
	Variant target_val = p_target->call(p_target_method, nullptr, 0, error);
	ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
	target_val = int_to_real(target_val);
	ERR_FAIL_COND_V(target_val.get_type() != initial_val.get_type(), false);

	Interpolation data;
	data.active = true;
	data.kind = KIND_FOLLOW_METHOD;
	data.object_id = p_object->get_instance_id();
	data.key = one_name(p_method);
	data.key_name = p_method;
	data.initial_val = initial_val;
	data.target_id = p_target->get_instance_id();
	data.target_key = one_name(p_target_method);
	data.duration = p_duration;
	data.trans_type = TransitionType(p_trans_type);
	data.ease_type = EaseType(p_ease_type);
	data.delay = p_delay;
	_push_interpolation(data);
	return true;
}

// The reverse of follow_property: the end is fixed and the start is read from p_initial while the
// tween runs. The eased value is written to p_object, which may be a different object from the
// source.
bool Tween::targeting_property(Object *p_object, const NodePath &p_property, Object *p_initial,
		const NodePath &p_initial_property, Variant p_final_val, float p_duration, int p_trans_type,
		int p_ease_type, float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("targeting_property", p_object, p_property, p_initial, p_initial_property, p_final_val,
				p_duration, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	const NodePath property = p_property.get_as_property_path();
	const NodePath initial_property = p_initial_property.get_as_property_path();
	const Vector<StringName> key = subnames_of(property);
	const Vector<StringName> initial_key = subnames_of(initial_property);
	p_final_val = int_to_real(p_final_val);

	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	ERR_FAIL_COND_V(p_initial == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_initial), false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	ERR_FAIL_COND_V(p_delay < 0, false);

	bool prop_valid = false;
	p_object->get_indexed(key, &prop_valid);
	ERR_FAIL_COND_V(!prop_valid, false);
	bool initial_prop_valid = false;
	Variant initial_val = p_initial->get_indexed(initial_key, &initial_prop_valid);
	ERR_FAIL_COND_V(!initial_prop_valid, false);
	initial_val = int_to_real(initial_val);
	ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	Interpolation data;
	data.active = true;
	data.kind = KIND_TARGETING_PROPERTY;
	data.object_id = p_object->get_instance_id();
	data.key = key;
	data.key_name = property.get_concatenated_subnames();
	data.target_id = p_initial->get_instance_id();
	data.target_key = initial_key;
	// The start read now is kept as well: it is what gets written when the record starts or is
	// reset, and what is used when the source can no longer be read.
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.duration = p_duration;
	data.trans_type = TransitionType(p_trans_type);
	data.ease_type = EaseType(p_ease_type);
	data.delay = p_delay;
	// _get_delta_val measures the change again while running, so the main use here is to refuse a
	// type that cannot be interpolated before the record is stored.
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	_push_interpolation(data);
	return true;
}

// The method form of targeting_property: p_initial_method is called without arguments to get the
// moving start, once here for the checks and again for later frames, and p_method receives the
// result.
bool Tween::targeting_method(Object *p_object, const StringName &p_method, Object *p_initial,
		const StringName &p_initial_method, Variant p_final_val, float p_duration, int p_trans_type,
		int p_ease_type, float p_delay) {
	if (update_depth > 0) {
		_queue_pending_call("targeting_method", p_object, p_method, p_initial, p_initial_method, p_final_val,
				p_duration, p_trans_type, p_ease_type, p_delay);
		return true;
	}
	p_final_val = int_to_real(p_final_val);

	ERR_FAIL_COND_V(p_object == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_object), false);
	ERR_FAIL_COND_V(p_initial == nullptr, false);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(p_initial), false);
	ERR_FAIL_COND_V(p_duration < 0, false);
	ERR_FAIL_COND_V(p_trans_type < 0 || p_trans_type >= TRANS_COUNT, false);
	ERR_FAIL_COND_V(p_ease_type < 0 || p_ease_type >= EASE_COUNT, false);
	ERR_FAIL_COND_V(p_delay < 0, false);
	ERR_FAIL_COND_V(!p_object->has_method(p_method), false);
	ERR_FAIL_COND_V(!p_initial->has_method(p_initial_method), false);

	Variant::CallError error;
	Variant initial_val = p_initial->call(p_initial_method, nullptr, 0, error);
	ERR_FAIL_COND_V(error.error != Variant::CallError::CALL_OK, false);
	initial_val = int_to_real(initial_val);
	ERR_FAIL_COND_V(initial_val.get_type() != p_final_val.get_type(), false);

	Interpolation data;
	data.active = true;
	data.kind = KIND_TARGETING_METHOD;
	data.object_id = p_object->get_instance_id();
	data.key = one_name(p_method);
	data.key_name = p_method;
	data.target_id = p_initial->get_instance_id();
	data.target_key = one_name(p_initial_method);
	data.initial_val = initial_val;
	data.final_val = p_final_val;
	data.duration = p_duration;
	data.trans_type = TransitionType(p_trans_type);
	data.ease_type = EaseType(p_ease_type);
	data.delay = p_delay;
	if (!_calc_delta_val(data.initial_val, data.final_val, data.delta_val)) {
		return false;
	}
	_push_interpolation(data);
	return true;
}

// ---- Control ----

bool Tween::is_active() const {
	// Whether the tween runs is read from the node's own processing flags, so there is no separate
	// member to keep in step with them. The records have their own active flag, which this does
	// not look at.
	return is_processing_internal() || is_physics_processing_internal();
}

void Tween::set_active(bool p_active) {
	if (is_active() == p_active) {
		return;
	}
	switch (tween_process_mode) {
		case TWEEN_PROCESS_PHYSICS:
			set_physics_process_internal(p_active);
			break;
		case TWEEN_PROCESS_IDLE:
			set_process_internal(p_active);
			break;
	}
}

// Switches processing on and nothing else: records keep their elapsed time, and stopped ones stay
// stopped until resumed. During a step the call is deferred, since the end of that step may switch
// processing off and would undo it.
bool Tween::start() {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (update_depth > 0) {
		push_deferred(get_instance_id(), "start", nullptr, 0);
		return true;
	}
	set_active(true);
	return true;
}

// A default key matches every record of the object. Otherwise it is compared with key_name, which
// is the method name or the joined sub-names of the property. A record whose object is gone does
// not match, and a null p_object matches nothing.
bool Tween::_matches(const Interpolation &p_data, const Object *p_object, const StringName &p_key) const {
	const Object *object = ObjectDB::get_instance(p_data.object_id);
	if (object == nullptr || object != p_object) {
		return false;
	}
	return p_key == StringName() || p_data.key_name == p_key;
}

// Rewinds the matching records to time 0 without touching their active flag, so a stopped record
// is rewound but stays stopped. update_depth is raised because writing the initial value can run a
// setter that calls back into the builders or remove.
bool Tween::reset(Object *p_object, const StringName &p_key) {
	update_depth++;
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		Interpolation &data = E->get();
		if (!_matches(data, p_object, p_key)) {
			continue;
		}
		data.elapsed = 0;
		data.finished = false;
		// A record with a delay is written when the frame step starts it again.
		if (data.delay == 0) {
			_apply_tween_value(data, data.initial_val);
		}
	}
	update_depth--;
	return true;
}

// Does for all records what reset does for matching ones. It also runs from inside the frame step,
// where raising the counter a second time and lowering it once leaves the step's own hold in
// place.
bool Tween::reset_all() {
	update_depth++;
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		Interpolation &data = E->get();
		data.elapsed = 0;
		data.finished = false;
		if (data.delay == 0) {
			_apply_tween_value(data, data.initial_val);
		}
	}
	update_depth--;
	return true;
}

// Clears the flag of the matching records; the node goes on processing for the others. Elapsed
// time is kept, so resume goes on from the same place.
bool Tween::stop(Object *p_object, const StringName &p_key) {
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		if (_matches(E->get(), p_object, p_key)) {
			E->get().active = false;
		}
	}
	return true;
}

// Switches off both the node and the records. A later start turns on the node alone, so it takes
// resume or resume_all to set the records moving again.
bool Tween::stop_all() {
	set_active(false);
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		E->get().active = false;
	}
	return true;
}

// Switches the node's processing on even when no record matches, then sets the flag of those that
// do.
bool Tween::resume(Object *p_object, const StringName &p_key) {
	set_active(true);
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		if (_matches(E->get(), p_object, p_key)) {
			E->get().active = true;
		}
	}
	return true;
}

bool Tween::resume_all() {
	set_active(true);
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		E->get().active = true;
	}
	return true;
}

bool Tween::remove(Object *p_object, const StringName &p_key) {
	if (update_depth > 0) {
		const Variant object = p_object;
		const Variant key = p_key;
		const Variant *args[2] = { &object, &key };
		push_deferred(get_instance_id(), "remove", args, 2);
		return true;
	}
	// The matches are collected first and erased in a second pass, because the first loop still
	// needs each element to reach the next one. Finding no match is not a failure; the result is
	// true either way.
	List<List<Interpolation>::Element *> matching;
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		if (_matches(E->get(), p_object, p_key)) {
			matching.push_back(E);
		}
	}
	for (List<List<Interpolation>::Element *>::Element *E = matching.front(); E; E = E->next()) {
		interpolations.erase(E->get());
	}
	return true;
}

// Called through the message queue for records that finished or lost their object. If it arrives
// while a list walk is under way it queues itself again. A uid that is no longer in the list is
// ignored, and the loop ends right after the erase, so the erased element is not used to go on.
void Tween::_remove_by_uid(int p_uid) {
	if (update_depth > 0) {
		const Variant id = p_uid;
		const Variant *args[1] = { &id };
		push_deferred(get_instance_id(), "_remove_by_uid", args, 1);
		return;
	}
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		if (E->get().uid == p_uid) {
			interpolations.erase(E);
			return;
		}
	}
}

// Put off while the list is walked, as clearing it would leave the loop on a released element.
bool Tween::remove_all() {
	if (update_depth > 0) {
		push_deferred(get_instance_id(), "remove_all", nullptr, 0);
		return true;
	}
	set_active(false);
	interpolations.clear();
	uid = 0;
	return true;
}

// Puts every record at p_time and writes its value at once, whether it is active or not. With
// delay 1 and duration 2, seeking to 0.5 writes nothing, 2 gives t = 1, and 5 is cut to 3 and
// marks the record finished. Here reaching the end exactly counts as finished. Callbacks are moved
// but not called, and the frame step skips those marked finished. No tween signal is sent from
// here.
bool Tween::seek(float p_time) {
	update_depth++;
	for (List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		Interpolation &data = E->get();
		data.elapsed = p_time;
		if (p_time < data.delay) {
			data.finished = false;
			continue;
		}
		if (p_time >= data.delay + data.duration) {
			data.elapsed = data.delay + data.duration;
			data.finished = true;
		} else {
			data.finished = false;
		}
		if (data.kind != KIND_CALLBACK) {
			Variant value = _run_equation(data);
			_apply_tween_value(data, value);
		}
	}
	update_depth--;
	return true;
}

// Gives the largest elapsed time among the records, delays included, or 0 with no records.
float Tween::tell() const {
	float pos = 0;
	for (const List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		pos = MAX(pos, E->get().elapsed);
	}
	return pos;
}

// The longest delay plus duration, in real time at the present speed: delay 1 and duration 2 at
// speed 2 give 1.5. At speed 0 the end is not reached, hence infinity, which also avoids the
// division by zero.
float Tween::get_runtime() const {
	if (speed_scale == 0) {
		return INFINITY;
	}
	float runtime = 0;
	for (const List<Interpolation>::Element *E = interpolations.front(); E; E = E->next()) {
		runtime = MAX(runtime, E->get().delay + E->get().duration);
	}
	return runtime / speed_scale;
}

// ---- Node ----

void Tween::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Entering the tree never starts a tween.
			if (!is_active()) {
				set_process_internal(false);
				set_physics_process_internal(false);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Leaving the tree also clears the records' own flags, so coming back does not
			// continue the motion by itself.
			stop_all();
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// Each of the two process notifications steps the tween just in its own mode, so a
			// frame with both does not advance it twice. Without a tree the step is 0 seconds.
			if (tween_process_mode == TWEEN_PROCESS_PHYSICS || !is_active()) {
				break;
			}
			const SceneTree *tree = get_tree_if_any();
			_process_tweens(tree ? tree->get_idle_step_time() : 0.0f);
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (tween_process_mode == TWEEN_PROCESS_IDLE || !is_active()) {
				break;
			}
			const SceneTree *tree = get_tree_if_any();
			_process_tweens(tree ? tree->get_physics_step_time() : 0.0f);
		} break;
		default:
			break;
	}
}

// Takes the playback properties by name; the speed is accepted under two names. Setting the active
// one goes through set_active, so unlike start it does not require the node to be in the tree. An
// unknown name returns false.
bool Tween::_set(const StringName &p_name, const Variant &p_value) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_name == sn->playback_speed || p_name == sn->speed) {
		speed_scale = float(p_value);
	} else if (p_name == sn->playback_active) {
		set_active(bool(p_value));
	} else if (p_name == "playback/repeat") {
		repeat = bool(p_value);
	} else {
		return false;
	}
	return true;
}

// Answers the speed under one name, where _set accepts two, and reads the active state from the
// processing flags.
bool Tween::_get(const StringName &p_name, Variant &r_ret) const {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_name == sn->playback_speed) {
		r_ret = speed_scale;
	} else if (p_name == sn->playback_active) {
		r_ret = is_active();
	} else if (p_name == "playback/repeat") {
		r_ret = repeat;
	} else {
		return false;
	}
	return true;
}

void Tween::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/active", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::BOOL, "playback/repeat", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::REAL, "playback/speed", PROPERTY_HINT_RANGE, "-64,64,0.01"));
}

// Values after the method pointer are defaults for the last parameters, so interpolate_property
// can leave out transition, ease and delay. Replayed builders and deferred calls are found by
// these names: renaming a builder, start, remove, remove_all or _remove_by_uid here means changing
// the string where the call is queued too.
void Tween::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("is_active", &Tween::is_active);
	ClassDB::bind_method("set_active", &Tween::set_active);
	ClassDB::bind_method("is_repeat", &Tween::is_repeat);
	ClassDB::bind_method("set_repeat", &Tween::set_repeat);
	ClassDB::bind_method("set_speed_scale", &Tween::set_speed_scale);
	ClassDB::bind_method("get_speed_scale", &Tween::get_speed_scale);
	ClassDB::bind_method("set_tween_process_mode", &Tween::set_tween_process_mode);
	ClassDB::bind_method("get_tween_process_mode", &Tween::get_tween_process_mode);
	ClassDB::bind_method("start", &Tween::start);
	ClassDB::bind_method("reset", &Tween::reset, StringName());
	ClassDB::bind_method("reset_all", &Tween::reset_all);
	ClassDB::bind_method("stop", &Tween::stop, StringName());
	ClassDB::bind_method("stop_all", &Tween::stop_all);
	ClassDB::bind_method("resume", &Tween::resume, StringName());
	ClassDB::bind_method("resume_all", &Tween::resume_all);
	ClassDB::bind_method("remove", &Tween::remove, StringName());
	ClassDB::bind_method("_remove_by_uid", &Tween::_remove_by_uid);
	ClassDB::bind_method("remove_all", &Tween::remove_all);
	ClassDB::bind_method("seek", &Tween::seek);
	ClassDB::bind_method("tell", &Tween::tell);
	ClassDB::bind_method("get_runtime", &Tween::get_runtime);
	ClassDB::bind_method("interpolate_property", &Tween::interpolate_property, int(TRANS_LINEAR), int(EASE_IN_OUT),
			0.0f);
	ClassDB::bind_method("interpolate_method", &Tween::interpolate_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
	ClassDB::bind_method("interpolate_callback", &Tween::interpolate_callback, Variant(), Variant(), Variant(),
			Variant(), Variant());
	ClassDB::bind_method("interpolate_deferred_callback", &Tween::interpolate_deferred_callback, Variant(),
			Variant(), Variant(), Variant(), Variant());
	ClassDB::bind_method("follow_property", &Tween::follow_property, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
	ClassDB::bind_method("follow_method", &Tween::follow_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);
	ClassDB::bind_method("targeting_property", &Tween::targeting_property, int(TRANS_LINEAR), int(EASE_IN_OUT),
			0.0f);
	ClassDB::bind_method("targeting_method", &Tween::targeting_method, int(TRANS_LINEAR), int(EASE_IN_OUT), 0.0f);

	ClassDB::add_signal(cls, MethodSignature("tween_started", PropertyInfo(Variant::OBJECT, "object"),
									 PropertyInfo(Variant::NODE_PATH, "key")));
	ClassDB::add_signal(cls, MethodSignature("tween_step", PropertyInfo(Variant::OBJECT, "object"),
									 PropertyInfo(Variant::NODE_PATH, "key"), PropertyInfo(Variant::REAL, "elapsed"),
									 PropertyInfo(Variant::OBJECT, "value")));
	ClassDB::add_signal(cls, MethodSignature("tween_completed", PropertyInfo(Variant::OBJECT, "object"),
									 PropertyInfo(Variant::NODE_PATH, "key")));
	ClassDB::add_signal(cls, MethodSignature("tween_all_completed"));

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "repeat"), "set_repeat", "is_repeat");
	// The names in the hint must stay in the order of the enum values, because the choice is
	// stored as a number.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
			"set_tween_process_mode", "get_tween_process_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "playback_speed", PROPERTY_HINT_RANGE, "-64,64,0.01"),
			"set_speed_scale", "get_speed_scale");

	ClassDB::bind_integer_constant(cls, StringName(), "TWEEN_PROCESS_PHYSICS", TWEEN_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "TWEEN_PROCESS_IDLE", TWEEN_PROCESS_IDLE);
	// Each name is bound to its position in the array, so the order must be that of
	// TransitionType. If a transition is added to the enum without a name here, the last entry is
	// a null pointer.
	static const char *const transitions[TRANS_COUNT] = { "TRANS_LINEAR", "TRANS_SINE", "TRANS_QUINT", "TRANS_QUART",
		"TRANS_QUAD", "TRANS_EXPO", "TRANS_ELASTIC", "TRANS_CUBIC", "TRANS_CIRC", "TRANS_BOUNCE", "TRANS_BACK" };
	for (int i = 0; i < TRANS_COUNT; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), transitions[i], i);
	}
	static const char *const eases[EASE_COUNT] = { "EASE_IN", "EASE_OUT", "EASE_IN_OUT", "EASE_OUT_IN" };
	for (int i = 0; i < EASE_COUNT; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), eases[i], i);
	}
}

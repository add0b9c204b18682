#ifndef ZARVO_TWEEN_H
#define ZARVO_TWEEN_H

// A node that changes values of other objects over time. Each interpolation drives one
// property or one method of one object from an initial to a final value over a duration,
// shaped by one of the easing equations, after an optional delay. A follow interpolation
// reads its final value from another object every frame, a targeting one its initial
// value; a callback interpolation calls a method once its duration has passed.
//
// Records name the objects they drive by instance id only, so any of them may be freed
// while an interpolation still names it. User code runs inside the frame step (setters,
// called methods, callbacks, signal handlers) and may call back into the tween: while
// update_depth is above 0 the list is being walked, so the builders queue their calls for
// the next frame and the operations that would change the list defer themselves.

#include <cstdint>

#include "core/list.h"
#include "core/node_path.h"
#include "core/object_id.h"
#include "core/variant.h"
#include "core/vector.h"
#include "scene/main/node.h"

class Tween : public Node {
	ZARVO_CLASS(Tween, Node);

public:
	enum TweenProcessMode : int32_t {
		TWEEN_PROCESS_PHYSICS,
		TWEEN_PROCESS_IDLE,
	};

	enum TransitionType : int32_t {
		TRANS_LINEAR,
		TRANS_SINE,
		TRANS_QUINT,
		TRANS_QUART,
		TRANS_QUAD,
		TRANS_EXPO,
		TRANS_ELASTIC,
		TRANS_CUBIC,
		TRANS_CIRC,
		TRANS_BOUNCE,
		TRANS_BACK,
		TRANS_COUNT,
	};

	enum EaseType : int32_t {
		EASE_IN,
		EASE_OUT,
		EASE_IN_OUT,
		EASE_OUT_IN,
		EASE_COUNT,
	};

private:
	// The order matters: kinds are told apart by range (plain, follow, targeting) and by
	// parity (properties even, methods odd).
	enum InterpolationKind {
		KIND_PROPERTY,
		KIND_METHOD,
		KIND_FOLLOW_PROPERTY,
		KIND_FOLLOW_METHOD,
		KIND_TARGETING_PROPERTY,
		KIND_TARGETING_METHOD,
		KIND_CALLBACK,
	};

	struct Interpolation {
		bool active = false;
		InterpolationKind kind = KIND_PROPERTY;
		bool finished = false;
		bool call_deferred = false;
		float elapsed = 0;
		ObjectID object_id = 0;
		Vector<StringName> key;
		StringName key_name;
		Variant initial_val;
		Variant delta_val;
		Variant final_val;
		ObjectID target_id = 0;
		Vector<StringName> target_key;
		float duration = 0;
		TransitionType trans_type = TRANS_LINEAR;
		EaseType ease_type = EASE_IN;
		float delay = 0;
		int arg_count = 0;
		Variant args[5];
		int uid = 0;
	};

	struct PendingCall {
		StringName method;
		int arg_count = 0;
		Variant args[10];
	};

	TweenProcessMode tween_process_mode = TWEEN_PROCESS_IDLE;
	bool repeat = false;
	float speed_scale = 1;
	int update_depth = 0;
	int uid = 0;
	List<Interpolation> interpolations;
	List<PendingCall> pending_calls;

	// Interned once: the frame step sends them for every record of every frame.
	const StringName tween_started_name = "tween_started";
	const StringName tween_step_name = "tween_step";
	const StringName tween_completed_name = "tween_completed";
	const StringName remove_by_uid_name = "_remove_by_uid";

	void _queue_pending_call(const StringName &p_method, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(), const Variant &p_arg7 = Variant(),
			const Variant &p_arg8 = Variant(), const Variant &p_arg9 = Variant(), const Variant &p_arg10 = Variant());
	void _push_interpolation(Interpolation &p_data);
	bool _build_interpolation(InterpolationKind p_kind, Object *p_object, const NodePath *p_property,
			const StringName *p_method, const Variant &p_initial_val, const Variant &p_final_val, float p_duration,
			int p_trans_type, int p_ease_type, float p_delay);
	bool _interpolate_callback(Object *p_object, float p_duration, const String &p_callback, bool p_deferred,
			const Variant **p_args);

	bool _calc_delta_val(const Variant &p_initial_val, const Variant &p_final_val, Variant &r_delta_val);
	Variant _get_initial_val(const Interpolation &p_data) const;
	Variant &_get_delta_val(Interpolation &p_data);
	Variant _get_final_val(const Interpolation &p_data) const;
	Variant _run_equation(Interpolation &p_data);
	bool _apply_tween_value(Interpolation &p_data, Variant &p_value);
	// The same on an object the caller has already looked up.
	bool _write_value(Object *p_object, Interpolation &p_data, const Variant &p_value);
	void _emit(const StringName &p_signal, Object *p_object, const Interpolation &p_data, const Variant **p_extra, int p_extra_count);
	void _flush_pending_calls();
	void _process_tweens(float p_delta);
	// Whether user code run by the frame step freed the tween itself: then nothing of it may
	// be touched any more. Static, and called qualified, so that no call goes through the
	// freed object.
	static bool _freed_during(ObjectID p_self, uint64_t p_destroyed_before);
	// The record's driven object, when it is p_object and the key is empty or its own.
	bool _matches(const Interpolation &p_data, const Object *p_object, const StringName &p_key) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void register_methods();

public:
	// The scalar easing: the equation at [trans][ease] of the easing table. A duration of 0
	// or less gives the end value b + c at once, never the equations' 0 / 0.
	static float run_equation(TransitionType p_trans_type, EaseType p_ease_type, float p_t, float p_b, float p_c,
			float p_d);

	bool is_active() const;
	void set_active(bool p_active);
	bool is_repeat() const { return repeat; }
	void set_repeat(bool p_repeat) { repeat = p_repeat; }
	void set_speed_scale(float p_speed) { speed_scale = p_speed; }
	float get_speed_scale() const { return speed_scale; }
	void set_tween_process_mode(TweenProcessMode p_mode);
	TweenProcessMode get_tween_process_mode() const { return tween_process_mode; }

	bool start();
	bool reset(Object *p_object, const StringName &p_key = StringName());
	bool reset_all();
	bool stop(Object *p_object, const StringName &p_key = StringName());
	bool stop_all();
	bool resume(Object *p_object, const StringName &p_key = StringName());
	bool resume_all();
	bool remove(Object *p_object, const StringName &p_key = StringName());
	void _remove_by_uid(int p_uid);
	bool remove_all();
	bool seek(float p_time);
	float tell() const;
	float get_runtime() const;

	// The builders: true when the interpolation was appended. A call made while the tween
	// walks its list is queued for the next frame and answers true at once, whatever the
	// replayed call later does.
	bool interpolate_property(Object *p_object, const NodePath &p_property, const Variant &p_initial_val,
			const Variant &p_final_val, float p_duration, int p_trans_type = TRANS_LINEAR,
			int p_ease_type = EASE_IN_OUT, float p_delay = 0);
	bool interpolate_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val,
			const Variant &p_final_val, float p_duration, int p_trans_type = TRANS_LINEAR,
			int p_ease_type = EASE_IN_OUT, float p_delay = 0);
	bool interpolate_callback(Object *p_object, float p_duration, const String &p_callback,
			const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
			const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool interpolate_deferred_callback(Object *p_object, float p_duration, const String &p_callback,
			const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
			const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool follow_property(Object *p_object, const NodePath &p_property, Variant p_initial_val, Object *p_target,
			const NodePath &p_target_property, float p_duration, int p_trans_type = TRANS_LINEAR,
			int p_ease_type = EASE_IN_OUT, float p_delay = 0);
	bool follow_method(Object *p_object, const StringName &p_method, const Variant &p_initial_val, Object *p_target,
			const StringName &p_target_method, float p_duration, int p_trans_type = TRANS_LINEAR,
			int p_ease_type = EASE_IN_OUT, float p_delay = 0);
	bool targeting_property(Object *p_object, const NodePath &p_property, Object *p_initial,
			const NodePath &p_initial_property, Variant p_final_val, float p_duration,
			int p_trans_type = TRANS_LINEAR, int p_ease_type = EASE_IN_OUT, float p_delay = 0);
	bool targeting_method(Object *p_object, const StringName &p_method, Object *p_initial,
			const StringName &p_initial_method, Variant p_final_val, float p_duration,
			int p_trans_type = TRANS_LINEAR, int p_ease_type = EASE_IN_OUT, float p_delay = 0);

	Tween() = default;
	~Tween() override;
};

#endif // ZARVO_TWEEN_H

#ifndef ZARVO_ANIMATION_H
#define ZARVO_ANIMATION_H

// An animation: a time line of `length` seconds with an ordered list of tracks, each
// holding time-sorted keys of one kind (property values, 3D transforms, method calls,
// bezier points, audio clips, nested animation names). Players read the tracks through
// the key search, the range queries and the evaluators; files store them as the
// "tracks/N/..." properties.

#include "core/list.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/vector.h"

class Animation : public Resource {
	ZARVO_CLASS(Animation, Resource);

public:
	enum TrackType : int32_t {
		TYPE_VALUE,
		TYPE_TRANSFORM,
		TYPE_METHOD,
		TYPE_BEZIER,
		TYPE_AUDIO,
		TYPE_ANIMATION,
	};

	enum InterpolationType : int32_t {
		INTERPOLATION_NEAREST,
		INTERPOLATION_LINEAR,
		INTERPOLATION_CUBIC,
	};

	enum UpdateMode : int32_t {
		UPDATE_CONTINUOUS,
		UPDATE_DISCRETE,
		UPDATE_TRIGGER,
		UPDATE_CAPTURE,
	};

	// ---- Key records: the head first, then the payload of the track's kind ----

	struct KeyRecord {
		float transition = 1.0f;
		float time = 0.0f;
	};

	struct TransformKeyRecord : KeyRecord {
		Vector3 location;
		Quat rotation;
		Vector3 scale;
	};

	struct ValueKeyRecord : KeyRecord {
		Variant value;
	};

	struct MethodKeyRecord : KeyRecord {
		StringName method;
		Vector<Variant> params;
	};

	struct BezierKeyRecord : KeyRecord {
		Vector2 in_handle;
		Vector2 out_handle;
		float value = 0.0f;
	};

	struct AudioKeyRecord : KeyRecord {
		Ref<Resource> stream;
		float start_offset = 0.0f;
		float end_offset = 0.0f;
	};

	struct AnimationKeyRecord : KeyRecord {
		StringName animation;
	};

	// ---- Track records ----

	struct Track {
		TrackType type = TYPE_VALUE;
		InterpolationType interpolation = INTERPOLATION_LINEAR;
		bool loop_wrap = true;
		NodePath path;
		bool imported = false;
		bool enabled = true;

		virtual ~Track() {}
	};

	struct ValueTrack : Track {
		UpdateMode update_mode = UPDATE_CONTINUOUS;
		Vector<ValueKeyRecord> values;
		ValueTrack() { type = TYPE_VALUE; }
	};

	struct TransformTrack : Track {
		Vector<TransformKeyRecord> transforms;
		TransformTrack() { type = TYPE_TRANSFORM; }
	};

	struct MethodTrack : Track {
		Vector<MethodKeyRecord> methods;
		MethodTrack() { type = TYPE_METHOD; }
	};

	struct BezierTrack : Track {
		Vector<BezierKeyRecord> values;
		BezierTrack() { type = TYPE_BEZIER; }
	};

	struct AudioTrack : Track {
		Vector<AudioKeyRecord> values;
		AudioTrack() { type = TYPE_AUDIO; }
	};

	struct AnimationTrack : Track {
		Vector<AnimationKeyRecord> values;
		AnimationTrack() { type = TYPE_ANIMATION; }
	};

private:
	Vector<Track *> tracks;
	float length = 1.0f;
	float step = 0.1f;
	bool loop = false;

	// The tracks are numbered by their place in `tracks`; the caches of players hang on
	// those numbers, so every change of the set, order or paths is announced.
	void _tracks_changed();
	void _destroy_tracks();

	// The two keys a sample at p_time blends, with their outer neighbours and the eased
	// weight; `blend` is false when the payload of `idx` is the answer.
	struct KeyPair {
		int idx = 0;
		int next = 0;
		int pre = 0;
		int post = 0;
		float c = 0.0f;
		bool blend = false;
	};
	template <class K>
	bool _select_pair(const Vector<K> &p_keys, const Track *p_track, float p_time, KeyPair &r_pair) const;

	enum RangeKind {
		RANGE_GENERIC,
		RANGE_METHOD,
		RANGE_VALUE,
	};
	template <class K>
	void _key_indices_in_window(const Vector<K> &p_keys, float p_time, float p_delta, RangeKind p_kind,
			List<int> *p_indices) const;
	template <class K>
	void _key_indices_in_piece(const Vector<K> &p_keys, float p_from, float p_to, RangeKind p_kind,
			List<int> *p_indices) const;

	PoolIntArray _value_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	PoolIntArray _method_track_get_key_indices(int p_track, float p_time, float p_delta) const;
	Array _transform_track_interpolate(int p_track, float p_time) const;
	Array _method_track_get_params(int p_track, int p_key_idx) const;

	// ---- Stored form ----
	bool _get_keys(int p_track, Variant &r_ret) const;
	bool _set_keys(int p_track, const Variant &p_value);

protected:
	static void register_methods();

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	// The key at or before p_time (within a tolerance relative to p_time), -1 before the
	// first key, -2 for an empty list.
	template <class K>
	static int _find_key_index(const Vector<K> &p_keys, float p_time);

	// Sorted insertion: a key at the time of an existing one (within a tolerance relative
	// to the existing key's time) replaces it and keeps its transition.
	template <class K>
	static int _insert_key_by_time(Vector<K> &p_keys, const K &p_key);

	static void register_base_extension();
	String base_extension() const override { return "anim"; }

	// ---- Tracks ----
	int add_track(TrackType p_type, int p_at_pos = -1);
	void remove_track(int p_track);
	int get_track_count() const { return tracks.size(); }
	TrackType track_get_type(int p_track) const;
	void track_set_path(int p_track, const NodePath &p_path);
	NodePath track_get_path(int p_track) const;
	int find_track(const NodePath &p_path) const;
	void track_move_up(int p_track);
	void track_move_down(int p_track);
	void track_move_to(int p_track, int p_to_index);
	void track_swap(int p_track, int p_with_track);
	void track_set_imported(int p_track, bool p_imported);
	bool track_is_imported(int p_track) const;
	void track_set_enabled(int p_track, bool p_enabled);
	bool track_is_enabled(int p_track) const;
	void track_set_interpolation_type(int p_track, InterpolationType p_interp);
	InterpolationType track_get_interpolation_type(int p_track) const;
	void track_set_interpolation_loop_wrap(int p_track, bool p_enable);
	bool track_get_interpolation_loop_wrap(int p_track) const;

	// ---- Keys ----
	int transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot,
			const Vector3 &p_scale);
	int bezier_track_insert_key(int p_track, float p_time, float p_value, const Vector2 &p_in_handle = Vector2(),
			const Vector2 &p_out_handle = Vector2());
	int audio_track_insert_key(int p_track, float p_time, const Ref<Resource> &p_stream, float p_start_offset = 0,
			float p_end_offset = 0);
	int animation_track_insert_key(int p_track, float p_time, const StringName &p_animation);
	void track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition = 1);
	void track_remove_key(int p_track, int p_idx);
	void track_remove_key_at_position(int p_track, float p_pos);
	int track_get_key_count(int p_track) const;
	Variant track_get_key_value(int p_track, int p_key_idx) const;
	void track_set_key_value(int p_track, int p_key_idx, const Variant &p_value);
	float track_get_key_time(int p_track, int p_key_idx) const;
	void track_set_key_time(int p_track, int p_key_idx, float p_time);
	float track_get_key_transition(int p_track, int p_key_idx) const;
	void track_set_key_transition(int p_track, int p_key_idx, float p_transition);
	int track_find_key(int p_track, float p_time, bool p_exact = false) const;

	void value_track_set_update_mode(int p_track, UpdateMode p_mode);
	UpdateMode value_track_get_update_mode(int p_track) const;

	StringName method_track_get_name(int p_track, int p_key_idx) const;
	Vector<Variant> method_track_get_params(int p_track, int p_key_idx) const;

	void bezier_track_set_key_value(int p_track, int p_index, float p_value);
	void bezier_track_set_key_in_handle(int p_track, int p_index, const Vector2 &p_handle);
	void bezier_track_set_key_out_handle(int p_track, int p_index, const Vector2 &p_handle);
	float bezier_track_get_key_value(int p_track, int p_index) const;
	Vector2 bezier_track_get_key_in_handle(int p_track, int p_index) const;
	Vector2 bezier_track_get_key_out_handle(int p_track, int p_index) const;

	void audio_track_set_key_stream(int p_track, int p_key, const Ref<Resource> &p_stream);
	void audio_track_set_key_start_offset(int p_track, int p_key, float p_offset);
	void audio_track_set_key_end_offset(int p_track, int p_key, float p_offset);
	Ref<Resource> audio_track_get_key_stream(int p_track, int p_key) const;
	float audio_track_get_key_start_offset(int p_track, int p_key) const;
	float audio_track_get_key_end_offset(int p_track, int p_key) const;

	void animation_track_set_key_animation(int p_track, int p_key, const StringName &p_animation);
	StringName animation_track_get_key_animation(int p_track, int p_key) const;

	void copy_track(int p_track, Ref<Animation> p_to_animation);

	// ---- Search and sampling ----
	void track_get_key_indices_in_range(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	void method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;
	void value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const;

	Variant value_track_interpolate(int p_track, float p_time) const;
	Error transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot, Vector3 *r_scale) const;
	float bezier_track_interpolate(int p_track, float p_time) const;

	// ---- The animation ----
	void set_length(float p_length);
	float get_length() const { return length; }
	void set_loop(bool p_enabled);
	bool has_loop() const { return loop; }
	void set_step(float p_step);
	float get_step() const { return step; }
	void clear();

	Animation() {}
	~Animation() override;
};

#endif // ZARVO_ANIMATION_H

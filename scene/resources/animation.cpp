/*
 * Keeps an animation as a list of tracks of several kinds, which it owns, and edits the keys held
 * inside them. Callers name tracks and keys by index; a typical call checks the index, casts the
 * track to the class its type field tells, works on that class's own key vector and then signals
 * the change. New and retimed keys go through _insert_key_by_time, which picks their slot by time,
 * so an edit can make earlier indices stale. The generic insert, get and set calls share one key
 * form per kind, which lets copy_track move keys without knowing their kind.
 */
#include "scene/resources/animation.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "scene/resources/animation_key_search.h"
#include "scene/scene_string_names.h"

// ---- Registration ----

void Animation::register_methods() {
	// Scripts reach the class by the names given as text here, so renaming one breaks callers that
	// the compiler cannot check. Values after a method pointer are defaults for its last
	// parameters: add_track without a position gets -1, which it reads as the end of the list.
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_track", &Animation::add_track, -1);
	ClassDB::bind_method("remove_track", &Animation::remove_track);
	ClassDB::bind_method("get_track_count", &Animation::get_track_count);
	ClassDB::bind_method("track_get_type", &Animation::track_get_type);
	ClassDB::bind_method("track_get_path", &Animation::track_get_path);
	ClassDB::bind_method("track_set_path", &Animation::track_set_path);
	ClassDB::bind_method("find_track", &Animation::find_track);
	ClassDB::bind_method("track_move_up", &Animation::track_move_up);
	ClassDB::bind_method("track_move_down", &Animation::track_move_down);
	ClassDB::bind_method("track_move_to", &Animation::track_move_to);
	ClassDB::bind_method("track_swap", &Animation::track_swap);
	ClassDB::bind_method("track_set_imported", &Animation::track_set_imported);
	ClassDB::bind_method("track_is_imported", &Animation::track_is_imported);
	ClassDB::bind_method("track_set_enabled", &Animation::track_set_enabled);
	ClassDB::bind_method("track_is_enabled", &Animation::track_is_enabled);
	ClassDB::bind_method("transform_track_insert_key", &Animation::transform_track_insert_key);
	ClassDB::bind_method("track_insert_key", &Animation::track_insert_key, 1);
	ClassDB::bind_method("track_remove_key", &Animation::track_remove_key);
	ClassDB::bind_method("track_remove_key_at_position", &Animation::track_remove_key_at_position);
	ClassDB::bind_method("track_set_key_value", &Animation::track_set_key_value);
	ClassDB::bind_method("track_set_key_transition", &Animation::track_set_key_transition);
	ClassDB::bind_method("track_set_key_time", &Animation::track_set_key_time);
	ClassDB::bind_method("track_get_key_transition", &Animation::track_get_key_transition);
	ClassDB::bind_method("track_get_key_count", &Animation::track_get_key_count);
	ClassDB::bind_method("track_get_key_value", &Animation::track_get_key_value);
	ClassDB::bind_method("track_get_key_time", &Animation::track_get_key_time);
	ClassDB::bind_method("track_find_key", &Animation::track_find_key, false);
	ClassDB::bind_method("track_set_interpolation_type", &Animation::track_set_interpolation_type);
	ClassDB::bind_method("track_get_interpolation_type", &Animation::track_get_interpolation_type);
	ClassDB::bind_method("track_set_interpolation_loop_wrap", &Animation::track_set_interpolation_loop_wrap);
	ClassDB::bind_method("track_get_interpolation_loop_wrap", &Animation::track_get_interpolation_loop_wrap);
	ClassDB::bind_method("transform_track_interpolate", &Animation::_transform_track_interpolate);
	ClassDB::bind_method("value_track_set_update_mode", &Animation::value_track_set_update_mode);
	ClassDB::bind_method("value_track_get_update_mode", &Animation::value_track_get_update_mode);
	ClassDB::bind_method("value_track_get_key_indices", &Animation::_value_track_get_key_indices);
	ClassDB::bind_method("value_track_interpolate", &Animation::value_track_interpolate);
	ClassDB::bind_method("method_track_get_key_indices", &Animation::_method_track_get_key_indices);
	ClassDB::bind_method("method_track_get_name", &Animation::method_track_get_name);
	// Scripts get the underscored wrapper under the public name, because it hands the params out
	// as an Array; the method without the underscore returns a Vector<Variant> for C++ callers.
	ClassDB::bind_method("method_track_get_params", &Animation::_method_track_get_params);
	ClassDB::bind_method("bezier_track_insert_key", &Animation::bezier_track_insert_key, Vector2(), Vector2());
	ClassDB::bind_method("bezier_track_set_key_value", &Animation::bezier_track_set_key_value);
	ClassDB::bind_method("bezier_track_set_key_in_handle", &Animation::bezier_track_set_key_in_handle);
	ClassDB::bind_method("bezier_track_set_key_out_handle", &Animation::bezier_track_set_key_out_handle);
	ClassDB::bind_method("bezier_track_get_key_value", &Animation::bezier_track_get_key_value);
	ClassDB::bind_method("bezier_track_get_key_in_handle", &Animation::bezier_track_get_key_in_handle);
	ClassDB::bind_method("bezier_track_get_key_out_handle", &Animation::bezier_track_get_key_out_handle);
	ClassDB::bind_method("bezier_track_interpolate", &Animation::bezier_track_interpolate);
	ClassDB::bind_method("audio_track_insert_key", &Animation::audio_track_insert_key, 0, 0);
	ClassDB::bind_method("audio_track_set_key_stream", &Animation::audio_track_set_key_stream);
	ClassDB::bind_method("audio_track_set_key_start_offset", &Animation::audio_track_set_key_start_offset);
	ClassDB::bind_method("audio_track_set_key_end_offset", &Animation::audio_track_set_key_end_offset);
	ClassDB::bind_method("audio_track_get_key_stream", &Animation::audio_track_get_key_stream);
	ClassDB::bind_method("audio_track_get_key_start_offset", &Animation::audio_track_get_key_start_offset);
	ClassDB::bind_method("audio_track_get_key_end_offset", &Animation::audio_track_get_key_end_offset);
	ClassDB::bind_method("animation_track_insert_key", &Animation::animation_track_insert_key);
	ClassDB::bind_method("animation_track_set_key_animation", &Animation::animation_track_set_key_animation);
	ClassDB::bind_method("animation_track_get_key_animation", &Animation::animation_track_get_key_animation);
	ClassDB::bind_method("set_length", &Animation::set_length);
	ClassDB::bind_method("get_length", &Animation::get_length);
	ClassDB::bind_method("set_loop", &Animation::set_loop);
	ClassDB::bind_method("has_loop", &Animation::has_loop);
	ClassDB::bind_method("set_step", &Animation::set_step);
	ClassDB::bind_method("get_step", &Animation::get_step);
	ClassDB::bind_method("clear", &Animation::clear);
	ClassDB::bind_method("copy_track", &Animation::copy_track);

	// Setter and getter are given by their bound names, so these strings must match the ones
	// above. The range is a hint; of its two bounds, set_length itself enforces the lower one.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,99999,0.001"),
			"set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step", PROPERTY_HINT_RANGE, "0,4096,0.001"), "set_step",
			"get_step");

	// Sent by _tracks_changed() after the general change notice. It carries no arguments, so a
	// listener has to read the track list again to learn what changed.
	ClassDB::add_signal(cls, MethodSignature("tracks_changed"));

	// The enum values go out as plain integers, so a call may come back with a number outside the
	// enum. add_track and the setters for interpolation and update mode check for that.
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_VALUE", TYPE_VALUE);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_TRANSFORM", TYPE_TRANSFORM);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_METHOD", TYPE_METHOD);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_BEZIER", TYPE_BEZIER);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_AUDIO", TYPE_AUDIO);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_ANIMATION", TYPE_ANIMATION);
	ClassDB::bind_integer_constant(cls, StringName(), "INTERPOLATION_NEAREST", INTERPOLATION_NEAREST);
	ClassDB::bind_integer_constant(cls, StringName(), "INTERPOLATION_LINEAR", INTERPOLATION_LINEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "INTERPOLATION_CUBIC", INTERPOLATION_CUBIC);
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_CONTINUOUS", UPDATE_CONTINUOUS);
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_DISCRETE", UPDATE_DISCRETE);
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_TRIGGER", UPDATE_TRIGGER);
	ClassDB::bind_integer_constant(cls, StringName(), "UPDATE_CAPTURE", UPDATE_CAPTURE);
}

// Ties the extension to the class by its name as text, so a renamed class needs this string
// changed with it.
void Animation::register_base_extension() {
	ClassDB::register_resource_extension(StringName("anim"), StringName("Animation"));
}

// ---- Tracks ----

void Animation::_tracks_changed() {
	// Two notices in a fixed order: first the general one, which key edits send too, then the one
	// for edits of the track list, such as adding, moving or a new path. A listener on
	// tracks_changed alone does not hear of key edits.
	emit_changed();
	emit_signal(SceneStringNames::get_singleton()->tracks_changed);
}

// The vector holds plain pointers, so clearing it would not free the tracks; each one is freed
// first. No signal goes out from here: clear() sends its own, and the destructor must not announce
// anything from an object that is going away.
void Animation::_destroy_tracks() {
	for (int i = 0; i < tracks.size(); i++) {
		free_object(tracks[i]);
	}
	tracks.clear();
}

// Puts a new, empty track at the position and returns the index it really got. Any position
// outside the present list means the end: with three tracks, 1 inserts before the second one,
// while -1, 3 and 7 all give index 3. Tracks at or after the position move up by one, so indices
// held by callers shift.
int Animation::add_track(TrackType p_type, int p_at_pos) {
	if (p_at_pos < 0 || p_at_pos >= tracks.size()) {
		p_at_pos = tracks.size();
	}
	// Stays null if p_type matches none of the cases, which the check after the switch relies on.
	Track *track = nullptr;
	// Nothing here sets the type field, so each track class has to set its own when it is built.
	// Every later cast in the track and key methods rests on that field matching the class.
	switch (p_type) {
		case TYPE_VALUE:
			track = new_object<ValueTrack>();
			break;
		case TYPE_TRANSFORM:
			track = new_object<TransformTrack>();
			break;
		case TYPE_METHOD:
			track = new_object<MethodTrack>();
			break;
		case TYPE_BEZIER:
			track = new_object<BezierTrack>();
			break;
		case TYPE_AUDIO:
			track = new_object<AudioTrack>();
			break;
		case TYPE_ANIMATION:
			track = new_object<AnimationTrack>();
			break;
	}
	// No track, no number: an index returned here would name a track that is not there.
	ERR_FAIL_COND_V_MSG(!track, -1, "Unknown track type");
	// The list owns the track only once the insert has succeeded. If it fails, nothing else points
	// to the new track, so it is freed here before the call gives up.
	if (tracks.insert(p_at_pos, track) != OK) {
		free_object(track);
		return -1;
	}
	_tracks_changed();
	return p_at_pos;
}

// Frees the track with all its keys. Tracks behind it move down by one, so a caller removing
// several should go from the highest index to the lowest.
void Animation::remove_track(int p_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	// Freed while the list still holds the pointer; after the removal this slot would name the
	// next track, or none.
	free_object(tracks[p_track]);
	tracks.remove(p_track);
	_tracks_changed();
}

// A bad index gives TYPE_TRANSFORM, which is also a real kind, so the result alone does not show
// the failure. Compare the index with the track count first if it may be out of range.
Animation::TrackType Animation::track_get_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), TYPE_TRANSFORM);
	return tracks[p_track]->type;
}

// Sends the track list notice, not just the general one, since anything looked up through the old
// path is out of date. The path is not compared with those of other tracks, so two tracks may
// share one.
void Animation::track_set_path(int p_track, const NodePath &p_path) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->path = p_path;
	_tracks_changed();
}

NodePath Animation::track_get_path(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), NodePath());
	return tracks[p_track]->path;
}

// Returns the lowest index with this path, or -1. Several tracks may have the same path, for
// instance after copy_track into the same animation, and then the later ones are not found this
// way; the kind of track plays no part in the match.
int Animation::find_track(const NodePath &p_path) const {
	for (int i = 0; i < tracks.size(); i++) {
		if (tracks[i]->path == p_path) {
			return i;
		}
	}
	return -1;
}

// Up means towards the higher index: track 1 of three trades places with track 2. The last track
// and a bad index move nothing and raise no error, but the notice is sent in any case.
void Animation::track_move_up(int p_track) {
	if (p_track >= 0 && p_track < tracks.size() - 1) {
		SWAP(tracks.ptrw()[p_track], tracks.ptrw()[p_track + 1]);
	}
	_tracks_changed();
}

// The mirror of track_move_up: the track trades places with the one at the next lower index, and
// track 0 stays where it is.
void Animation::track_move_down(int p_track) {
	if (p_track > 0 && p_track < tracks.size()) {
		SWAP(tracks.ptrw()[p_track], tracks.ptrw()[p_track - 1]);
	}
	_tracks_changed();
}

// The target is a gap in the list as it stands before the move, from 0 up to and including the
// track count, which means the end. With tracks A, B, C, D, moving 0 to 3 gives B, C, A, D: A
// lands before D, at index 2. Moving 3 to 1 gives A, D, B, C.
void Animation::track_move_to(int p_track, int p_to_index) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	ERR_FAIL_INDEX(p_to_index, tracks.size() + 1);
	// The gaps on either side of a track leave it in place: for track 2 these are 2 and 3.
	// Returning here spares listeners a needless notice.
	if (p_track == p_to_index || p_track == p_to_index - 1) {
		return;
	}
	// The pointer is kept before the slot goes away; remove() only drops it from the list and the
	// same track object is put back, with its keys untouched.
	Track *track = tracks[p_track];
	tracks.remove(p_track);
	// Taking the track out moved the later ones down by one.
	tracks.insert(p_track < p_to_index ? p_to_index - 1 : p_to_index, track);
	_tracks_changed();
}

// Unlike the moves by one step, this refuses a bad index and sends no notice when there is nothing
// to swap.
void Animation::track_swap(int p_track, int p_with_track) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	ERR_FAIL_INDEX(p_with_track, tracks.size());
	if (p_track == p_with_track) {
		return;
	}
	SWAP(tracks.ptrw()[p_track], tracks.ptrw()[p_with_track]);
	_tracks_changed();
}

// Only stores the mark and sends no notice, unlike the setter for the enabled flag.
void Animation::track_set_imported(int p_track, bool p_imported) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->imported = p_imported;
}

bool Animation::track_is_imported(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->imported;
}

// Sends the general notice alone: the list of tracks and their paths stay as they are.
void Animation::track_set_enabled(int p_track, bool p_enabled) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->enabled = p_enabled;
	emit_changed();
}

bool Animation::track_is_enabled(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->enabled;
}

void Animation::track_set_interpolation_type(int p_track, InterpolationType p_interp) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	// Lets 0, 1 and 2 through, one for each of the three interpolation modes, and leaves the track
	// as it was for other numbers.
	ERR_FAIL_INDEX(p_interp, 3);
	tracks[p_track]->interpolation = p_interp;
	emit_changed();
}

// The value for a bad index is also a valid mode, so it cannot be told from a track that really
// uses it.
Animation::InterpolationType Animation::track_get_interpolation_type(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), INTERPOLATION_NEAREST);
	return tracks[p_track]->interpolation;
}

void Animation::track_set_interpolation_loop_wrap(int p_track, bool p_enable) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	tracks[p_track]->loop_wrap = p_enable;
	emit_changed();
}

bool Animation::track_get_interpolation_loop_wrap(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
	return tracks[p_track]->loop_wrap;
}

// ---- Keys: typed inserts ----

int Animation::transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot,
		const Vector3 &p_scale) {
	// The index is checked before the track is read, and the kind before the cast: casting another
	// kind of track would treat its memory as transform keys. Either failure gives -1 and leaves
	// the animation as it was.
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_TRANSFORM, -1);
	TransformKeyRecord key;
	key.time = p_time;
	key.location = p_loc;
	key.rotation = p_rot;
	key.scale = p_scale;
	// The slot is picked from key.time, so the time has to be set before this call. The result is
	// the index where the key landed. The transition is not among the parameters; it keeps the
	// record's default until track_set_key_transition writes it.
	const int ret = _insert_key_by_time(static_cast<TransformTrack *>(t)->transforms, key);
	emit_changed();
	return ret;
}

// Takes no transition, as bezier keys shape their curve by the two handles instead. The handles
// are limited in x before the key is stored; the result is the key's index, or -1 for a bad index
// or another kind of track.
int Animation::bezier_track_insert_key(int p_track, float p_time, float p_value, const Vector2 &p_in_handle,
		const Vector2 &p_out_handle) {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_BEZIER, -1);
	BezierKeyRecord key;
	key.time = p_time;
	key.value = p_value;
	// An in handle points back, an out handle forward: the curve stays a function of time.
	key.in_handle = p_in_handle;
	// Only x is limited and y is kept: an in handle of (0.2, 1) is stored as (0, 1), while (-0.2,
	// 1) stays as it is.
	if (key.in_handle.x > 0) {
		key.in_handle.x = 0;
	}
	key.out_handle = p_out_handle;
	// The mirror case: an out handle of (-0.2, 1) is stored as (0, 1).
	if (key.out_handle.x < 0) {
		key.out_handle.x = 0;
	}
	const int ret = _insert_key_by_time(static_cast<BezierTrack *>(t)->values, key);
	emit_changed();
	return ret;
}

int Animation::audio_track_insert_key(int p_track, float p_time, const Ref<Resource> &p_stream, float p_start_offset,
		float p_end_offset) {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_AUDIO, -1);
	AudioKeyRecord key;
	key.time = p_time;
	key.stream = p_stream;
	// A negative offset becomes 0, so -0.5 is stored as 0 and 0.5 stays. The setters for single
	// offsets below keep to the same rule.
	key.start_offset = p_start_offset < 0 ? 0 : p_start_offset;
	key.end_offset = p_end_offset < 0 ? 0 : p_end_offset;
	const int ret = _insert_key_by_time(static_cast<AudioTrack *>(t)->values, key);
	emit_changed();
	return ret;
}

// The key holds only a name. Whether an animation of that name exists is not checked here.
int Animation::animation_track_insert_key(int p_track, float p_time, const StringName &p_animation) {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_ANIMATION, -1);
	AnimationKeyRecord key;
	key.time = p_time;
	key.animation = p_animation;
	const int ret = _insert_key_by_time(static_cast<AnimationTrack *>(t)->values, key);
	emit_changed();
	return ret;
}

namespace {

// The elements of any array value as a vector of values.
Vector<Variant> variant_vector(const Variant &p_value) {
	// The vector is given its full size first and then filled by index, so the order of the
	// elements is kept and an empty array gives an empty vector.
	const Array array = p_value;
	Vector<Variant> out;
	out.resize(array.size());
	for (int i = 0; i < array.size(); i++) {
		out.write_access[i] = array[i];
	}
	return out;
}

// The way back from variant_vector: same length, same order. Used where method params leave the
// class as a script value.
Array array_of(const Vector<Variant> &p_values) {
	Array out;
	out.resize(p_values.size());
	for (int i = 0; i < p_values.size(); i++) {
		out[i] = p_values[i];
	}
	return out;
}

// The bezier key form: value, in handle x and y, out handle x and y.
void read_bezier_form(const Array &arr, Animation::BezierKeyRecord &r_key) {
	// Reads by fixed position, so the caller must have made sure that there are five elements. For
	// example 1, -0.25, 0, 0.25, 0 gives value 1, in handle (-0.25, 0) and out handle (0.25, 0).
	// The key's time is not touched, which lets track_set_key_value overwrite a key in place.
	r_key.value = arr[0];
	r_key.in_handle.x = arr[1];
	r_key.in_handle.y = arr[2];
	r_key.out_handle.x = arr[3];
	r_key.out_handle.y = arr[4];
}

// Expects the caller to have checked that all three entries are there. Like the bezier reader it
// leaves the time alone, so it serves both a new key and one already in the track.
void read_audio_form(const Dictionary &p_form, Animation::AudioKeyRecord &r_key) {
	r_key.start_offset = p_form.get_or_nil("start_offset");
	r_key.end_offset = p_form.get_or_nil("end_offset");
	r_key.stream = Ref<Resource>::from_variant(p_form.get_or_nil("stream"));
}

} // namespace

// ---- Keys: the generic forms ----

void Animation::track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition) {
	// Takes a key in the form that track_get_key_value returns for the same kind of track. A form
	// that is refused leaves by one of the checks before the insert, so the track stays as it was
	// and no notice is sent.
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			// Each part is optional: one that is missing keeps the default-built value declared
			// here. This differs from track_set_key_value, where a missing part keeps what the key
			// already had.
			const Dictionary d = p_key;
			Vector3 loc;
			Quat rot;
			Vector3 scale;
			if (d.has("location")) {
				loc = d.get_or_nil("location");
			}
			if (d.has("rotation")) {
				rot = d.get_or_nil("rotation");
			}
			if (d.has("scale")) {
				scale = d.get_or_nil("scale");
			}
			// The typed insert takes no transition, so it is written in a second step through the
			// index just returned. Each of the two calls sends its own notice, and with the one at
			// the end listeners hear three for a single transform key.
			const int idx = transform_track_insert_key(p_track, p_time, loc, rot, scale);
			track_set_key_transition(p_track, idx, p_transition);
		} break;
		case TYPE_VALUE: {
			// Any value is accepted and stored without a look at its type, since a value track
			// does not fix one.
			ValueKeyRecord key;
			key.transition = p_transition;
			key.time = p_time;
			key.value = p_key;
			_insert_key_by_time(static_cast<ValueTrack *>(t)->values, key);
		} break;
		case TYPE_METHOD: {
			// The strictest form: a dictionary with a string under "method" and an array under
			// "args". All of it is checked before the key is built, so a half-filled key never
			// reaches the track.
			ERR_FAIL_COND(p_key.get_type() != Variant::DICTIONARY);
			Dictionary d = p_key;
			ERR_FAIL_COND(!d.has("method") || d["method"].get_type() != Variant::STRING);
			ERR_FAIL_COND(!d.has("args") || !d["args"].is_array());
			MethodKeyRecord key;
			key.transition = p_transition;
			key.time = p_time;
			key.method = d.get_or_nil("method");
			// The params are unpacked into a vector of their own, the shape in which
			// method_track_get_params gives them back.
			key.params = variant_vector(d.get_or_nil("args"));
			_insert_key_by_time(static_cast<MethodTrack *>(t)->methods, key);
		} break;
		case TYPE_BEZIER: {
			const Array arr = p_key;
			// Exactly five numbers are needed, as read_bezier_form reads positions 0 to 4 without
			// checking. The transition argument has no use for this kind and is dropped.
			ERR_FAIL_COND(arr.size() != 5);
			BezierKeyRecord key;
			key.time = p_time;
			read_bezier_form(arr, key);
			_insert_key_by_time(static_cast<BezierTrack *>(t)->values, key);
		} break;
		case TYPE_AUDIO: {
			const Dictionary k = p_key;
			// All three entries must be present, even if the stream is meant to be empty, since
			// the reader does not ask for them again.
			ERR_FAIL_COND(!k.has("start_offset"));
			ERR_FAIL_COND(!k.has("end_offset"));
			ERR_FAIL_COND(!k.has("stream"));
			AudioKeyRecord key;
			key.time = p_time;
			read_audio_form(k, key);
			_insert_key_by_time(static_cast<AudioTrack *>(t)->values, key);
		} break;
		case TYPE_ANIMATION: {
			AnimationKeyRecord key;
			key.time = p_time;
			// Here the whole key value is the animation's name, with no dictionary around it.
			key.animation = p_key;
			_insert_key_by_time(static_cast<AnimationTrack *>(t)->values, key);
		} break;
	}
	emit_changed();
}

// Builds the same form that track_insert_key and track_set_key_value read, so a value can be taken
// from one track and put into another of the same kind. Time and transition are not part of it and
// have calls of their own. The key index is checked in each case, because each kind keeps its keys
// in its own vector.
Variant Animation::track_get_key_value(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Variant());
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), Variant());
			const TransformKeyRecord &key = tt->transforms[p_key_idx];
			// A new dictionary on each call: changing it does not alter the track until it is
			// passed to track_set_key_value.
			Dictionary d;
			d["location"] = key.location;
			d["rotation"] = key.rotation;
			d["scale"] = key.scale;
			return d;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), Variant());
			return vt->values[p_key_idx].value;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), Variant());
			const MethodKeyRecord &key = mt->methods[p_key_idx];
			Dictionary d;
			// Turned from StringName into a String because track_insert_key accepts only a string
			// here; without this a key read from one track would be refused by another.
			d["method"] = String(key.method);
			d["args"] = array_of(key.params);
			return d;
		}
		case TYPE_BEZIER: {
			const BezierTrack *bt = static_cast<const BezierTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, bt->values.size(), Variant());
			const BezierKeyRecord &key = bt->values[p_key_idx];
			Array arr;
			// Five slots in the order that read_bezier_form expects; the two places have to be
			// changed together.
			arr.resize(5);
			arr[0] = key.value;
			arr[1] = key.in_handle.x;
			arr[2] = key.in_handle.y;
			arr[3] = key.out_handle.x;
			arr[4] = key.out_handle.y;
			return arr;
		}
		case TYPE_AUDIO: {
			const AudioTrack *at = static_cast<const AudioTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, at->values.size(), Variant());
			const AudioKeyRecord &key = at->values[p_key_idx];
			Dictionary d;
			// Offsets and stream all go in every time, since the insert refuses a form that lacks
			// one of them.
			d["start_offset"] = key.start_offset;
			d["end_offset"] = key.end_offset;
			d["stream"] = key.stream;
			return d;
		}
		case TYPE_ANIMATION: {
			const AnimationTrack *at = static_cast<const AnimationTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, at->values.size(), Variant());
			return String(at->values[p_key_idx].animation);
		}
	}
	ERR_FAIL_V(Variant());
}

// Changes the content of a key in place. Its time and transition stay, so its index stays valid
// too; moving a key in time is the work of track_set_key_time.
void Animation::track_set_key_value(int p_track, int p_key_idx, const Variant &p_value) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			const Dictionary d = p_value;
			TransformKeyRecord &key = tt->transforms.ptrw()[p_key_idx];
			// Only the parts given are written: a dictionary with just "rotation" turns the key
			// and leaves its location and scale as they were.
			if (d.has("location")) {
				key.location = d.get_or_nil("location");
			}
			if (d.has("rotation")) {
				key.rotation = d.get_or_nil("rotation");
			}
			if (d.has("scale")) {
				key.scale = d.get_or_nil("scale");
			}
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values.ptrw()[p_key_idx].value = p_value;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			const Dictionary d = p_value;
			MethodKeyRecord &key = mt->methods.ptrw()[p_key_idx];
			// Method name and arguments can be replaced one without the other; a part that is
			// missing keeps its old value.
			if (d.has("method")) {
				key.method = d.get_or_nil("method");
			}
			if (d.has("args")) {
				key.params = variant_vector(d.get_or_nil("args"));
			}
		} break;
		case TYPE_BEZIER: {
			BezierTrack *bt = static_cast<BezierTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, bt->values.size());
			const Array arr = p_value;
			// No partial form here: the elements have no names, so all five must be given,
			// including those that do not change.
			ERR_FAIL_COND(arr.size() != 5);
			read_bezier_form(arr, bt->values.ptrw()[p_key_idx]);
		} break;
		case TYPE_AUDIO: {
			AudioTrack *at = static_cast<AudioTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, at->values.size());
			const Dictionary k = p_value;
			// Unlike the transform form, all three entries are needed even to change one. The
			// single setters, such as audio_track_set_key_stream, do that with less.
			ERR_FAIL_COND(!k.has("start_offset"));
			ERR_FAIL_COND(!k.has("end_offset"));
			ERR_FAIL_COND(!k.has("stream"));
			read_audio_form(k, at->values.ptrw()[p_key_idx]);
		} break;
		case TYPE_ANIMATION: {
			AnimationTrack *at = static_cast<AnimationTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, at->values.size());
			at->values.ptrw()[p_key_idx].animation = p_value;
		} break;
	}
	emit_changed();
}

// ---- Keys: head fields, count, search and removal ----

int Animation::track_get_key_count(int p_track) const {
	// Gives -1 for a bad track index, which keeps it apart from the 0 of a track without keys.
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM:
			return static_cast<const TransformTrack *>(t)->transforms.size();
		case TYPE_VALUE:
			return static_cast<const ValueTrack *>(t)->values.size();
		case TYPE_METHOD:
			return static_cast<const MethodTrack *>(t)->methods.size();
		case TYPE_BEZIER:
			return static_cast<const BezierTrack *>(t)->values.size();
		case TYPE_AUDIO:
			return static_cast<const AudioTrack *>(t)->values.size();
		case TYPE_ANIMATION:
			return static_cast<const AnimationTrack *>(t)->values.size();
	}
	ERR_FAIL_V(-1);
}

// Gives -1 when the track or the key does not exist. copy_track reads the times through this call,
// one index after the other.
float Animation::track_get_key_time(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), -1);
			return tt->transforms[p_key_idx].time;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), -1);
			return vt->values[p_key_idx].time;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), -1);
			return mt->methods[p_key_idx].time;
		}
		case TYPE_BEZIER: {
			const BezierTrack *bt = static_cast<const BezierTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, bt->values.size(), -1);
			return bt->values[p_key_idx].time;
		}
		case TYPE_AUDIO: {
			const AudioTrack *at = static_cast<const AudioTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, at->values.size(), -1);
			return at->values[p_key_idx].time;
		}
		case TYPE_ANIMATION: {
			const AnimationTrack *at = static_cast<const AnimationTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, at->values.size(), -1);
			return at->values[p_key_idx].time;
		}
	}
	ERR_FAIL_V(-1);
}

namespace {

// Takes the key out and puts it back at its new time through the sorted insertion, which
// merges it into a key already there.
template <class K>
void retime_key(Vector<K> &p_keys, int p_key_idx, float p_time) {
	// A copy, not a reference: the next line takes the element out, and a reference would then
	// name another key or none.
	K key = p_keys[p_key_idx];
	p_keys.remove(p_key_idx);
	// The time changes while the key is outside the vector, so the vector never holds a key out of
	// its time order.
	key.time = p_time;
	Animation::_insert_key_by_time(p_keys, key);
}

} // namespace

void Animation::track_set_key_time(int p_track, int p_key_idx, float p_time) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			retime_key(tt->transforms, p_key_idx, p_time);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			retime_key(vt->values, p_key_idx, p_time);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			retime_key(mt->methods, p_key_idx, p_time);
		} break;
		case TYPE_BEZIER: {
			BezierTrack *bt = static_cast<BezierTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, bt->values.size());
			retime_key(bt->values, p_key_idx, p_time);
		} break;
		case TYPE_AUDIO: {
			AudioTrack *at = static_cast<AudioTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, at->values.size());
			retime_key(at->values, p_key_idx, p_time);
		} break;
		case TYPE_ANIMATION: {
			AnimationTrack *at = static_cast<AnimationTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, at->values.size());
			retime_key(at->values, p_key_idx, p_time);
		} break;
		// Leaves the function, so no notice is sent for a track in which nothing moved.
		default:
			ERR_FAIL();
	}
	// Moving a key changes what the track plays like any other key edit: listeners that
	// rebuild from the keys must hear of it.
	emit_changed();
}

// A bad index gives -1 for the kinds that store a transition.
float Animation::track_get_key_transition(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const TransformTrack *tt = static_cast<const TransformTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, tt->transforms.size(), -1);
			return tt->transforms[p_key_idx].transition;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, vt->values.size(), -1);
			return vt->values[p_key_idx].transition;
		}
		case TYPE_METHOD: {
			const MethodTrack *mt = static_cast<const MethodTrack *>(t);
			ERR_FAIL_INDEX_V(p_key_idx, mt->methods.size(), -1);
			return mt->methods[p_key_idx].transition;
		}
		// These kinds never ease: their keys fire or hold.
		case TYPE_BEZIER:
		case TYPE_AUDIO:
		case TYPE_ANIMATION:
			// The key index is not looked at for these kinds. The result equals the default
			// transition that scripts get in track_insert_key, so code that reads and writes keys
			// in a generic way can pass it on.
			return 1;
	}
	ERR_FAIL_V(0);
}

void Animation::track_set_key_transition(int p_track, int p_key_idx, float p_transition) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, tt->transforms.size());
			tt->transforms.ptrw()[p_key_idx].transition = p_transition;
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, vt->values.size());
			vt->values.ptrw()[p_key_idx].transition = p_transition;
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_key_idx, mt->methods.size());
			mt->methods.ptrw()[p_key_idx].transition = p_transition;
		} break;
		// The call is accepted and has no effect on these kinds, so a caller need not ask for the
		// kind first. The notice below is still sent.
		case TYPE_BEZIER:
		case TYPE_AUDIO:
		case TYPE_ANIMATION:
			break;
	}
	emit_changed();
}

// With p_exact the key must lie at the very time asked for; without it the result may be a key at
// another time. Returns -1 if there is none.
int Animation::track_find_key(int p_track, float p_time, bool p_exact) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
	const Track *t = tracks[p_track];
	int k = -1;
	// Carries the time of the key out of the switch, since each case sees its keys as a different
	// type and the test for an exact match comes after it.
	float found = 0;
	switch (t->type) {
		case TYPE_TRANSFORM: {
			const Vector<TransformKeyRecord> &keys = static_cast<const TransformTrack *>(t)->transforms;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_VALUE: {
			const Vector<ValueKeyRecord> &keys = static_cast<const ValueTrack *>(t)->values;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_METHOD: {
			const Vector<MethodKeyRecord> &keys = static_cast<const MethodTrack *>(t)->methods;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_BEZIER: {
			const Vector<BezierKeyRecord> &keys = static_cast<const BezierTrack *>(t)->values;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_AUDIO: {
			const Vector<AudioKeyRecord> &keys = static_cast<const AudioTrack *>(t)->values;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
		case TYPE_ANIMATION: {
			const Vector<AnimationKeyRecord> &keys = static_cast<const AnimationTrack *>(t)->values;
			k = _find_key_index(keys, p_time);
			found = k >= 0 ? keys[k].time : 0;
		} break;
	}
	// Any negative search result leaves as -1. The exact match is a plain comparison of floats
	// without tolerance: a time read back from track_get_key_time matches, one computed in another
	// way may miss by a rounding step.
	if (k < 0 || (p_exact && found != p_time)) {
		return -1;
	}
	return k;
}

// Keys behind the removed one move down by one. To remove several, go from the highest index to
// the lowest, or the later indices will name the wrong keys.
void Animation::track_remove_key(int p_track, int p_idx) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_INDEX(p_idx, tt->transforms.size());
			tt->transforms.remove(p_idx);
		} break;
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			ERR_FAIL_INDEX(p_idx, vt->values.size());
			vt->values.remove(p_idx);
		} break;
		case TYPE_METHOD: {
			MethodTrack *mt = static_cast<MethodTrack *>(t);
			ERR_FAIL_INDEX(p_idx, mt->methods.size());
			mt->methods.remove(p_idx);
		} break;
		case TYPE_BEZIER: {
			BezierTrack *bz = static_cast<BezierTrack *>(t);
			ERR_FAIL_INDEX(p_idx, bz->values.size());
			bz->values.remove(p_idx);
		} break;
		case TYPE_AUDIO: {
			AudioTrack *ad = static_cast<AudioTrack *>(t);
			ERR_FAIL_INDEX(p_idx, ad->values.size());
			ad->values.remove(p_idx);
		} break;
		case TYPE_ANIMATION: {
			AnimationTrack *an = static_cast<AnimationTrack *>(t);
			ERR_FAIL_INDEX(p_idx, an->values.size());
			an->values.remove(p_idx);
		} break;
	}
	emit_changed();
}

// Needs a key at exactly this time. Finding none counts as an error here, not as a quiet no-op.
void Animation::track_remove_key_at_position(int p_track, float p_pos) {
	// A bad track index gives -1 as well, so the check on the next line covers both cases.
	const int idx = track_find_key(p_track, p_pos, true);
	ERR_FAIL_COND(idx < 0);
	track_remove_key(p_track, idx);
}

// ---- Typed accessors ----

void Animation::value_track_set_update_mode(int p_track, UpdateMode p_mode) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_VALUE);
	// The cast to int lets the same range check work on the enum: 0 to 3 pass, one for each of the
	// four update modes.
	ERR_FAIL_INDEX((int)p_mode, 4);
	static_cast<ValueTrack *>(t)->update_mode = p_mode;
}

// A bad index or a track of another kind gives UPDATE_CONTINUOUS, which is a real mode too.
// copy_track therefore asks only for value tracks.
Animation::UpdateMode Animation::value_track_get_update_mode(int p_track) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), UPDATE_CONTINUOUS);
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_VALUE, UPDATE_CONTINUOUS);
	return static_cast<const ValueTrack *>(t)->update_mode;
}

// An empty name means that the track or key does not exist or that the track is of another kind.
StringName Animation::method_track_get_name(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), StringName());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, StringName());
	const MethodTrack *pm = static_cast<const MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, pm->methods.size(), StringName());
	return pm->methods[p_key_idx].method;
}

// An empty vector can mean a failed check as well as a call without arguments; the method name
// from method_track_get_name helps to tell them apart.
Vector<Variant> Animation::method_track_get_params(int p_track, int p_key_idx) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), Vector<Variant>());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_METHOD, Vector<Variant>());
	const MethodTrack *pm = static_cast<const MethodTrack *>(t);
	ERR_FAIL_INDEX_V(p_key_idx, pm->methods.size(), Vector<Variant>());
	return pm->methods[p_key_idx].params;
}

// The checks are left to the typed getter, whose empty result on failure becomes an empty Array
// here.
Array Animation::_method_track_get_params(int p_track, int p_key_idx) const {
	return array_of(method_track_get_params(p_track, p_key_idx));
}

// Opens a getter for one bezier key. It relies on parameters named p_track and p_index, returns
// m_fail from the calling method when a check fails, and leaves t and bt declared there. It can
// thus stand only once in a body, as a full statement and not as the branch of an if.
#define ANIMATION_BEZIER_KEY(m_fail)                      \
	ERR_FAIL_INDEX_V(p_track, tracks.size(), m_fail);     \
	const Track *t = tracks[p_track];                     \
	ERR_FAIL_COND_V(t->type != TYPE_BEZIER, m_fail);      \
	const BezierTrack *bt = static_cast<const BezierTrack *>(t); \
	ERR_FAIL_INDEX_V(p_index, bt->values.size(), m_fail)

// The same opening for setters: it returns nothing on failure, before any notice is sent, and bt
// is not const, so the key can be written.
#define ANIMATION_BEZIER_KEY_W()                     \
	ERR_FAIL_INDEX(p_track, tracks.size());          \
	Track *t = tracks[p_track];                      \
	ERR_FAIL_COND(t->type != TYPE_BEZIER);           \
	BezierTrack *bt = static_cast<BezierTrack *>(t); \
	ERR_FAIL_INDEX(p_index, bt->values.size())

void Animation::bezier_track_set_key_value(int p_track, int p_index, float p_value) {
	ANIMATION_BEZIER_KEY_W();
	bt->values.ptrw()[p_index].value = p_value;
	emit_changed();
}

// Stores the whole handle and then limits x to 0 or less, the rule that bezier_track_insert_key
// applies: (0.3, 2) ends up as (0, 2).
void Animation::bezier_track_set_key_in_handle(int p_track, int p_index, const Vector2 &p_handle) {
	ANIMATION_BEZIER_KEY_W();
	Vector2 &handle = bt->values.ptrw()[p_index].in_handle;
	handle = p_handle;
	if (handle.x > 0) {
		handle.x = 0;
	}
	emit_changed();
}

// Limits x the other way, to 0 or more: (-0.3, 2) ends up as (0, 2).
void Animation::bezier_track_set_key_out_handle(int p_track, int p_index, const Vector2 &p_handle) {
	ANIMATION_BEZIER_KEY_W();
	Vector2 &handle = bt->values.ptrw()[p_index].out_handle;
	handle = p_handle;
	if (handle.x < 0) {
		handle.x = 0;
	}
	emit_changed();
}

// A failed check gives 0, which a key may also hold as its value.
float Animation::bezier_track_get_key_value(int p_track, int p_index) const {
	ANIMATION_BEZIER_KEY(0);
	return bt->values[p_index].value;
}

Vector2 Animation::bezier_track_get_key_in_handle(int p_track, int p_index) const {
	ANIMATION_BEZIER_KEY(Vector2());
	return bt->values[p_index].in_handle;
}

Vector2 Animation::bezier_track_get_key_out_handle(int p_track, int p_index) const {
	ANIMATION_BEZIER_KEY(Vector2());
	return bt->values[p_index].out_handle;
}

// The audio counterpart of the bezier macros. Here the key index parameter must be called p_key,
// and the names left behind are t and at.
#define ANIMATION_AUDIO_KEY(m_fail)                     \
	ERR_FAIL_INDEX_V(p_track, tracks.size(), m_fail);   \
	const Track *t = tracks[p_track];                   \
	ERR_FAIL_COND_V(t->type != TYPE_AUDIO, m_fail);     \
	const AudioTrack *at = static_cast<const AudioTrack *>(t); \
	ERR_FAIL_INDEX_V(p_key, at->values.size(), m_fail)

// For setters: a failed check ends the calling method before it writes or signals.
#define ANIMATION_AUDIO_KEY_W()                    \
	ERR_FAIL_INDEX(p_track, tracks.size());        \
	Track *t = tracks[p_track];                    \
	ERR_FAIL_COND(t->type != TYPE_AUDIO);          \
	AudioTrack *at = static_cast<AudioTrack *>(t); \
	ERR_FAIL_INDEX(p_key, at->values.size())

void Animation::audio_track_set_key_stream(int p_track, int p_key, const Ref<Resource> &p_stream) {
	ANIMATION_AUDIO_KEY_W();
	at->values.ptrw()[p_key].stream = p_stream;
	emit_changed();
}

// A negative offset is stored as 0, as in audio_track_insert_key.
void Animation::audio_track_set_key_start_offset(int p_track, int p_key, float p_offset) {
	ANIMATION_AUDIO_KEY_W();
	at->values.ptrw()[p_key].start_offset = p_offset < 0 ? 0 : p_offset;
	emit_changed();
}

void Animation::audio_track_set_key_end_offset(int p_track, int p_key, float p_offset) {
	ANIMATION_AUDIO_KEY_W();
	at->values.ptrw()[p_key].end_offset = p_offset < 0 ? 0 : p_offset;
	emit_changed();
}

// A null reference can mean a failed check or a key that has no stream.
Ref<Resource> Animation::audio_track_get_key_stream(int p_track, int p_key) const {
	ANIMATION_AUDIO_KEY(RES());
	return at->values[p_key].stream;
}

float Animation::audio_track_get_key_start_offset(int p_track, int p_key) const {
	ANIMATION_AUDIO_KEY(0);
	return at->values[p_key].start_offset;
}

float Animation::audio_track_get_key_end_offset(int p_track, int p_key) const {
	ANIMATION_AUDIO_KEY(0);
	return at->values[p_key].end_offset;
}

// Written out in full where the audio setters use a macro, with the same order: track index, kind,
// cast, key index.
void Animation::animation_track_set_key_animation(int p_track, int p_key, const StringName &p_animation) {
	ERR_FAIL_INDEX(p_track, tracks.size());
	Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_ANIMATION);
	AnimationTrack *at = static_cast<AnimationTrack *>(t);
	ERR_FAIL_INDEX(p_key, at->values.size());
	at->values.ptrw()[p_key].animation = p_animation;
	emit_changed();
}

StringName Animation::animation_track_get_key_animation(int p_track, int p_key) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), StringName());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_ANIMATION, StringName());
	const AnimationTrack *at = static_cast<const AnimationTrack *>(t);
	ERR_FAIL_INDEX_V(p_key, at->values.size(), StringName());
	return at->values[p_key].animation;
}

// Appends a full copy of one track to another animation, or to this one. All reads and writes go
// through the public calls, so the destination sends its notices for each step and listeners may
// see the track while it is still filling.
void Animation::copy_track(int p_track, Ref<Animation> p_to_animation) {
	ERR_FAIL_COND(p_to_animation.is_null());
	ERR_FAIL_INDEX(p_track, get_track_count());
	// Taken before the add, so the count is the index the new track will get at the end: a
	// destination with two tracks gives 2. As nothing is inserted in front, p_track stays valid
	// when source and destination are the same.
	const int dst = p_to_animation->get_track_count();
	p_to_animation->add_track(track_get_type(p_track));
	p_to_animation->track_set_path(dst, track_get_path(p_track));
	p_to_animation->track_set_imported(dst, track_is_imported(p_track));
	p_to_animation->track_set_enabled(dst, track_is_enabled(p_track));
	p_to_animation->track_set_interpolation_type(dst, track_get_interpolation_type(p_track));
	p_to_animation->track_set_interpolation_loop_wrap(dst, track_get_interpolation_loop_wrap(p_track));
	// Only value tracks have an update mode; the getter and setter treat other kinds as an error.
	if (track_get_type(p_track) == TYPE_VALUE) {
		p_to_animation->value_track_set_update_mode(dst, value_track_get_update_mode(p_track));
	}
	// Counted once: the destination may be this animation, growing as keys go in.
	const int keys = track_get_key_count(p_track);
	// Works for every kind without a switch, because the form read here is the one the insert
	// takes. Kinds without a transition report 1, which the insert then ignores.
	for (int i = 0; i < keys; i++) {
		p_to_animation->track_insert_key(dst, track_get_key_time(p_track, i), track_get_key_value(p_track, i),
				track_get_key_transition(p_track, i));
	}
}

// ---- The animation ----

void Animation::set_length(float p_length) {
	// Keeps the length above zero: 0 and negative values become 0.001, while 2.5 stays. The
	// comparison is made in double; 0.001f is slightly more than 0.001 there, so the smallest
	// length passes unchanged.
	length = double(p_length) < 0.001 ? 0.001f : p_length;
	emit_changed();
}

void Animation::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

void Animation::set_step(float p_step) {
	step = p_step;
	emit_changed();
}

// Frees all tracks and sets loop and length back, while step keeps its value. Track pointers taken
// earlier are invalid afterwards.
void Animation::clear() {
	_destroy_tracks();
	loop = false;
	// Written directly, not through set_length, so no notice goes out halfway; the one call below
	// comes when everything is in its final state.
	length = 1.0f;
	_tracks_changed();
}

// The animation is the sole owner of its tracks, so they end with it. _destroy_tracks() is used in
// place of clear(), which would emit signals during destruction.
Animation::~Animation() {
	_destroy_tracks();
}

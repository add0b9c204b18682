// The stored form of an animation: seven "tracks/N/..." properties per track, listed in
// the order a loader must set them back ("type" first, tracks in index order).

#include "core/array.h"
#include "core/dictionary.h"
#include "scene/resources/animation.h"

namespace {

// The words are indexed by track type: _get writes TYPE_WORDS[t->type], and _set turns the index
// of a matching word back into TrackType(i). Their order must stay that of the enum, or a stored
// word would create a track of another type. The search in _set counts to 6, so a new word needs
// that bound raised as well.
const char *const TYPE_WORDS[] = { "value", "transform", "method", "bezier", "audio", "animation" };

// There are three answers instead of a bool because the callers treat them differently: _set and
// _get pass over NAME_OTHER quietly but report NAME_BAD_INDEX as an error. The track and field
// results are written only along with NAME_TRACK.
enum TrackName {
	NAME_OTHER, // not a track property
	NAME_BAD_INDEX, // "tracks/" with an index that is no plain decimal number
	NAME_TRACK,
};

// Splits "tracks/N/field". The index must be plain decimal digits: a file that says
// "tracks//type", "tracks/x/type" or "tracks/-1/type" names no track, and reading such
// text as 0 would write its value into the first track.
TrackName read_track_name(const String &p_name, int &r_track, String &r_field) {
	if (!p_name.begins_with("tracks/")) {
		return NAME_OTHER;
	}
	// "tracks/12/path" splits at the slashes into "tracks", "12" and "path", so piece 1 is the
	// index and piece 2 the field.
	const String index = p_name.field_at_char('/', 1);
	// Nine digits cannot overflow an int.
	if (index.length() == 0 || index.length() > 9) {
		return NAME_BAD_INDEX;
	}
	// For "12" the value goes 0, 1, 12. Leading zeros pass, so "007" names track 7. Whether such a
	// track exists is left to the callers, as _set must also accept the index one past the end.
	int value = 0;
	for (int i = 0; i < index.length(); i++) {
		const CharType c = index[i];
		if (c < '0' || c > '9') {
			return NAME_BAD_INDEX;
		}
		value = value * 10 + int(c - '0');
	}
	r_track = value;
	r_field = p_name.field_at_char('/', 2);
	return NAME_TRACK;
}

} // namespace

// Sets one stored property back. Only the "type" of the index just past the end creates a track;
// the other fields need the track to exist, so "tracks/0/path" before "tracks/0/type" fails at the
// index check. For the plain fields true means that the setter was called, while for keys the
// result is that of _set_keys.
bool Animation::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	int track = 0;
	String what;
	const TrackName kind = read_track_name(name, track, what);
	if (kind == NAME_OTHER) {
		return false;
	}
	ERR_FAIL_COND_V_MSG(kind == NAME_BAD_INDEX, false, "Invalid track index in property \"" + name + "\".");

	// With two tracks loaded, "tracks/2/type" creates the third, while "tracks/3/type" fails at
	// the index check below. The "type" of a track that already exists matches no field further
	// down and returns false, so a track does not change its type here.
	if (track == tracks.size() && what == "type") {
		const String type = p_value;
		for (int i = 0; i < 6; i++) {
			if (type == TYPE_WORDS[i]) {
				add_track(TrackType(i));
				return true;
			}
		}
		// An unknown word adds no track, so the later fields with this index fail the index check
		// too.
		return false;
	}
	// From here on the index is valid. _set_keys depends on it, since it reads tracks[p_track]
	// without a check of its own.
	ERR_FAIL_INDEX_V(track, tracks.size(), false);

	if (what == "path") {
		track_set_path(track, p_value);
	} else if (what == "interp") {
		track_set_interpolation_type(track, InterpolationType(int(p_value)));
	} else if (what == "loop_wrap") {
		track_set_interpolation_loop_wrap(track, p_value);
	} else if (what == "imported") {
		track_set_imported(track, p_value);
	} else if (what == "enabled") {
		track_set_enabled(track, p_value);
	} else if (what == "keys" || what == "key_values") {
		// "key_values" is taken as a second name for the same data; _get and the property list
		// know only "keys".
		return _set_keys(track, p_value);
	} else {
		return false;
	}
	return true;
}

// Every key list is checked whole before the first key is written, so that a refused
// value leaves the track as it was (the method track excepted: it is emptied first and
// refilled through the sorted insertion).
bool Animation::_set_keys(int p_track, const Variant &p_value) {
	Track *t = tracks[p_track];
	// The casts below depend on t->type naming the real class of the track object.
	switch (t->type) {
		case TYPE_TRANSFORM: {
			TransformTrack *tt = static_cast<TransformTrack *>(t);
			ERR_FAIL_COND_V(!p_value.is_array(), false);
			const PoolRealArray values = p_value;
			const int vcount = values.size();
			// Twelve numbers make one key: time, transition, three for location, four for rotation
			// and three for scale. 24 numbers give two keys, and 30 are refused because 30 % 12 is
			// 6. An empty array passes and empties the track.
			ERR_FAIL_COND_V(vcount % 12, false);
			const int count = vcount / 12;
			if (tt->transforms.resize(count) != OK) {
				return false;
			}
			PoolRealArray::Read r = values.read();
			TransformKeyRecord *keys = tt->transforms.ptrw();
			for (int i = 0; i < count; i++) {
				// Key i starts at i * 12, so key 2 takes the numbers 24 to 35. The order of the
				// fields must match the one written in _get_keys.
				const real_t *f = &r[i * 12];
				TransformKeyRecord &key = keys[i];
				key.time = f[0];
				key.transition = f[1];
				key.location = Vector3(f[2], f[3], f[4]);
				key.rotation = Quat(f[5], f[6], f[7], f[8]);
				key.scale = Vector3(f[9], f[10], f[11]);
			}
			return true;
		}
		case TYPE_VALUE: {
			ValueTrack *vt = static_cast<ValueTrack *>(t);
			const Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("values"), false);
			const PoolRealArray times = d.get_or_nil("times");
			const Array values = d.get_or_nil("values");
			// times[i] belongs to values[i], so lists of different lengths cannot be paired. They
			// are refused here, before update_mode or a key has changed.
			ERR_FAIL_COND_V(times.size() != values.size(), false);
			const int valcount = times.size();
			PoolRealArray transitions;
			// Transitions are optional, but a given list must have one entry per key. It is
			// checked this early so that a wrong one is also refused before update_mode is
			// touched.
			const bool has_transitions = valcount > 0 && d.has("transitions");
			if (has_transitions) {
				transitions = d.get_or_nil("transitions");
				ERR_FAIL_COND_V(transitions.size() != valcount, false);
			}
			if (d.has("cont")) {
				vt->update_mode = bool(d.get_or_nil("cont")) ? UPDATE_CONTINUOUS : UPDATE_DISCRETE;
			}
			// The clamp keeps the cast within 0 to 3: a stored 7 becomes 3 and a stored -1 becomes
			// 0.
			if (d.has("update")) {
				// "update" wins over the older "cont".
				vt->update_mode = UpdateMode(CLAMP(int(d.get_or_nil("update")), 0, 3));
			}
			// The update mode is already set at this point, so it is taken over even from a list
			// without keys.
			if (valcount == 0) {
				return true;
			}
			if (vt->values.resize(valcount) != OK) {
				return false;
			}
			PoolRealArray::Read rt = times.read();
			ValueKeyRecord *keys = vt->values.ptrw();
			for (int i = 0; i < valcount; i++) {
				keys[i].time = rt[i];
				keys[i].value = values[i];
				// A resize keeps the transitions of the keys it kept.
				if (has_transitions) {
					keys[i].transition = transitions[i];
				}
			}
			return true;
		}
		case TYPE_METHOD: {
			while (track_get_key_count(p_track) > 0) {
				track_remove_key(p_track, 0);
			}
			const Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("values"), false);
			const PoolRealArray times = d.get_or_nil("times");
			const Array values = d.get_or_nil("values");
			ERR_FAIL_COND_V(times.size() != values.size(), false);
			const int valcount = times.size();
			// These keys go through track_insert_key, whereas the other track types write their
			// records directly and keep the order of the given list.
			for (int i = 0; i < valcount; i++) {
				track_insert_key(p_track, times[i], values[i]);
			}
			if (valcount > 0 && d.has("transitions")) {
				const PoolRealArray transitions = d.get_or_nil("transitions");
				ERR_FAIL_COND_V(transitions.size() != valcount, false);
				// By index after the insertions: keys at one time have merged meanwhile.
				for (int i = 0; i < valcount; i++) {
					track_set_key_transition(p_track, i, transitions[i]);
				}
			}
			return true;
		}
		case TYPE_BEZIER: {
			BezierTrack *bt = static_cast<BezierTrack *>(t);
			const Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("points"), false);
			const PoolRealArray times = d.get_or_nil("times");
			const PoolRealArray values = d.get_or_nil("points");
			// Five numbers describe one key: the value, then x and y of the in handle, then x and
			// y of the out handle. Three times therefore need exactly 15 points.
			ERR_FAIL_COND_V(times.size() * 5 != values.size(), false);
			const int count = times.size();
			if (count == 0) {
				return true;
			}
			if (bt->values.resize(count) != OK) {
				return false;
			}
			PoolRealArray::Read rt = times.read();
			PoolRealArray::Read rv = values.read();
			BezierKeyRecord *keys = bt->values.ptrw();
			for (int i = 0; i < count; i++) {
				BezierKeyRecord &key = keys[i];
				key.time = rt[i];
				// The stored form of a bezier track has no transitions. The field is set anyway,
				// so that a key kept by the resize does not carry an old one.
				key.transition = 0;
				key.value = rv[i * 5];
				key.in_handle = Vector2(rv[i * 5 + 1], rv[i * 5 + 2]);
				key.out_handle = Vector2(rv[i * 5 + 3], rv[i * 5 + 4]);
			}
			return true;
		}
		case TYPE_AUDIO: {
			AudioTrack *ad = static_cast<AudioTrack *>(t);
			const Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("clips"), false);
			const PoolRealArray times = d.get_or_nil("times");
			const Array clips = d.get_or_nil("clips");
			ERR_FAIL_COND_V(clips.size() != times.size(), false);
			const int count = clips.size();
			if (count == 0) {
				return true;
			}
			// A clip without one of its fields would be dropped, leaving the track with
			// fewer keys than the file has times: the whole list is refused instead.
			for (int i = 0; i < count; i++) {
				const Dictionary clip = clips[i];
				ERR_FAIL_COND_V(!clip.has("start_offset"), false);
				ERR_FAIL_COND_V(!clip.has("end_offset"), false);
				ERR_FAIL_COND_V(!clip.has("stream"), false);
			}
			// The keys are built aside and assigned in one go, so the track holds either its old
			// list or the complete new one.
			Vector<AudioKeyRecord> keys;
			for (int i = 0; i < count; i++) {
				const Dictionary clip = clips[i];
				AudioKeyRecord key;
				key.time = times[i];
				key.start_offset = clip.get_or_nil("start_offset");
				key.end_offset = clip.get_or_nil("end_offset");
				key.stream = Ref<Resource>::from_variant(clip.get_or_nil("stream"));
				keys.push_back(key);
			}
			ad->values = keys;
			return true;
		}
		case TYPE_ANIMATION: {
			AnimationTrack *an = static_cast<AnimationTrack *>(t);
			const Dictionary d = p_value;
			ERR_FAIL_COND_V(!d.has("times"), false);
			ERR_FAIL_COND_V(!d.has("clips"), false);
			const PoolRealArray times = d.get_or_nil("times");
			const PoolStringArray clips = d.get_or_nil("clips");
			ERR_FAIL_COND_V(clips.size() != times.size(), false);
			const int count = clips.size();
			if (count == 0) {
				return true;
			}
			if (an->values.resize(count) != OK) {
				return false;
			}
			AnimationKeyRecord *keys = an->values.ptrw();
			for (int i = 0; i < count; i++) {
				// As with bezier keys, no transitions are stored for this type, so each key gets
				// the same fixed one whatever it held before the resize.
				keys[i].transition = 1.0f;
				keys[i].time = times[i];
				keys[i].animation = StringName(clips[i]);
			}
			return true;
		}
	}
	// Reached only when the track type is none of the six cases above.
	return false;
}

// Reads one property in the form that _set takes back. The index one past the end, which _set
// accepts for "type", is an error here because there is no track to read.
bool Animation::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "length") {
		r_ret = length;
		return true;
	}
	if (name == "loop") {
		r_ret = loop;
		return true;
	}
	if (name == "step") {
		r_ret = step;
		return true;
	}
	int track = 0;
	String what;
	const TrackName kind = read_track_name(name, track, what);
	if (kind == NAME_OTHER) {
		return false;
	}
	ERR_FAIL_COND_V_MSG(kind == NAME_BAD_INDEX, false, "Invalid track index in property \"" + name + "\".");
	ERR_FAIL_INDEX_V(track, tracks.size(), false);
	const Track *t = tracks[track];
	if (what == "type") {
		r_ret = String(TYPE_WORDS[t->type]);
	} else if (what == "path") {
		r_ret = track_get_path(track);
	} else if (what == "interp") {
		r_ret = int(track_get_interpolation_type(track));
	} else if (what == "loop_wrap") {
		r_ret = track_get_interpolation_loop_wrap(track);
	} else if (what == "imported") {
		r_ret = track_is_imported(track);
	} else if (what == "enabled") {
		r_ret = track_is_enabled(track);
	} else if (what == "keys") {
		return _get_keys(track, r_ret);
	} else {
		return false;
	}
	return true;
}

namespace {

// K can be any key record with a time field. Entry i of the result belongs to key i, which is the
// pairing _set_keys depends on when it reads the lists back.
template <class K>
PoolRealArray key_times(const Vector<K> &p_keys) {
	PoolRealArray out;
	out.resize(p_keys.size());
	PoolRealArray::Write w = out.write();
	for (int i = 0; i < p_keys.size(); i++) {
		w[i] = p_keys[i].time;
	}
	return out;
}

// Works like key_times for records with a transition field. Only the value track uses it: the
// transform and method tracks ask track_get_key_transition, and the remaining types store no
// transitions.
template <class K>
PoolRealArray key_transitions(const Vector<K> &p_keys) {
	PoolRealArray out;
	out.resize(p_keys.size());
	PoolRealArray::Write w = out.write();
	for (int i = 0; i < p_keys.size(); i++) {
		w[i] = p_keys[i].transition;
	}
	return out;
}

} // namespace

// Packs all keys of a track into one Variant: a flat number array for transforms, a Dictionary of
// parallel lists for the other types. Entry names and number order must stay those that _set_keys
// reads. The index must already be checked, as _get does. Note that track is the index here and
// p_track the object, while in _set_keys p_track is the index.
bool Animation::_get_keys(int track, Variant &r_ret) const {
	const Track *p_track = tracks[track];
	switch (p_track->type) {
		case TYPE_TRANSFORM: {
			const Vector<TransformKeyRecord> &keys = static_cast<const TransformTrack *>(p_track)->transforms;
			PoolRealArray out;
			out.resize(keys.size() * 12);
			PoolRealArray::Write w = out.write();
			for (int i = 0; i < keys.size(); i++) {
				const TransformKeyRecord &key = keys[i];
				real_t *f = &w[i * 12];
				f[0] = track_get_key_time(track, i);
				f[1] = track_get_key_transition(track, i);
				f[2] = key.location.x;
				f[3] = key.location.y;
				f[4] = key.location.z;
				f[5] = key.rotation.x;
				f[6] = key.rotation.y;
				f[7] = key.rotation.z;
				f[8] = key.rotation.w;
				f[9] = key.scale.x;
				f[10] = key.scale.y;
				f[11] = key.scale.z;
			}
			// Gives up the write access before the array is handed on. The cases below reach the
			// same by closing a scope around their writers.
			w = PoolRealArray::Write();
			r_ret = out;
			return true;
		}
		case TYPE_VALUE: {
			const ValueTrack *vt = static_cast<const ValueTrack *>(p_track);
			Array values;
			values.resize(vt->values.size());
			for (int i = 0; i < vt->values.size(); i++) {
				values[i] = vt->values[i].value;
			}
			Dictionary d;
			d["times"] = key_times(vt->values);
			d["transitions"] = key_transitions(vt->values);
			d["values"] = values;
			// Only "update" is written. The older "cont" is still read by _set_keys but not
			// produced any more.
			d["update"] = int(vt->update_mode);
			r_ret = d;
			return true;
		}
		case TYPE_METHOD: {
			const int count = track_get_key_count(track);
			PoolRealArray times;
			PoolRealArray transitions;
			times.resize(count);
			transitions.resize(count);
			Array values;
			values.resize(count);
			{
				PoolRealArray::Write wt = times.write();
				PoolRealArray::Write wr = transitions.write();
				// Times, transitions and values come from the track accessors, so each value has
				// the form that track_get_key_value returns. _set_keys passes it back to
				// track_insert_key unchanged.
				for (int i = 0; i < count; i++) {
					wt[i] = track_get_key_time(track, i);
					wr[i] = track_get_key_transition(track, i);
					values[i] = track_get_key_value(track, i);
				}
			}
			Dictionary d;
			d["times"] = times;
			d["transitions"] = transitions;
			d["values"] = values;
			r_ret = d;
			return true;
		}
		case TYPE_BEZIER: {
			const Vector<BezierKeyRecord> &keys = static_cast<const BezierTrack *>(p_track)->values;
			PoolRealArray points;
			points.resize(keys.size() * 5);
			{
				PoolRealArray::Write w = points.write();
				for (int i = 0; i < keys.size(); i++) {
					real_t *f = &w[i * 5];
					// The five numbers must keep the order in which _set_keys reads them: key 1
					// fills the numbers 5 to 9.
					f[0] = keys[i].value;
					f[1] = keys[i].in_handle.x;
					f[2] = keys[i].in_handle.y;
					f[3] = keys[i].out_handle.x;
					f[4] = keys[i].out_handle.y;
				}
			}
			Dictionary d;
			d["times"] = key_times(keys);
			d["points"] = points;
			r_ret = d;
			return true;
		}
		case TYPE_AUDIO: {
			const Vector<AudioKeyRecord> &keys = static_cast<const AudioTrack *>(p_track)->values;
			Array clips;
			// Each clip gets all three fields, since _set_keys refuses the whole list if a single
			// clip lacks one.
			for (int i = 0; i < keys.size(); i++) {
				Dictionary clip;
				clip["start_offset"] = keys[i].start_offset;
				clip["end_offset"] = keys[i].end_offset;
				clip["stream"] = keys[i].stream;
				clips.push_back(clip);
			}
			Dictionary d;
			d["times"] = key_times(keys);
			d["clips"] = clips;
			r_ret = d;
			return true;
		}
		case TYPE_ANIMATION: {
			const Vector<AnimationKeyRecord> &keys = static_cast<const AnimationTrack *>(p_track)->values;
			PoolStringArray clips;
			clips.resize(keys.size());
			{
				PoolStringArray::Write w = clips.write();
				for (int i = 0; i < keys.size(); i++) {
					w[i] = keys[i].animation;
				}
			}
			Dictionary d;
			d["times"] = key_times(keys);
			d["clips"] = clips;
			r_ret = d;
			return true;
		}
	}
	return false;
}

// Two tracks give fourteen names, from "tracks/0/type" to "tracks/1/keys". A name added here needs
// a branch in both _set and _get, or it would be listed without being saved or loaded.
void Animation::_get_property_list(List<PropertyInfo> *p_list) const {
	// Stored, never offered in editors.
	const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	for (int i = 0; i < tracks.size(); i++) {
		const String prefix = "tracks/" + String::from_int64(i) + "/";
		// This entry must stay ahead of the other six: _set creates the track on it, and a field
		// arriving earlier would fail the index check.
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "type", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::NODE_PATH, prefix + "path", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "interp", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "loop_wrap", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "imported", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "enabled", PROPERTY_HINT_NONE, "", usage));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "keys", PROPERTY_HINT_NONE, "", usage));
	}
}

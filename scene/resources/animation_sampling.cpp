// What players read from an animation every frame: the keys a step of playback passed
// over, and the value of a track at a time.

#include <cmath>

#include "core/array.h"
#include "core/math/aabb.h"
#include "core/math/rect2.h"
#include "scene/resources/animation.h"
#include "scene/resources/animation_key_search.h"

// ---- Keys of a time window ----

namespace {

// The remainder with the sign of the length: a window bound carried round the loop.
float wrapped(float p_x, float p_length) {
	// The result lies in the half-open range from zero to the length. With length 2, fmod leaves
	// -0.25 negative, so the length is added and 1.75 comes out; 2.0 itself becomes 0.
	float r = std::fmod(p_x, p_length);
	if (r != 0 && ((r < 0) != (p_length < 0))) {
		r += p_length;
	}
	return r;
}

} // namespace

// Appends, in time order, the indices of the keys from p_from up to but not including p_to.
// Consecutive steps share a bound, so the half-open range hands a key on that bound to one of
// them: with a key at 1, the window 0.5 to 1 skips it and 1 to 1.5 reports it. Expects p_from <=
// p_to, both already wrapped or clamped by _key_indices_in_window.
template <class K>
void Animation::_key_indices_in_piece(const Vector<K> &p_keys, float p_from, float p_to, RangeKind p_kind,
		List<int> *p_indices) const {
	// A key at the very end of the animation belongs to the step that reaches the end.
	if (p_from != length && p_to == length) {
		// Pushing the bound past the end lets a key there pass the open-top test below: with
		// length 2 it becomes 2.02, or 2.002 for RANGE_VALUE. A window that starts at the end is
		// not widened, so the next step does not collect that key again as part of a range.
		p_to = float(double(length) * (p_kind == RANGE_VALUE ? 1.001 : 1.01));
	}
	int last = _find_key_index(p_keys, p_to);
	// A window of no length that sits on a key reports it: a discrete value set there.
	if (p_kind == RANGE_VALUE && last >= 0 && p_from == p_to && p_keys[last].time == p_from) {
		p_indices->push_back(last);
		return;
	}
	// Covers both an empty list (-2) and a window that ends before the first key (-1).
	if (last < 0) {
		return;
	}
	// Open at the top: a key at p_to belongs to the next step.
	if (p_keys[last].time >= p_to) {
		// The search may return a key at p_to, or one just above it within the tolerance; both are
		// left to the next step.
		last--;
		if (last < 0) {
			return;
		}
	}
	int first = _find_key_index(p_keys, p_from);
	// A key exactly at p_from stays in, an earlier one is stepped over. When the window opens
	// before the first key, the increment turns -1 into 0.
	if (first < 0 || p_keys[first].time < p_from) {
		first++;
	}
	for (int i = first; i <= last; i++) {
		p_indices->push_back(i);
	}
}

// Turns a playback step into one or two pieces of the time line. p_time is where the step ended
// and p_delta how far it moved, so the window runs from p_time - p_delta to p_time.
template <class K>
void Animation::_key_indices_in_window(const Vector<K> &p_keys, float p_time, float p_delta, RangeKind p_kind,
		List<int> *p_indices) const {
	float from = p_time - p_delta;
	float to = p_time;
	// A negative delta, as in backward playback, gives the bounds in reverse. After the swap the
	// direction is forgotten, so a backward step also lists its keys in ascending order.
	if (from > to) {
		SWAP(from, to);
	}
	if (loop) {
		// Value windows wrap a bound that equals the length to 0. With length 2, a step from 1.8
		// to 2 becomes 1.8 to 0, so it takes the seam branch: it reports the keys up to the end
		// and then, through the zero-length piece at 0, a key set exactly there.
		if (p_kind == RANGE_VALUE) {
			from = wrapped(from, length);
			to = wrapped(to, length);
		} else {
			// Here a bound equal to the length stays put. The step 1.8 to 2 remains one piece and
			// gets the widened end; the following step, 2 to 2.2, becomes 2 to 0.2, whose first
			// piece is empty, so the end key is not repeated.
			if (from < 0 || from > length) {
				from = wrapped(from, length);
			}
			if (to < 0 || to > length) {
				to = wrapped(to, length);
			}
		}
		if (from > to) {
			// The step crossed the loop seam: the end of the animation came first.
			_key_indices_in_piece(p_keys, from, length, p_kind, p_indices);
			_key_indices_in_piece(p_keys, 0.0f, to, p_kind, p_indices);
			return;
		}
	} else {
		// Without a loop, a window wholly outside the animation shrinks to a single point at 0 or
		// at the length. That reports nothing, except for RANGE_VALUE with a key exactly at that
		// point.
		from = CLAMP(from, 0.0f, length);
		to = CLAMP(to, 0.0f, length);
	}
	_key_indices_in_piece(p_keys, from, to, p_kind, p_indices);
}

// The type tag set by each track's constructor decides the cast, so the two must agree. Indices
// are added to p_indices without clearing it. RANGE_GENERIC follows the same path as RANGE_METHOD;
// only RANGE_VALUE alters the wrapping, the widened end and the zero-length window.
void Animation::track_get_key_indices_in_range(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	ERR_FAIL_INDEX(p_track, tracks.size());
	const Track *t = tracks[p_track];
	switch (t->type) {
		case TYPE_VALUE:
			_key_indices_in_window(static_cast<const ValueTrack *>(t)->values, p_time, p_delta, RANGE_GENERIC, p_indices);
			break;
		case TYPE_TRANSFORM:
			_key_indices_in_window(static_cast<const TransformTrack *>(t)->transforms, p_time, p_delta, RANGE_GENERIC,
					p_indices);
			break;
		case TYPE_METHOD:
			_key_indices_in_window(static_cast<const MethodTrack *>(t)->methods, p_time, p_delta, RANGE_GENERIC,
					p_indices);
			break;
		case TYPE_BEZIER:
			_key_indices_in_window(static_cast<const BezierTrack *>(t)->values, p_time, p_delta, RANGE_GENERIC, p_indices);
			break;
		case TYPE_AUDIO:
			_key_indices_in_window(static_cast<const AudioTrack *>(t)->values, p_time, p_delta, RANGE_GENERIC, p_indices);
			break;
		case TYPE_ANIMATION:
			_key_indices_in_window(static_cast<const AnimationTrack *>(t)->values, p_time, p_delta, RANGE_GENERIC,
					p_indices);
			break;
	}
}

void Animation::method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	ERR_FAIL_INDEX(p_track, tracks.size());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_METHOD);
	_key_indices_in_window(static_cast<const MethodTrack *>(t)->methods, p_time, p_delta, RANGE_METHOD, p_indices);
}

void Animation::value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
	ERR_FAIL_INDEX(p_track, tracks.size());
	const Track *t = tracks[p_track];
	ERR_FAIL_COND(t->type != TYPE_VALUE);
	_key_indices_in_window(static_cast<const ValueTrack *>(t)->values, p_time, p_delta, RANGE_VALUE, p_indices);
}

namespace {

PoolIntArray pooled(const List<int> &p_list) {
	PoolIntArray out;
	out.resize(p_list.size());
	PoolIntArray::Write w = out.write();
	int i = 0;
	for (const List<int>::Element *E = p_list.front(); E; E = E->next()) {
		w[i++] = E->get();
	}
	return out;
}

} // namespace

// A track index or type that the inner call refuses leaves the list untouched, so the result is
// then an empty array.
PoolIntArray Animation::_value_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> indices;
	value_track_get_key_indices(p_track, p_time, p_delta, &indices);
	return pooled(indices);
}

PoolIntArray Animation::_method_track_get_key_indices(int p_track, float p_time, float p_delta) const {
	List<int> indices;
	method_track_get_key_indices(p_track, p_time, p_delta, &indices);
	return pooled(indices);
}

// ---- The pair of keys a sample blends ----

template <class K>
bool Animation::_select_pair(const Vector<K> &p_keys, const Track *p_track, float p_time, KeyPair &r_pair) const {
	// Keys after the end of the animation do not count towards the pair.
	const int len = _find_key_index(p_keys, length) + 1;
	// The search gives -2 for an empty list and -1 when the keys all lie after the end, so len is
	// -1 or 0 here. Callers take false as "no value at this time".
	if (len <= 0) {
		return false;
	}
	r_pair = KeyPair();
	// A lone key answers for every time, even one before it; the fresh pair already points at
	// index 0 with blend off.
	if (len == 1) {
		return true;
	}
	const K *keys = p_keys.ptr();
	int idx = _find_key_index(p_keys, p_time);
	int next = 0;
	float c = 0;
	// A divisor this small stands for keys at one time: the earlier one holds.
	auto ratio = [](float p_num, float p_den) { return Math::abs(p_den) < 0.00001f ? 0.0f : p_num / p_den; };
	if (loop && p_track->loop_wrap) {
		if (idx >= 0) {
			if (idx + 1 < len) {
				next = idx + 1;
				c = ratio(p_time - keys[idx].time, keys[next].time - keys[idx].time);
			} else {
				// From the last key through the end of the animation round to the first.
				next = 0;
				// With length 2 and keys at 0.5 and 1.5, time 1.75 is 0.25 into a gap of 0.5 +
				// 0.5, so the weight is 0.25.
				c = ratio(p_time - keys[idx].time, (length - keys[idx].time) + keys[next].time);
			}
		} else {
			idx = len - 1;
			next = 0;
			// Before the first key the sample is still on the way from the last one. In the same
			// example time 0.25 gives (0.5 + 0.25) / 1 = 0.75. The MAX is needed because the
			// tolerance of the search can admit a last key slightly beyond the length.
			const float endtime = MAX(0.0f, length - keys[idx].time);
			c = ratio(endtime + p_time, endtime + keys[next].time);
		}
	} else {
		if (idx >= 0) {
			if (idx + 1 < len) {
				next = idx + 1;
				c = ratio(p_time - keys[idx].time, keys[next].time - keys[idx].time);
			} else {
				// Past the last key, next equal to idx makes the test below hold that key without
				// blending.
				next = idx;
			}
		} else if (loop) {
			// A looping animation whose track does not wrap holds the first key before its time;
			// without a loop there is no value yet.
			idx = next = 0;
		} else {
			return false;
		}
	}
	r_pair.idx = idx;
	r_pair.next = next;
	// The earlier key's transition shapes the stretch up to the next key: 0 holds the earlier
	// value until the next key is reached, 1 leaves the weight linear, and other values bend it
	// through ease.
	const float transition = keys[idx].transition;
	if (transition == 0 || next == idx) {
		return true;
	}
	if (transition != 1.0f) {
		c = float(Math::ease(c, transition));
	}
	r_pair.c = c;
	r_pair.blend = true;
	// The outer neighbours of a cubic blend stay on this side of the loop seam.
	r_pair.pre = MAX(idx - 1, 0);
	// Where there is no further key, the end key stands in for its own neighbour. Of four keys,
	// the pair 0 and 1 gets pre 0 and post 2, the pair 2 and 3 gets pre 1 and post 3.
	r_pair.post = next + 1 < len ? next + 1 : next;
	return true;
}

// ---- Evaluators ----

namespace {

// Catmull-Rom spline through p1 at c = 0 and p2 at c = 1; p0 and p3 only set the slopes. It can
// overshoot: 0, 1, 1, 0 at c = 0.5 gives 1.125.
float cubic(float p0, float p1, float p2, float p3, float c) {
	const float c2 = c * c;
	const float c3 = c2 * c;
	return 0.5f * ((p1 * 2.0f) + (-p0 + p2) * c + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * c2 +
						  (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * c3);
}

bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

Variant cubic_value(const Variant &p0, const Variant &p1, const Variant &p2, const Variant &p3, float c) {
	// Mixed INT and REAL keys must be caught before the test for equal types below, which would
	// hold p1. Four INT keys fall through to the default case instead.
	if (is_number(p0) && is_number(p1) && is_number(p2) && is_number(p3) &&
			(p0.get_type() == Variant::REAL || p1.get_type() == Variant::REAL || p2.get_type() == Variant::REAL ||
					p3.get_type() == Variant::REAL)) {
		return cubic(float(p0), float(p1), float(p2), float(p3), c);
	}
	const Variant::Type type = p1.get_type();
	// Keys of different types cannot be blended, so the earlier one of the pair holds.
	if (p0.get_type() != type || p2.get_type() != type || p3.get_type() != type) {
		return p1;
	}
	switch (type) {
		case Variant::VECTOR2:
			return Vector2(p1).cubic_interpolate(Vector2(p2), Vector2(p0), Vector2(p3), c);
		case Variant::VECTOR3:
			return Vector3(p1).cubic_interpolate(Vector3(p2), Vector3(p0), Vector3(p3), c);
		case Variant::RECT2: {
			const Rect2 a = p0;
			const Rect2 b = p1;
			const Rect2 d = p2;
			const Rect2 e = p3;
			return Rect2(b.position.cubic_interpolate(d.position, a.position, e.position, c),
					b.size.cubic_interpolate(d.size, a.size, e.size, c));
		}
		case Variant::AABB: {
			const ::AABB a = p0;
			const ::AABB b = p1;
			const ::AABB d = p2;
			const ::AABB e = p3;
			return ::AABB(b.position.cubic_interpolate(d.position, a.position, e.position, c),
					b.size.cubic_interpolate(d.size, a.size, e.size, c));
		}
		case Variant::QUAT:
			return Quat(p1).cubic_slerp(Quat(p2), Quat(p0), Quat(p3), c);
		// Types without a cubic form are blended between the inner two keys; p0 and p3 play no
		// part.
		default: {
			Variant out;
			Variant::interpolate(p1, p2, c, out);
			return out;
		}
	}
}

Vector3 lerp3(const Vector3 &a, const Vector3 &b, float c) {
	return Vector3(a.x + (b.x - a.x) * c, a.y + (b.y - a.y) * c, a.z + (b.z - a.z) * c);
}

} // namespace

Variant Animation::value_track_interpolate(int p_track, float p_time) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), 0);
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_VALUE, Variant());
	const ValueTrack *vt = static_cast<const ValueTrack *>(t);
	// Discrete and trigger tracks jump from key to key.
	const bool continuous = vt->update_mode == UPDATE_CONTINUOUS || vt->update_mode == UPDATE_CAPTURE;
	// The update mode overrides the interpolation stored on the track.
	const InterpolationType interp = continuous ? t->interpolation : INTERPOLATION_NEAREST;
	KeyPair pair;
	if (!_select_pair(vt->values, t, p_time, pair)) {
		return Variant();
	}
	const ValueKeyRecord *keys = vt->values.ptr();
	if (!pair.blend) {
		return keys[pair.idx].value;
	}
	switch (interp) {
		case INTERPOLATION_LINEAR: {
			Variant out;
			Variant::interpolate(keys[pair.idx].value, keys[pair.next].value, pair.c, out);
			return out;
		}
		case INTERPOLATION_CUBIC:
			return cubic_value(keys[pair.pre].value, keys[pair.idx].value, keys[pair.next].value, keys[pair.post].value,
					pair.c);
		// Nearest means the key at or before the time, not the closer one: with keys at 0 and 1,
		// time 0.9 still yields the key at 0.
		default:
			return keys[pair.idx].value;
	}
}

// The three outputs are written only when OK is returned, and the pointers must be valid, since
// they are dereferenced without a test. One eased weight serves location, rotation and scale
// alike.
Error Animation::transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot,
		Vector3 *r_scale) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), ERR_INVALID_PARAMETER);
	const Track *t = tracks[p_track];
	ERR_FAIL_COND_V(t->type != TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
	const TransformTrack *tt = static_cast<const TransformTrack *>(t);
	KeyPair pair;
	if (!_select_pair(tt->transforms, t, p_time, pair)) {
		return ERR_UNAVAILABLE;
	}
	const TransformKeyRecord *keys = tt->transforms.ptr();
	const TransformKeyRecord &a = keys[pair.idx];
	if (!pair.blend || (t->interpolation != INTERPOLATION_LINEAR && t->interpolation != INTERPOLATION_CUBIC)) {
		*r_loc = a.location;
		*r_rot = a.rotation;
		*r_scale = a.scale;
		return OK;
	}
	const TransformKeyRecord &b = keys[pair.next];
	if (t->interpolation == INTERPOLATION_LINEAR) {
		*r_loc = lerp3(a.location, b.location, pair.c);
		*r_rot = a.rotation.slerp(b.rotation, pair.c);
		*r_scale = lerp3(a.scale, b.scale, pair.c);
	} else {
		const TransformKeyRecord &pre = keys[pair.pre];
		const TransformKeyRecord &post = keys[pair.post];
		*r_loc = a.location.cubic_interpolate(b.location, pre.location, post.location, pair.c);
		*r_rot = a.rotation.cubic_slerp(b.rotation, pre.rotation, post.rotation, pair.c);
		*r_scale = a.scale.cubic_interpolate(b.scale, pre.scale, post.scale, pair.c);
	}
	return OK;
}

// The error code is not passed on: the array has three entries in any case, and on failure they
// are the default-constructed values.
Array Animation::_transform_track_interpolate(int p_track, float p_time) const {
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	transform_track_interpolate(p_track, p_time, &loc, &rot, &scale);
	Array out;
	out.push_back(loc);
	out.push_back(rot);
	out.push_back(scale);
	return out;
}

// Works without _select_pair, so loop, loop_wrap and the key transitions have no effect here: the
// first key's value holds before it and the last key's value after it.
float Animation::bezier_track_interpolate(int p_track, float p_time) const {
	ERR_FAIL_INDEX_V(p_track, tracks.size(), 0);
	const Track *track = tracks[p_track];
	ERR_FAIL_COND_V(track->type != TYPE_BEZIER, 0);
	const Vector<BezierKeyRecord> &values = static_cast<const BezierTrack *>(track)->values;
	const int len = _find_key_index(values, length) + 1;
	if (len <= 0) {
		return 0;
	}
	const BezierKeyRecord *keys = values.ptr();
	if (len == 1) {
		return keys[0].value;
	}
	const int idx = _find_key_index(values, p_time);
	if (idx < 0) {
		return keys[0].value;
	}
	// This counts all keys, unlike len, so a key after the end still shapes the curve. With length
	// 2 and keys at 0, 1 and 3, time 1.5 is sampled on the curve from 1 to 3.
	if (idx >= values.size() - 1) {
		return keys[values.size() - 1].value;
	}
	const BezierKeyRecord &k0 = keys[idx];
	const BezierKeyRecord &k1 = keys[idx + 1];
	const float duration = k1.time - k0.time;
	// Keys at one time (a stored file may hold them) leave no curve between them.
	if (duration == 0) {
		return k0.value;
	}
	// The curve is laid out with seconds since k0 on x and the value on y; handles are offsets
	// from their own key. Keys (1 s, 0) and (3 s, 10) with handles (0.5, 0) and (-0.5, 0) give the
	// points (0, 0), (0.5, 0), (1.5, 10) and (2, 10).
	const float u = p_time - k0.time;
	const Vector2 p0(0, k0.value);
	const Vector2 p1 = p0 + k0.out_handle;
	const Vector2 p3(duration, k1.value);
	const Vector2 p2 = p3 + k1.in_handle;
	auto point = [&](float s) {
		const float r = 1.0f - s;
		const float a = r * r * r;
		const float b = 3.0f * r * r * s;
		const float d = 3.0f * r * s * s;
		const float e = s * s * s;
		return Vector2(p0.x * a + p1.x * b + p2.x * d + p3.x * e, p0.y * a + p1.y * b + p2.y * d + p3.y * e);
	};
	float low = 0;
	float high = 1;
	// The curve parameter is not time, so the s whose x equals u is searched by halving. This
	// relies on x growing with s. Ten rounds narrow the bracket to 1/1024 of the curve.
	for (int i = 0; i < 10; i++) {
		const float middle = (low + high) / 2;
		if (point(middle).x < u) {
			low = middle;
		} else {
			high = middle;
		}
	}
	const Vector2 lo = point(low);
	const Vector2 hi = point(high);
	// A straight line between the bracket's ends removes most of the remaining error; a bracket
	// with no width in x takes its lower end, avoiding a division by zero.
	const float span = hi.x - lo.x;
	const float f = span == 0 ? 0.0f : (u - lo.x) / span;
	return lo.y + f * (hi.y - lo.y);
}

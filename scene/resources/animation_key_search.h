#ifndef ZARVO_ANIMATION_KEY_SEARCH_H
#define ZARVO_ANIMATION_KEY_SEARCH_H

// The two routines every key list of an animation shares: the binary search by time and
// the sorted insertion. Included by the animation's sources and by code that runs the
// search on key lists directly (players, tests).

#include "core/math/math_funcs.h"
#include "scene/resources/animation.h"

namespace animation_keys {

// Times closer than this are one time; it grows with the time compared against, so that
// keys far along a long animation still merge.
inline float time_tolerance(float p_time) {
	const float tolerance = float(double(Math::abs(p_time)) * 0.00001);
	return tolerance < 0.00001f ? 0.00001f : tolerance;
}

} // namespace animation_keys

template <class K>
int Animation::_find_key_index(const Vector<K> &p_keys, float p_time) {
	const int len = p_keys.size();
	if (len == 0) {
		return -2;
	}
	const K *keys = p_keys.ptr();
	const float tolerance = animation_keys::time_tolerance(p_time);
	int low = 0;
	int high = len - 1;
	int middle = 0;
	while (low <= high) {
		middle = (low + high) / 2;
		const float at = keys[middle].time;
		if (p_time == at || Math::abs(p_time - at) < tolerance) {
			return middle;
		} else if (p_time < at) {
			high = middle - 1;
		} else {
			low = middle + 1;
		}
	}
	return keys[middle].time > p_time ? middle - 1 : middle;
}

template <class K>
int Animation::_insert_key_by_time(Vector<K> &p_keys, const K &p_key) {
	const float t = p_key.time;
	int i = p_keys.size();
	while (true) {
		if (i > 0) {
			const float a = p_keys[i - 1].time;
			// Relative to the existing key's time, unlike the search.
			if (a == t || Math::abs(a - t) < animation_keys::time_tolerance(a)) {
				const float transition = p_keys[i - 1].transition;
				K &slot = p_keys.ptrw()[i - 1];
				slot = p_key;
				slot.transition = transition;
				return i - 1;
			}
		}
		if (i == 0 || p_keys[i - 1].time < t) {
			p_keys.insert(i, p_key);
			return i;
		}
		i--;
	}
}

#endif // ZARVO_ANIMATION_KEY_SEARCH_H

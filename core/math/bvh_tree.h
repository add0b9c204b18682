#ifndef ZARVO_BVH_TREE_H
#define ZARVO_BVH_TREE_H

// BVH: a dynamic bounding-volume hierarchy whose leaves hold many items each. Items live
// in two separate trees: tree 0 for items that are not pairable, tree 1 for pairable
// ones, so that a pair search can skip the tree that cannot pair. Every record sits in a
// pool addressed by 32-bit ids; the structure never holds pointers into its pools,
// because any request may move them.
//
// Bounds are stored as the minimum of every axis followed by the negated maximum, so that
// a union is a component-wise minimum and a containment test a row of comparisons.
//
// One template serves two configurations (BVHBoxConfig, BVHRectConfig below). The pair
// tracking and the public item operations live in PairedBVH (core/math/bvh.h); the
// descent, split and balance steps in bvh_logic.h, the queries in bvh_cull.h.

#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error_macros.h"
#include "core/local_vector.h"
#include "core/math/aabb.h"
#include "core/math/math_funcs.h"
#include "core/math/plane.h"
#include "core/math/rect2.h"
#include "core/math/segment_slabs.h"
#include "core/recycled_list.h"

// Boxes, wide leaves: the scenario index of the scene server.
struct BVHBoxConfig {
	typedef AABB Bounds;
	typedef Vector3 Point;
	static constexpr int AXES = 3;
	static constexpr uint32_t LEAF_CAPACITY = 256;
	// The pairing enclosure needs the grown box's far faces strictly beyond the box's.
	static constexpr bool STRICT_ENCLOSURE = true;
	// A pairable change rechecks the item's pairs even when no value changed.
	static constexpr bool ALWAYS_RECHECK_PAIRABLE = true;
	// The physics tree's own rules (BVHPhysicsConfig) are off.
	static constexpr bool SPLIT_BY_EXCHANGE = false;
	static constexpr bool DESCEND_FIRST_ONLY_WHEN_SMALLER = false;
	static constexpr bool GROWN_SIZE_IN_DOUBLE = false;
	static constexpr bool SHRINK_BY_ONE_MARGIN = false;
	static constexpr bool FIXED_REPORT_PLACES = false;
};

// Rectangles: the 2D broad phase.
struct BVHRectConfig {
	typedef Rect2 Bounds;
	typedef Vector2 Point;
	static constexpr int AXES = 2;
	static constexpr uint32_t LEAF_CAPACITY = 128;
	static constexpr bool STRICT_ENCLOSURE = false;
	static constexpr bool ALWAYS_RECHECK_PAIRABLE = false;
	// The physics tree's own rules (BVHPhysicsConfig) are off.
	static constexpr bool SPLIT_BY_EXCHANGE = false;
	static constexpr bool DESCEND_FIRST_ONLY_WHEN_SMALLER = false;
	static constexpr bool GROWN_SIZE_IN_DOUBLE = false;
	static constexpr bool SHRINK_BY_ONE_MARGIN = false;
	static constexpr bool FIXED_REPORT_PLACES = false;
};

// Boxes, narrow leaves: the 3D physics broad phase. Besides the two switches above it
// takes the rules of the physics tree where they differ from the others':
struct BVHPhysicsConfig {
	typedef AABB Bounds;
	typedef Vector3 Point;
	static constexpr int AXES = 3;
	static constexpr uint32_t LEAF_CAPACITY = 128;
	static constexpr bool STRICT_ENCLOSURE = true;
	static constexpr bool ALWAYS_RECHECK_PAIRABLE = false;
	// A split partitions by exchange: a candidate that goes to the second group leaves
	// the first group's last candidate in its place, and a failed first pass appends the
	// second group back in its order. The children's slot order follows.
	static constexpr bool SPLIT_BY_EXCHANGE = true;
	// A descent goes to the first child only when its cost is strictly smaller, so a cost
	// that is not a number sends it to the second.
	static constexpr bool DESCEND_FIRST_ONLY_WHEN_SMALLER = true;
	// The size of the grown pairing bounds is summed in double precision.
	static constexpr bool GROWN_SIZE_IN_DOUBLE = true;
	// A removal tests the item against the node bounds shrunk by one margin of
	// node margin + 0.001, rather than adding the two to each component in turn.
	static constexpr bool SHRINK_BY_ONE_MARGIN = true;
	// The tree's reports name these places rather than the code's own.
	static constexpr bool FIXED_REPORT_PLACES = true;
};

// A report from the tree: at the fixed place for a configuration that names one, else
// where the code stands.
#define BVH_REPORT(m_file, m_line, m_text, m_kind)                                             \
	report_error(FUNCTION_STR, C::FIXED_REPORT_PLACES ? m_file : __FILE__,          \
			C::FIXED_REPORT_PLACES ? m_line : __LINE__, m_text, m_kind)

// The work stack of the tree walks: (node id, fully-inside flag) entries in a fixed buffer
// that covers every realistic depth, moving to a heap block only for deeper trees.
struct BVHWalkStack {
	struct Entry {
		uint32_t node_id;
		uint32_t fully_inside;
	};
	static constexpr uint32_t FIXED_SIZE = 128;

	Entry fixed[FIXED_SIZE];
	LocalArray<Entry, uint32_t, true> heap;
	Entry *entries = fixed;
	uint32_t capacity = FIXED_SIZE;
	uint32_t depth = 0;

	void _grow() {
		if (entries == fixed) {
			heap.resize(256);
			for (uint32_t i = 0; i < depth; i++) {
				heap[i] = fixed[i];
			}
		} else {
			heap.resize(capacity * 2);
		}
		entries = heap.ptr();
		capacity = heap.size();
	}

	_FORCE_INLINE_ void push(uint32_t p_node_id, bool p_fully_inside) {
		// Keeps two entries spare, so a push never writes past the buffer.
		if (unlikely(capacity - depth < 2)) {
			_grow();
		}
		entries[depth].node_id = p_node_id;
		entries[depth].fully_inside = p_fully_inside ? 1 : 0;
		depth++;
	}
	_FORCE_INLINE_ bool pop(Entry &r_entry) {
		if (depth == 0) {
			return false;
		}
		r_entry = entries[--depth];
		return true;
	}
	bool is_on_heap() const { return entries != fixed; }
};

// A cheap companion of clip_segment_to_slabs for bounds stored as the tree stores them
// (every axis' minimum, then every axis' negated maximum) and converted to a position and
// a size as TreeBounds::to() converts them. It answers APART only where the exact test
// answers false, MEETS only where it answers true:
// - Its first step is the exact test's own: the box's far ends are computed as position
//   + size with the same operations, and the segment's bounds must meet the box.
// - Where the segment crosses each side it takes fl(fl(x - from) * fl(1 / length))
//   rather than fl(fl(x - from) / length): the same numerator, the same sign, and a ratio
//   within (1 ± 2^-24)^3 of the quotient while nothing under- or overflows (the length
//   lies in [2^-100, 2^100] on a moving axis, so its inverse is normal). A quotient
//   outside [0, 1] sits on the side where the exact test takes the constant 0 or 1
//   instead, so both come down to the largest entry against the smallest exit, clamped
//   to [0, 1]; the exact test accepts when the entry does not exceed the exit, the cheap
//   one when it does not exceed the exit by a relative 2^-16 plus 2^-100, which covers
//   the rounding apart and every underflow. An overflow leaves both beyond 1.
//   It accepts for sure when the exit is at least 2^-90 and the entry at most the exit
//   less a relative 2^-16: then the exact entry lies below the exact exit by more than
//   2^-108, beyond every rounding and underflow apart.
// - A box with a bound that is not a number is apart for both.
// A segment with an end that is not finite, or a length outside that range on an axis it
// moves along, passes everything on to the exact test.
template <int AXES>
struct BVHSegmentPrefilter {
	static constexpr real_t RELATIVE_SLACK = real_t(1) + real_t(0x1p-16);
	static constexpr real_t ABSOLUTE_SLACK = real_t(0x1p-100);
	// Accepted for sure: an exit of at least 2^-90 and an entry short of it by 2^-16.
	static constexpr real_t SURE_EXIT = real_t(0x1p-90);
	static constexpr real_t SURE_FACTOR = real_t(1) - real_t(0x1p-16);
	// Marks a slot of sweep's output that the exact test would accept.
	static constexpr uint32_t SURE_SLOT = 0x80000000u;

	real_t from[AXES];
	real_t low[AXES]; // the segment's own bounds
	real_t high[AXES];
	// Not a number on an axis the segment does not move along: no crossing there.
	real_t inverse[AXES];
	bool forward[AXES];
	bool usable = true;

	BVHSegmentPrefilter(const real_t *p_from, const real_t *p_to) {
		for (int k = 0; k < AXES; k++) {
			from[k] = p_from[k];
			forward[k] = p_from[k] < p_to[k];
			low[k] = forward[k] ? p_from[k] : p_to[k];
			high[k] = forward[k] ? p_to[k] : p_from[k];
			const real_t length = p_to[k] - p_from[k];
			inverse[k] = std::numeric_limits<real_t>::quiet_NaN();
			if (!std::isfinite(p_from[k]) || !std::isfinite(p_to[k])) {
				usable = false;
			} else if (length != 0) {
				const real_t magnitude = std::fabs(length);
				if (magnitude < real_t(0x1p-100) || magnitude > real_t(0x1p100)) {
					usable = false;
				}
				inverse[k] = real_t(1) / length;
			}
		}
	}

	enum Verdict {
		APART, // the exact test rejects
		MAYBE, // only the exact test can tell
		MEETS, // the exact test accepts
	};

	_FORCE_INLINE_ Verdict classify(const real_t *p_v) const {
		if (!usable) {
			return MAYBE;
		}
		real_t enter = 0;
		real_t leave = 1;
		for (int k = 0; k < AXES; k++) {
			const real_t position = p_v[k];
			const real_t end = position + (-p_v[k + AXES] - position);
			// Negated so that a NaN bound is apart, as the exact test has it.
			if (!(low[k] <= end) || !(high[k] >= position)) {
				return APART;
			}
			const real_t near_side = forward[k] ? position : end;
			const real_t far_side = forward[k] ? end : position;
			const real_t t_near = (near_side - from[k]) * inverse[k];
			const real_t t_far = (far_side - from[k]) * inverse[k];
			if (t_near > enter) {
				enter = t_near;
			}
			if (t_far < leave) {
				leave = t_far;
			}
		}
		if (!(enter <= leave * RELATIVE_SLACK + ABSOLUTE_SLACK)) {
			return APART;
		}
		return leave >= SURE_EXIT && enter <= leave * SURE_FACTOR ? MEETS : MAYBE;
	}

	_FORCE_INLINE_ bool may_meet(const real_t *p_v) const { return classify(p_v) != APART; }

#if defined(__SSE2__)
	// classify on four boxes at once from their components, the same operations lane by
	// lane (maxps and minps keep their second operand when the first is not a number, as
	// the comparisons in classify do): the lanes that may meet as four bits, and in
	// r_sure those that meet for sure. Rectangles of floats only.
	struct Lanes {
		__m128 low_x, low_y, high_x, high_y, from_x, from_y, inverse_x, inverse_y;
		explicit Lanes(const BVHSegmentPrefilter &p_f) :
				low_x(_mm_set1_ps(p_f.low[0])),
				low_y(_mm_set1_ps(p_f.low[1])),
				high_x(_mm_set1_ps(p_f.high[0])),
				high_y(_mm_set1_ps(p_f.high[1])),
				from_x(_mm_set1_ps(p_f.from[0])),
				from_y(_mm_set1_ps(p_f.from[1])),
				inverse_x(_mm_set1_ps(p_f.inverse[0])),
				inverse_y(_mm_set1_ps(p_f.inverse[1])) {}
		_FORCE_INLINE_ uint32_t meet(const __m128 &p_min_x, const __m128 &p_min_y, const __m128 &p_end_x,
				const __m128 &p_end_y, bool p_forward_x, bool p_forward_y, __m128 &r_sure) const {
			// Not <= and not >=, true for a NaN bound, which the exact test turns away.
			__m128 apart = _mm_or_ps(_mm_cmpnle_ps(low_x, p_end_x), _mm_cmpnge_ps(high_x, p_min_x));
			apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmpnle_ps(low_y, p_end_y), _mm_cmpnge_ps(high_y, p_min_y)));
			const __m128 near_x = p_forward_x ? p_min_x : p_end_x;
			const __m128 far_x = p_forward_x ? p_end_x : p_min_x;
			const __m128 near_y = p_forward_y ? p_min_y : p_end_y;
			const __m128 far_y = p_forward_y ? p_end_y : p_min_y;
			__m128 enter = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(near_x, from_x), inverse_x), _mm_setzero_ps());
			__m128 leave = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(far_x, from_x), inverse_x), _mm_set1_ps(1));
			enter = _mm_max_ps(_mm_mul_ps(_mm_sub_ps(near_y, from_y), inverse_y), enter);
			leave = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(far_y, from_y), inverse_y), leave);
			const __m128 crosses = _mm_cmple_ps(enter,
					_mm_add_ps(_mm_mul_ps(leave, _mm_set1_ps(RELATIVE_SLACK)), _mm_set1_ps(ABSOLUTE_SLACK)));
			r_sure = _mm_and_ps(_mm_cmpge_ps(leave, _mm_set1_ps(SURE_EXIT)),
					_mm_cmple_ps(enter, _mm_mul_ps(leave, _mm_set1_ps(SURE_FACTOR))));
			return uint32_t(_mm_movemask_ps(_mm_andnot_ps(apart, crosses)));
		}
	};
#endif

	// may_meet on two boxes: bit 0 for the first, bit 1 for the second. For rectangles of
	// floats the two go through the lanes of the four-at-a-time sweep together, without
	// branches on either's answer.
	_FORCE_INLINE_ uint32_t may_meet_pair(const real_t *p_a, const real_t *p_b) const {
#if defined(__SSE2__)
		if constexpr (AXES == 2 && sizeof(real_t) == 4) {
			if (!usable) {
				return 3;
			}
			const __m128 sign_bits = _mm_set1_ps(-0.0f);
			const __m128 a = _mm_loadu_ps(p_a);
			const __m128 b = _mm_loadu_ps(p_b);
			const __m128 mins = _mm_unpacklo_ps(a, b); // min x of a and b, then min y
			const __m128 neg_maxes = _mm_unpackhi_ps(a, b);
			const __m128 min_y = _mm_movehl_ps(mins, mins);
			const __m128 end_x = _mm_add_ps(mins, _mm_sub_ps(_mm_xor_ps(neg_maxes, sign_bits), mins));
			const __m128 end_y = _mm_add_ps(min_y, _mm_sub_ps(_mm_xor_ps(_mm_movehl_ps(neg_maxes, neg_maxes), sign_bits), min_y));
			const Lanes lanes(*this);
			__m128 sure;
			return lanes.meet(mins, min_y, end_x, end_y, forward[0], forward[1], sure) & 3;
		}
#endif
		return (may_meet(p_a) ? 1u : 0u) | (may_meet(p_b) ? 2u : 0u);
	}

#if defined(__SSE2__)
	// Appends p_base + s for each bit s of p_passing, lowest first, SURE_SLOT set where
	// p_sure has the bit too.
	static _FORCE_INLINE_ uint32_t _emit_slots(uint32_t p_base, uint64_t p_passing, uint64_t p_sure, uint32_t *r_slots,
			uint32_t p_count) {
		while (p_passing != 0) {
			const uint32_t s = uint32_t(__builtin_ctzll(p_passing));
			r_slots[p_count++] = (p_base + s) | (uint32_t(p_sure >> s) << 31);
			p_passing &= p_passing - 1;
		}
		return p_count;
	}

	// classify on four boxes at once (Lanes), for the whole groups of four; returns the
	// first slot left. With
	// p_rows (BVHLeafRows: four rows of p_row_stride values) the components and rebuilt
	// ends are loaded from there, the same values classify computes. Every group takes the
	// whole test: skipping groups beside the segment's own bounds cost more in mispredicted
	// branches than it saved.
	template <bool FORWARD_X, bool FORWARD_Y, bool ROWS>
	uint32_t _sweep_fours(const real_t *p_first, uint32_t p_count, uint32_t *r_slots, uint32_t &r_count,
			const real_t *p_rows, uint32_t p_row_stride) const {
		static_assert(AXES == 2 && sizeof(real_t) == 4, "four rectangles of floats at a time");
		const __m128 sign_bits = _mm_set1_ps(-0.0f);
		const Lanes lanes(*this);
		uint32_t count = r_count;
		uint32_t i = 0;
		uint64_t passing = 0; // bit s: slot (a multiple of 64) + s may meet
		uint64_t sure_passing = 0; // and meets for sure
		// The rows have room for whole groups: the last group's lanes past the count are
		// tested too and their answers dropped.
		for (; ROWS ? i < p_count : i + 4 <= p_count; i += 4) {
			__m128 min_x, min_y, end_x, end_y;
			if (ROWS) {
				min_x = _mm_loadu_ps(p_rows + i);
				min_y = _mm_loadu_ps(p_rows + p_row_stride + i);
				end_x = _mm_loadu_ps(p_rows + 2 * p_row_stride + i);
				end_y = _mm_loadu_ps(p_rows + 3 * p_row_stride + i);
			} else {
				// One box a row, then one component a row.
				min_x = _mm_loadu_ps(p_first + i * 4);
				min_y = _mm_loadu_ps(p_first + i * 4 + 4);
				__m128 neg_max_x = _mm_loadu_ps(p_first + i * 4 + 8);
				__m128 neg_max_y = _mm_loadu_ps(p_first + i * 4 + 12);
				_MM_TRANSPOSE4_PS(min_x, min_y, neg_max_x, neg_max_y);
				end_x = _mm_add_ps(min_x, _mm_sub_ps(_mm_xor_ps(neg_max_x, sign_bits), min_x));
				end_y = _mm_add_ps(min_y, _mm_sub_ps(_mm_xor_ps(neg_max_y, sign_bits), min_y));
			}
			__m128 sure;
			uint32_t bits = lanes.meet(min_x, min_y, end_x, end_y, FORWARD_X, FORWARD_Y, sure);
			if (ROWS && p_count - i < 4) {
				bits &= (1u << (p_count - i)) - 1;
			}
			const uint32_t sure_bits = uint32_t(_mm_movemask_ps(sure));
			// Few boxes pass: the answers of up to sixteen groups gather in two words, and
			// only the passing slots are written out, in slot order, when a word fills.
			const uint32_t shift = i & 63;
			passing |= uint64_t(bits) << shift;
			sure_passing |= uint64_t(sure_bits & bits) << shift;
			if (shift == 60) {
				count = _emit_slots(i - 60, passing, sure_passing, r_slots, count);
				passing = 0;
				sure_passing = 0;
			}
		}
		count = _emit_slots(i & ~uint32_t(63), passing, sure_passing, r_slots, count);
		r_count = count;
		return i;
	}
#endif

#if defined(__SSE2__)
	template <bool ROWS>
	uint32_t _sweep_directions(const real_t *p_first, uint32_t p_count, uint32_t *r_slots, uint32_t &r_count,
			const real_t *p_rows, uint32_t p_row_stride) const {
		if (forward[0]) {
			return forward[1] ? _sweep_fours<true, true, ROWS>(p_first, p_count, r_slots, r_count, p_rows, p_row_stride)
							  : _sweep_fours<true, false, ROWS>(p_first, p_count, r_slots, r_count, p_rows, p_row_stride);
		}
		return forward[1] ? _sweep_fours<false, true, ROWS>(p_first, p_count, r_slots, r_count, p_rows, p_row_stride)
						  : _sweep_fours<false, false, ROWS>(p_first, p_count, r_slots, r_count, p_rows, p_row_stride);
	}
#endif

	// The slots of the p_count bounds from p_first (AXES * 2 values each) that may meet
	// the segment, in slot order, with SURE_SLOT set on those that do. p_rows, when given,
	// holds the same bounds as BVHLeafRows keeps them, rows of p_row_stride values, each
	// readable up to the next multiple of four slots.
	uint32_t sweep(const real_t *p_first, uint32_t p_count, uint32_t *r_slots, const real_t *p_rows = nullptr,
			uint32_t p_row_stride = 0) const {
		uint32_t count = 0;
		uint32_t i = 0;
		if (!usable) {
			for (; i < p_count; i++) {
				r_slots[i] = i;
			}
			return p_count;
		}
#if defined(__SSE2__)
		if constexpr (AXES == 2 && sizeof(real_t) == 4) {
			// One loop for each pair of directions: the sides a segment enters by are then
			// known without choosing.
			i = p_rows ? _sweep_directions<true>(p_first, p_count, r_slots, count, p_rows, p_row_stride)
					   : _sweep_directions<false>(p_first, p_count, r_slots, count, p_rows, p_row_stride);
		}
#endif
		for (; i < p_count; i++) {
			const Verdict verdict = classify(p_first + i * AXES * 2);
			r_slots[count] = verdict == MEETS ? (i | SURE_SLOT) : i;
			count += verdict != APART ? 1 : 0;
		}
		return count;
	}
};

// A leaf's bounds once more, one component a row, for the four-at-a-time segment sweep
// of rectangle trees: every axis' minimum, then every axis' far end rebuilt from corner
// and size with the operations of the segment tests (position + (-negated max -
// position)), so the sweep loads four boxes' components without regrouping them. The
// rows follow every write of the leaf's bounds; other trees keep none.
template <int AXES, uint32_t CAPACITY, bool KEEP>
struct BVHLeafRows {
	static constexpr bool KEPT = false;
	_FORCE_INLINE_ void clear_rows() {}
	_FORCE_INLINE_ void set_row_entry(uint32_t, const real_t *) {}
	_FORCE_INLINE_ const real_t *row_data() const { return nullptr; }
};

template <int AXES, uint32_t CAPACITY>
struct BVHLeafRows<AXES, CAPACITY, true> {
	static constexpr bool KEPT = true;
	static_assert(CAPACITY % 4 == 0, "the sweep reads whole groups of four");
	real_t rows[AXES * 2][CAPACITY];
	// The sweep also reads the unused slots of a leaf's last group: zeros, never garbage.
	void clear_rows() {
		for (int k = 0; k < AXES * 2; k++) {
			for (uint32_t i = 0; i < CAPACITY; i++) {
				rows[k][i] = 0;
			}
		}
	}
	_FORCE_INLINE_ void set_row_entry(uint32_t p_slot, const real_t *p_v) {
		for (int k = 0; k < AXES; k++) {
			rows[k][p_slot] = p_v[k];
			rows[k + AXES][p_slot] = p_v[k] + (-p_v[k + AXES] - p_v[k]);
		}
	}
	_FORCE_INLINE_ const real_t *row_data() const { return &rows[0][0]; }
};

template <class T, class C>
class BVH {
	template <class>
	friend struct BVHInspector;

public:
	typedef C Config;
	typedef typename C::Bounds Bounds;
	typedef typename C::Point Point;
	static constexpr int AXES = C::AXES;
	static constexpr uint32_t LEAF_CAPACITY = C::LEAF_CAPACITY;
	// A split that leaves a smaller group than this tries the other axes.
	static constexpr uint32_t MIN_SPLIT_GROUP = LEAF_CAPACITY / 4;
	static constexpr uint32_t INVALID = 0xFFFFFFFF;
	// The node id of an item kept out of the trees on request.
	static constexpr uint32_t INACTIVE = 0xFFFFFFFE;

	struct TreeBounds {
		// min of every axis, then the negated max of every axis.
		real_t v[AXES * 2];

		_FORCE_INLINE_ void set_empty() {
			for (int k = 0; k < AXES * 2; k++) {
				v[k] = FLT_MAX;
			}
		}
		_FORCE_INLINE_ void merge(const TreeBounds &p_o) {
			for (int k = 0; k < AXES * 2; k++) {
				if (p_o.v[k] < v[k]) {
					v[k] = p_o.v[k];
				}
			}
		}
		// No component smaller than the same component of p_o.
		_FORCE_INLINE_ bool is_inside(const TreeBounds &p_o) const {
			for (int k = 0; k < AXES * 2; k++) {
				if (v[k] < p_o.v[k]) {
					return false;
				}
			}
			return true;
		}
		_FORCE_INLINE_ void grow(real_t p_margin) {
			for (int k = 0; k < AXES * 2; k++) {
				v[k] -= p_margin;
			}
		}
		_FORCE_INLINE_ bool operator==(const TreeBounds &p_o) const {
			for (int k = 0; k < AXES * 2; k++) {
				if (v[k] != p_o.v[k]) {
					return false;
				}
			}
			return true;
		}
		// The bounds that overlap these are those with no component above the same
		// component of the result: the other side of each test, negated once.
		_FORCE_INLINE_ TreeBounds overlap_limits() const {
			TreeBounds limits;
			for (int k = 0; k < AXES; k++) {
				limits.v[k] = -v[k + AXES];
				limits.v[k + AXES] = -v[k];
			}
			return limits;
		}
		// Touching counts; p_limits from overlap_limits() of the other bounds. The SSE form
		// makes the same ordered comparisons (a NaN component compares false either way).
		_FORCE_INLINE_ bool overlaps_limits(const TreeBounds &p_limits) const {
#if defined(__SSE2__)
			if constexpr (AXES == 3 && sizeof(real_t) == 4) {
				__m128 low = _mm_cmpgt_ps(_mm_loadu_ps(v), _mm_loadu_ps(p_limits.v));
				// The last two components, through the integer load that may alias anything.
				__m128 high = _mm_cmpgt_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v + 4))),
						_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_limits.v + 4))));
				return (_mm_movemask_ps(low) | (_mm_movemask_ps(high) & 3)) == 0;
			} else if constexpr (AXES == 2 && sizeof(real_t) == 4) {
				return _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(v), _mm_loadu_ps(p_limits.v))) == 0;
			}
#endif
			bool apart = false;
			for (int k = 0; k < AXES * 2; k++) {
				apart |= v[k] > p_limits.v[k];
			}
			return !apart;
		}
		_FORCE_INLINE_ real_t min(int p_axis) const { return v[p_axis]; }
		_FORCE_INLINE_ real_t max(int p_axis) const { return -v[p_axis + AXES]; }

		_FORCE_INLINE_ void from(const Bounds &p_b) {
			for (int k = 0; k < AXES; k++) {
				v[k] = p_b.position[k];
				v[k + AXES] = -(p_b.position[k] + p_b.size[k]);
			}
		}
		_FORCE_INLINE_ Bounds to() const {
			Bounds b;
			for (int k = 0; k < AXES; k++) {
				b.position[k] = v[k];
				b.size[k] = -v[k + AXES] - v[k];
			}
			return b;
		}
	};

	struct ItemLocation {
		uint32_t node_id; // INVALID in no leaf, INACTIVE kept out of the trees
		uint32_t slot;
	};

	struct ItemInfo {
		uint32_t last_check_tick;
		uint32_t pairable;
		uint32_t pair_mask;
		uint32_t pair_type;
		int32_t subindex;
		uint32_t active_slot;
		T *owner;
	};

	struct TreeNode {
		TreeBounds bounds;
		// 0 to 2 children for an internal node; a leaf holds its negated leaf id.
		int32_t num_children;
		uint32_t parent_id;
		// Full 32-bit ids: a tree of more than 65,536 nodes stays addressable.
		uint32_t children[2];
		int32_t height;

		_FORCE_INLINE_ bool is_leaf() const { return num_children < 0; }
		_FORCE_INLINE_ uint32_t get_leaf_id() const { return uint32_t(-num_children); }
	};

#if defined(__SSE2__)
	static constexpr bool KEEP_LEAF_ROWS = AXES == 2 && sizeof(real_t) == 4;
#else
	static constexpr bool KEEP_LEAF_ROWS = false;
#endif

	struct LeafRecord : BVHLeafRows<AXES, LEAF_CAPACITY, KEEP_LEAF_ROWS> {
		uint16_t item_count;
		uint16_t dirty;
		uint32_t item_ids[LEAF_CAPACITY];
		TreeBounds item_bounds[LEAF_CAPACITY];
	};

	struct CullQuery {
		TreeBounds bounds;
		Point from;
		Point to;
		const Plane *planes = nullptr;
		int plane_count = 0;
		const Vector3 *points = nullptr;
		int point_count = 0;
		uint32_t mask = 0;
		uint32_t type = 0;
		int32_t result_limit = 0;
	};

protected:
	RecycledList<TreeNode, true> nodes;
	RecycledList<LeafRecord, true> leaves;
	RecycledList<ItemLocation, true> item_locations;
	RecycledList<ItemInfo, true> item_infos;

	uint32_t root_ids[2] = { INVALID, INVALID };
	uint32_t current_tree = 0;
	real_t node_margin = 0.5;
	LocalArray<uint32_t> active_items;
	uint32_t optimize_cursor = 0;
	LocalArray<uint32_t, uint32_t, true> cull_hits;

	// ---- records ----

	uint32_t _request_node(uint32_t p_parent, bool p_leaf) {
		uint32_t id;
		TreeNode *node = nodes.take(id);
		node->bounds.set_empty();
		node->height = 0;
		node->parent_id = p_parent;
		node->num_children = 0;
		node->children[0] = INVALID;
		node->children[1] = INVALID;
		if (p_leaf) {
			uint32_t leaf_id;
			LeafRecord *leaf = leaves.take(leaf_id);
			leaf->clear_rows();
			leaf->item_count = 0;
			leaf->dirty = 1;
			nodes[id].num_children = -int32_t(leaf_id);
		}
		return id;
	}

	void _free_node(uint32_t p_node_id) {
		TreeNode &node = nodes[p_node_id];
		if (node.is_leaf()) {
			leaves.free(node.get_leaf_id());
		}
		nodes.free(p_node_id);
	}

	_FORCE_INLINE_ LeafRecord &_node_leaf(const TreeNode &p_node) { return leaves[p_node.get_leaf_id()]; }

	// Every write of an item's stored bounds goes through here, so the rows stay in step.
	_FORCE_INLINE_ static void _leaf_store_bounds(LeafRecord &p_leaf, uint32_t p_slot, const TreeBounds &p_bounds) {
		const TreeBounds bounds = p_bounds; // p_bounds may be another slot of this leaf
		p_leaf.item_bounds[p_slot] = bounds;
		p_leaf.set_row_entry(p_slot, bounds.v);
	}

	void _ensure_root(uint32_t p_tree) {
		if (root_ids[p_tree] == INVALID) {
			root_ids[p_tree] = _request_node(INVALID, true);
		}
	}

	// ---- descent, split, balance, refit (bvh_logic.h) ----

	uint32_t _logic_choose_item_add_node(uint32_t p_node_id, const TreeBounds &p_bounds);
	bool leaf_add_item(uint32_t p_node_id, uint32_t p_item_id, const TreeBounds &p_bounds);
	uint32_t split_leaf(uint32_t p_node_id, const TreeBounds &p_bounds);
	template <class F>
	int _best_split_axis(const int *p_order, const real_t *p_centre, uint32_t p_n, const F &p_candidate, uint32_t &r_score);
	template <class F>
	void _split_by_exchange(const int *p_order, const real_t *p_centre, uint32_t p_n, const F &p_candidate, uint32_t *r_a,
			uint32_t &r_count_a, uint32_t *r_b, uint32_t &r_count_b);
	uint32_t _logic_balance(uint32_t p_node_id);
	void refit_node(uint32_t p_node_id);
	void _refit_upward(uint32_t p_node_id, bool p_balance);

	// ---- queries (bvh_cull.h) ----

	_FORCE_INLINE_ bool _mask_passes(uint32_t p_item_id, const CullQuery &p_query) const {
		const ItemInfo &info = item_infos[p_item_id];
		return ((info.pair_type & p_query.mask) | (info.pair_mask & p_query.type)) != 0;
	}
	// The slots of the leaf whose boxes meet the bounds of p_limits (overlap_limits), in
	// slot order: a loop without calls or branches, which keeps the limits in registers.
	_FORCE_INLINE_ uint32_t _leaf_slots_meeting(const LeafRecord &p_leaf, const TreeBounds &p_limits, uint32_t *r_slots) const {
		uint32_t count = 0;
		uint32_t i = 0;
#if defined(__SSE2__)
		if constexpr (AXES == 2 && sizeof(real_t) == 4) {
			// Rectangles four at a time, with the same comparisons as overlaps_limits: the
			// answers of four boxes packed into one mask of four bits a box, and a box meets
			// when all its four are clear. Most boxes of a leaf miss, so a group where none
			// meets costs no store.
			const __m128 limits = _mm_loadu_ps(p_limits.v);
			for (; i + 4 <= p_leaf.item_count; i += 4) {
				const TreeBounds *b = p_leaf.item_bounds + i;
				const __m128i a0 = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(b[0].v), limits));
				const __m128i a1 = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(b[1].v), limits));
				const __m128i a2 = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(b[2].v), limits));
				const __m128i a3 = _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(b[3].v), limits));
				const uint32_t apart = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3))));
				uint32_t any = apart | (apart >> 1);
				any |= any >> 2;
				uint32_t meets = ~any & 0x1111u;
				while (meets) {
					const uint32_t bit = uint32_t(__builtin_ctz(meets));
					r_slots[count++] = i + bit / 4;
					meets &= meets - 1;
				}
			}
		}
#endif
		for (; i < p_leaf.item_count; i++) {
			r_slots[count] = i;
			count += p_leaf.item_bounds[i].overlaps_limits(p_limits) ? 1 : 0;
		}
		return count;
	}
	bool _cull_aabb_walk(uint32_t p_root, const CullQuery &p_query);
	bool _cull_point_walk(uint32_t p_root, const CullQuery &p_query);
	bool _cull_segment_walk(uint32_t p_root, const CullQuery &p_query);
	bool _cull_convex_walk(uint32_t p_root, const CullQuery &p_query);

	// ---- tree side of the item operations ----

	// Inserts an item that is in no tree into tree p_tree; p_balance_from_leaf is the
	// activation and re-insertion form, whose balancing pass always runs from the leaf.
	void _insert_into_tree(uint32_t p_item_id, uint32_t p_tree, const TreeBounds &p_bounds, bool p_balance_from_leaf) {
		current_tree = p_tree;
		_ensure_root(p_tree);
		uint32_t leaf_node = _logic_choose_item_add_node(root_ids[p_tree], p_bounds);
		bool grew = leaf_add_item(leaf_node, p_item_id, p_bounds);
		if (p_balance_from_leaf) {
			_refit_upward(leaf_node, true);
		} else if (grew) {
			_refit_upward(nodes[leaf_node].parent_id, true);
		}
	}

	// The item's own bounds, as stored in its leaf.
	_FORCE_INLINE_ const TreeBounds &_item_stored_bounds(uint32_t p_item_id) {
		const ItemLocation &loc = item_locations[p_item_id];
		return _node_leaf(nodes[loc.node_id]).item_bounds[loc.slot];
	}

	// Returns the lowest node still in the tree at or above the parent's place (INVALID
	// when the detached child's sibling became the root).
	uint32_t detach_child(uint32_t p_parent_id, uint32_t p_child_id) {
		TreeNode &parent = nodes[p_parent_id];
		int slot = parent.children[0] == p_child_id ? 0 : 1;
		parent.children[slot] = parent.children[parent.num_children - 1];
		parent.num_children--;
		if (parent.num_children == 1) {
			uint32_t remaining = parent.children[0];
			uint32_t grand_id = parent.parent_id;
			if (grand_id != INVALID) {
				TreeNode &grand = nodes[grand_id];
				if (grand.children[0] == p_parent_id) {
					grand.children[0] = remaining;
				} else {
					grand.children[1] = remaining;
				}
			} else {
				root_ids[current_tree] = remaining;
			}
			nodes[remaining].parent_id = grand_id;
			nodes.free(p_parent_id);
			return grand_id;
		}
		if (parent.num_children == 0) {
			uint32_t grand_id = parent.parent_id;
			if (grand_id != INVALID) {
				uint32_t lowest = detach_child(grand_id, p_parent_id);
				nodes.free(p_parent_id);
				return lowest;
			}
			// A root left without children stays.
		}
		return p_parent_id;
	}

	void node_remove_item(uint32_t p_item_id, TreeBounds *r_old_bounds = nullptr) {
		ItemLocation &loc = item_locations[p_item_id];
		if (loc.node_id == INVALID || loc.node_id == INACTIVE) {
			return;
		}
		uint32_t node_id = loc.node_id;
		const TreeNode &tnode = nodes[node_id];
		if (unlikely(!tnode.is_leaf())) {
			BVH_REPORT("core/math/bvh_tree", 287, "FATAL: Condition \"!tnode.is_leaf()\" is true.", ERR_KIND_ERROR);
			GENERATE_TRAP();
		}
		LeafRecord &leaf = _node_leaf(tnode);
		uint32_t slot = loc.slot;
		const TreeBounds &ib = leaf.item_bounds[slot];

		// A removed item that defined (or nearly defined) a face leaves the node too large:
		// the next update shrinks it.
		bool touches_edge = false;
		if (C::SHRINK_BY_ONE_MARGIN) {
			TreeBounds shrunk = tnode.bounds;
			shrunk.grow(-node_margin - real_t(0.001));
			touches_edge = !ib.is_inside(shrunk);
		} else {
			for (int k = 0; k < AXES * 2; k++) {
				if (ib.v[k] < tnode.bounds.v[k] + node_margin + real_t(0.001)) {
					touches_edge = true;
					break;
				}
			}
		}
		if (r_old_bounds) {
			*r_old_bounds = ib;
		}

		uint32_t last = leaf.item_count - 1u;
		if (slot != last) {
			leaf.item_ids[slot] = leaf.item_ids[last];
			_leaf_store_bounds(leaf, slot, leaf.item_bounds[last]);
		}
		leaf.item_count--;

		if (leaf.item_count > 0) {
			if (slot != last) {
				item_locations[leaf.item_ids[slot]].slot = slot;
			}
			if (touches_edge) {
				leaf.dirty = 1;
			}
		} else if (tnode.parent_id != INVALID) {
			uint32_t lowest = detach_child(tnode.parent_id, node_id);
			_refit_upward(lowest, false);
			_free_node(node_id);
		}
		loc.node_id = INVALID;
		loc.slot = INVALID;
	}

	// True when the stored bounds changed.
	bool _node_move_item(uint32_t p_item_id, const TreeBounds &p_bounds) {
		const ItemLocation loc = item_locations[p_item_id];
		if (loc.node_id == INACTIVE || loc.node_id == INVALID) {
			return false;
		}
		TreeNode &node = nodes[loc.node_id];
		if (p_bounds.is_inside(node.bounds)) {
			LeafRecord &leaf = _node_leaf(node);
			if (leaf.item_bounds[loc.slot] == p_bounds) {
				return false;
			}
			_leaf_store_bounds(leaf, loc.slot, p_bounds);
			return true;
		}
		uint32_t tree = item_infos[p_item_id].pairable ? 1 : 0;
		current_tree = tree;
		node_remove_item(p_item_id);
		uint32_t leaf_node = _logic_choose_item_add_node(root_ids[tree], p_bounds);
		if (leaf_add_item(leaf_node, p_item_id, p_bounds)) {
			_refit_upward(nodes[leaf_node].parent_id, false);
		}
		return true;
	}

	void _node_activate_item(uint32_t p_item_id, const TreeBounds &p_bounds) {
		if (item_locations[p_item_id].node_id != INACTIVE) {
			return;
		}
		_insert_into_tree(p_item_id, item_infos[p_item_id].pairable ? 1 : 0, p_bounds, true);
	}

	void _node_deactivate_item(uint32_t p_item_id) {
		ItemLocation &loc = item_locations[p_item_id];
		if (loc.node_id == INACTIVE) {
			return;
		}
		current_tree = item_infos[p_item_id].pairable ? 1 : 0;
		node_remove_item(p_item_id);
		ItemLocation &after = item_locations[p_item_id];
		after.node_id = INACTIVE;
		after.slot = INVALID;
	}

	void _node_change_tree(uint32_t p_item_id, uint32_t p_pairable) {
		ItemInfo &info = item_infos[p_item_id];
		if (item_locations[p_item_id].node_id == INACTIVE) {
			info.pairable = p_pairable;
			return;
		}
		TreeBounds bounds;
		current_tree = info.pairable ? 1 : 0;
		node_remove_item(p_item_id, &bounds);
		item_infos[p_item_id].pairable = p_pairable;
		_insert_into_tree(p_item_id, p_pairable ? 1 : 0, bounds, false);
	}

	void refit_dirty_leaves(uint32_t p_root) {
		BVHWalkStack stack;
		stack.push(p_root, false);
		typename BVHWalkStack::Entry e;
		while (stack.pop(e)) {
			TreeNode &node = nodes[e.node_id];
			if (!node.is_leaf()) {
				for (int i = 0; i < node.num_children; i++) {
					stack.push(node.children[i], false);
				}
				continue;
			}
			LeafRecord &leaf = _node_leaf(node);
			if (leaf.dirty) {
				leaf.dirty = 0;
				_refit_upward(e.node_id, false);
			}
		}
	}

	void optimize_step() {
		if (active_items.size() == 0) {
			optimize_cursor = 0;
			return;
		}
		uint32_t item_id;
		if (optimize_cursor >= active_items.size()) {
			item_id = active_items[0];
			optimize_cursor = 1;
		} else {
			item_id = active_items[optimize_cursor++];
		}
		const ItemLocation &loc = item_locations[item_id];
		if (loc.node_id == INACTIVE || loc.slot == INVALID) {
			return;
		}
		uint32_t tree = item_infos[item_id].pairable ? 1 : 0;
		current_tree = tree;
		TreeBounds bounds;
		node_remove_item(item_id, &bounds);
		uint32_t leaf_node = _logic_choose_item_add_node(root_ids[tree], bounds);
		leaf_add_item(leaf_node, item_id, bounds);
		_refit_upward(leaf_node, true);
	}

	// ---- item records ----

	uint32_t _request_item(T *p_owner, int32_t p_subindex, bool p_pairable, uint32_t p_pair_type, uint32_t p_pair_mask) {
		uint32_t id;
		item_locations.take(id);
		uint32_t info_id;
		ItemInfo *info = item_infos.take(info_id);
		CRASH_COND(info_id != id);
		info->last_check_tick = 0;
		info->owner = p_owner;
		info->subindex = p_subindex;
		info->pairable = p_pairable ? 1 : 0;
		info->pair_type = p_pair_type;
		info->pair_mask = p_pair_mask;
		info->active_slot = active_items.size();
		active_items.push_back(id);
		ItemLocation &loc = item_locations[id];
		loc.node_id = INVALID;
		loc.slot = INVALID;
		return id;
	}

	void _release_item(uint32_t p_item_id) {
		uint32_t slot = item_infos[p_item_id].active_slot;
		uint32_t last = active_items.size() - 1;
		if (slot != last) {
			uint32_t moved = active_items[last];
			active_items[slot] = moved;
			item_infos[moved].active_slot = slot;
		}
		active_items.resize(last);
		if (item_locations[p_item_id].node_id != INACTIVE) {
			current_tree = item_infos[p_item_id].pairable ? 1 : 0;
			node_remove_item(p_item_id);
		}
		item_locations.free(p_item_id);
		item_infos.free(p_item_id);
	}

public:
	// Walks tree 0 then tree 1 into cull_hits, then copies the owners (and sub-indices)
	// of the first p_query.result_limit hits: a leaf may overshoot the limit.
	int _cull_front_end(int p_kind, const CullQuery &p_query, T **r_owners, int32_t *r_subindices) {
		cull_hits.clear();
		for (int t = 0; t < 2; t++) {
			if (root_ids[t] == INVALID) {
				continue;
			}
			switch (p_kind) {
				case 0:
					_cull_aabb_walk(root_ids[t], p_query);
					break;
				case 1:
					_cull_segment_walk(root_ids[t], p_query);
					break;
				case 3:
					_cull_point_walk(root_ids[t], p_query);
					break;
				default:
					// Box trees only: a rectangle tree never builds the walk over three axes.
					if constexpr (AXES == 3) {
						_cull_convex_walk(root_ids[t], p_query);
					}
					break;
			}
		}
		int count = int(cull_hits.size());
		if (count > p_query.result_limit) {
			count = p_query.result_limit < 0 ? 0 : p_query.result_limit;
		}
		for (int i = 0; i < count; i++) {
			const ItemInfo &info = item_infos[cull_hits[uint32_t(i)]];
			r_owners[i] = info.owner;
			if (r_subindices) {
				r_subindices[i] = info.subindex;
			}
		}
		return count;
	}

	int cull_aabb(const Bounds &p_bounds, T **r_owners, int p_max, int32_t *r_subindices, uint32_t p_mask, uint32_t p_type = 0) {
		CullQuery q;
		q.bounds.from(p_bounds);
		q.mask = p_mask;
		q.type = p_type;
		q.result_limit = p_max;
		return _cull_front_end(0, q, r_owners, r_subindices);
	}

	int cull_segment(const Point &p_from, const Point &p_to, T **r_owners, int p_max, int32_t *r_subindices, uint32_t p_mask,
			uint32_t p_type = 0) {
		CullQuery q;
		q.from = p_from;
		q.to = p_to;
		q.mask = p_mask;
		q.type = p_type;
		q.result_limit = p_max;
		return _cull_front_end(1, q, r_owners, r_subindices);
	}

	// Items whose bounds hold the point, faces included.
	int cull_point(const Point &p_point, T **r_owners, int p_max, int32_t *r_subindices, uint32_t p_mask, uint32_t p_type = 0) {
		CullQuery q;
		q.from = p_point;
		q.mask = p_mask;
		q.type = p_type;
		q.result_limit = p_max;
		return _cull_front_end(3, q, r_owners, r_subindices);
	}

	// Box trees only: the planes' normals point out of the volume; p_points are its
	// corners.
	int cull_convex(const Plane *p_planes, int p_plane_count, const Vector3 *p_points, int p_point_count, T **r_owners,
			int p_max, uint32_t p_mask, uint32_t p_type = 0) {
		static_assert(AXES == 3, "convex culling needs boxes");
		CullQuery q;
		q.planes = p_planes;
		q.plane_count = p_plane_count;
		q.points = p_points;
		q.point_count = p_point_count;
		q.mask = p_mask;
		q.type = p_type;
		q.result_limit = p_max;
		return _cull_front_end(2, q, r_owners, nullptr);
	}

	real_t get_node_margin() const { return node_margin; }

	BVH() {
		// Leaf id 0 is never used, so every leaf's negated id is negative.
		uint32_t reserved;
		leaves.take(reserved);
	}
	BVH(const BVH &) = delete;
	BVH &operator=(const BVH &) = delete;
};

#include "core/math/bvh_cull.h"
#include "core/math/bvh_logic.h"

#endif // ZARVO_BVH_TREE_H

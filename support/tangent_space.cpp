#include "tangent_space.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tangent_space_internal {

namespace {

thread_local uint32_t failing_buffers = 0;
thread_local int live_count = 0;

// Working memory of one call; every buffer goes through here so that a test can refuse
// any of them and count what is still held.
template <typename T>
T *take(size_t p_count, Buffer p_buffer) {
	if ((failing_buffers & p_buffer) != 0 || p_count == 0 || p_count > SIZE_MAX / sizeof(T)) {
		return nullptr;
	}
	T *memory = static_cast<T *>(std::malloc(p_count * sizeof(T)));
	if (memory) {
		live_count++;
	}
	return memory;
}

template <typename T>
void release(T *&p_memory) {
	if (p_memory) {
		std::free(p_memory);
		live_count--;
		p_memory = nullptr;
	}
}

// Memory taken for a later step, lent to earlier ones: pages a step has touched are not
// faulted in again by the next.
struct Region {
	unsigned char *base = nullptr;
	size_t size = 0;
	size_t used = 0;
};

// A buffer carved from p_region while it has room, else taken; refused alike. r_owned
// says whether it must be released.
template <typename T>
T *borrow(Region *p_region, size_t p_count, Buffer p_buffer, bool &r_owned) {
	static_assert(alignof(T) <= 4 && sizeof(T) % 4 == 0, "carved buffers keep a 4-byte alignment");
	r_owned = false;
	if ((failing_buffers & p_buffer) != 0 || p_count == 0) {
		return nullptr;
	}
	if (p_region && p_count <= (p_region->size - p_region->used) / sizeof(T)) {
		T *memory = reinterpret_cast<T *>(p_region->base + p_region->used);
		p_region->used += p_count * sizeof(T);
		return memory;
	}
	r_owned = true;
	return take<T>(p_count, p_buffer);
}

template <typename T>
void give_back(T *&p_memory, bool p_owned) {
	if (p_owned) {
		release(p_memory);
	}
	p_memory = nullptr;
}

// A float counts as non-zero above the smallest normal single-precision value.
inline bool not_zero(float p_value) {
	return std::fabs(p_value) > 1.17549435e-38f;
}

struct Vec3 {
	float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 sub(const Vec3 &a, const Vec3 &b) {
	return { a.x - b.x, a.y - b.y, a.z - b.z };
}
inline Vec3 add(const Vec3 &a, const Vec3 &b) {
	return { a.x + b.x, a.y + b.y, a.z + b.z };
}
inline Vec3 scale(float s, const Vec3 &v) {
	return { s * v.x, s * v.y, s * v.z };
}
inline float dot(const Vec3 &a, const Vec3 &b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length(const Vec3 &v) {
	return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
inline bool equal(const Vec3 &a, const Vec3 &b) {
	return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool not_zero(const Vec3 &v) {
	return not_zero(v.x) || not_zero(v.y) || not_zero(v.z);
}
inline Vec3 normalize(const Vec3 &v) {
	return scale(1.0f / length(v), v);
}
inline Vec3 normalize_if_not_zero(const Vec3 &v) {
	return not_zero(v) ? normalize(v) : v;
}
// v without its component along the unit normal n, normalised when non-zero.
inline Vec3 project(const Vec3 &n, const Vec3 &v) {
	return normalize_if_not_zero(sub(v, scale(dot(n, v), n)));
}
inline Vec3 vec(const float p[3]) {
	return { p[0], p[1], p[2] };
}
inline float component(const Vec3 &v, int p_axis) {
	return p_axis == 0 ? v.x : (p_axis == 1 ? v.y : v.z);
}

inline Vec3 position_of(const TangentSpaceContext *p_context, int32_t p_index) {
	float out[3] = { 0.0f, 0.0f, 0.0f };
	p_context->interface->get_position(p_context, out, p_index >> 2, p_index & 3);
	return vec(out);
}
inline Vec3 normal_of(const TangentSpaceContext *p_context, int32_t p_index) {
	float out[3] = { 0.0f, 0.0f, 0.0f };
	p_context->interface->get_normal(p_context, out, p_index >> 2, p_index & 3);
	return vec(out);
}
// Texture coordinates as 3-vectors whose third component is 1.
inline Vec3 tex_coord_of(const TangentSpaceContext *p_context, int32_t p_index) {
	float out[2] = { 0.0f, 0.0f };
	p_context->interface->get_tex_coord(p_context, out, p_index >> 2, p_index & 3);
	return { out[0], out[1], 1.0f };
}

struct Corner {
	Vec3 position, normal, tex_coord;
};

// One list position's corner as read, kept where memory allows so that the weld asks the
// callbacks in list order, once.
struct CornerRow {
	float position[3];
	float normal[3];
	float tex_coord[2];
};

inline Corner corner_of(const CornerRow &p_row) {
	return { vec(p_row.position), vec(p_row.normal), { p_row.tex_coord[0], p_row.tex_coord[1], 1.0f } };
}

inline Corner corner_of(const TangentSpaceContext *p_context, int32_t p_index) {
	return { position_of(p_context, p_index), normal_of(p_context, p_index), tex_coord_of(p_context, p_index) };
}
inline bool equal(const Corner &a, const Corner &b) {
	return equal(a.position, b.position) && equal(a.normal, b.normal) && equal(a.tex_coord, b.tex_coord);
}

// Split axis of a box: y when its extent exceeds both others, else z when it exceeds
// x's, else x.
inline int split_axis(const Vec3 &p_min, const Vec3 &p_max) {
	const float dx = p_max.x - p_min.x;
	const float dy = p_max.y - p_min.y;
	const float dz = p_max.z - p_min.z;
	if (dy > dx && dy > dz) {
		return 1;
	}
	return dz > dx ? 2 : 0;
}

inline void grow(Vec3 &r_min, Vec3 &r_max, const Vec3 &p) {
	if (r_min.x > p.x) r_min.x = p.x;
	if (r_max.x < p.x) r_max.x = p.x;
	if (r_min.y > p.y) r_min.y = p.y;
	if (r_max.y < p.y) r_max.y = p.y;
	if (r_min.z > p.z) r_min.z = p.z;
	if (r_max.z < p.z) r_max.z = p.z;
}

// Welds a run of list positions directly: each takes the index of the first earlier one
// in the run whose corner is exactly equal. The corners of the run are read once, into
// p_cache when the run fits its p_capacity, else the first of them: a corner that welded
// to an earlier one still compares as the corner it was read as, since it matched that one
// exactly.
void weld_run_directly(int32_t *p_list, const TangentSpaceContext *p_context, const int32_t *p_positions, int p_count, const WeldEntry *p_entries, Corner *p_cache = nullptr, int p_capacity = 0, CornerRow *p_rows = nullptr) {
	if (p_rows) {
		for (int e = 0; e < p_count; e++) {
			const int32_t i = p_entries ? p_entries[e].list_position : p_positions[e];
			const Corner c = corner_of(p_rows[i]);
			for (int e2 = 0; e2 < e; e2++) {
				const int32_t i2 = p_entries ? p_entries[e2].list_position : p_positions[e2];
				if (equal(c, corner_of(p_rows[i2]))) {
					// The row follows its entry to the corner it now names.
					p_list[i] = p_list[i2];
					p_rows[i] = p_rows[i2];
					break;
				}
			}
		}
		return;
	}
	constexpr int CACHED = 32;
	// Left uninitialised: every slot is written before it is read.
	union LocalCache {
		Corner corners[CACHED];
		LocalCache() {}
	} local;
	const bool whole = p_cache && p_count <= p_capacity;
	Corner *cache = whole ? p_cache : local.corners;
	const int cached = whole ? p_count : CACHED;
	for (int e = 0; e < p_count; e++) {
		const int32_t i = p_entries ? p_entries[e].list_position : p_positions[e];
		const Corner c = corner_of(p_context, p_list[i]);
		if (e < cached) {
			cache[e] = c;
		}
		for (int e2 = 0; e2 < e; e2++) {
			const int32_t i2 = p_entries ? p_entries[e2].list_position : p_positions[e2];
			if (equal(c, e2 < cached ? cache[e2] : corner_of(p_context, p_list[i2]))) {
				p_list[i] = p_list[i2];
				break;
			}
		}
	}
}

// The whole list welded without a grid: each position takes the index of the first
// position at or before it with an equal corner.
void weld_list_directly(int32_t *p_list, const TangentSpaceContext *p_context, int p_triangle_count) {
	const int total = p_triangle_count * 3;
	for (int p = 0; p < total; p++) {
		const Corner c = corner_of(p_context, p_list[p]);
		for (int q = 0; q <= p; q++) {
			const int32_t index = p_list[q];
			if (equal(c, corner_of(p_context, index))) {
				p_list[p] = index;
				break;
			}
		}
	}
}

// Edge e of a triangle of welded indices that joins p_a and p_b, with its direction.
inline int find_edge(const int32_t *p_corners, int32_t p_a, int32_t p_b, int32_t &r_from, int32_t &r_to) {
	if (p_corners[0] == p_a || p_corners[0] == p_b) {
		if (p_corners[1] == p_a || p_corners[1] == p_b) {
			r_from = p_corners[0];
			r_to = p_corners[1];
			return 0;
		}
		r_from = p_corners[2];
		r_to = p_corners[0];
		return 2;
	}
	r_from = p_corners[1];
	r_to = p_corners[2];
	return 1;
}

// The records in the order the three seeded sorts leave them: by smaller index, larger
// index and triangle, except the run of the largest smaller index, which the walks leave
// partly unsorted.
void sort_edge_records(SortEdge *p_edges, int p_count) {
	sort_edges(p_edges, 0, p_count - 1, 0, SORT_SEED);
	int start = 0;
	for (int i = 1; i < p_count; i++) {
		if (p_edges[start].channels[0] != p_edges[i].channels[0]) {
			sort_edges(p_edges, start, i - 1, 1, SORT_SEED);
			start = i;
		}
	}
	start = 0;
	for (int i = 1; i < p_count; i++) {
		if (p_edges[start].channels[0] != p_edges[i].channels[0] || p_edges[start].channels[1] != p_edges[i].channels[1]) {
			sort_edges(p_edges, start, i - 1, 2, SORT_SEED);
			start = i;
		}
	}
}

inline bool holds_key(const SortEdge *p_edges, int p_first, int p_last, int32_t p_key) {
	for (int i = p_first; i <= p_last; i++) {
		if (p_edges[i].channels[0] == p_key) {
			return true;
		}
	}
	return false;
}

// The seeded quicksort both sorts share: the seed steps on entry to every range that is
// partitioned, the pivot is the element at seed mod n, and the two-cursor exchange
// partition moves both cursors past each exchanged pair. p_pair_by_compare puts a range
// of two in order by one comparison without a seed step. p_descend says which parts of a
// partitioned range are sorted further.
template <typename T, typename Key, typename Descend>
void seeded_quicksort(T *p_items, int p_first, int p_last, uint32_t p_seed, bool p_pair_by_compare, const Key &p_key, const Descend &p_descend) {
	const int n = p_last - p_first + 1;
	if (n < (p_pair_by_compare ? 2 : 1)) {
		return;
	}
	if (p_pair_by_compare && n == 2) {
		if (p_key(p_items[p_first]) > p_key(p_items[p_last])) {
			const T swap = p_items[p_first];
			p_items[p_first] = p_items[p_last];
			p_items[p_last] = swap;
		}
		return;
	}
	p_seed = next_seed(p_seed);
	const int32_t pivot = p_key(p_items[p_first + static_cast<int>(p_seed % static_cast<uint32_t>(n))]);
	int l = p_first;
	int r = p_last;
	do {
		while (p_key(p_items[l]) < pivot) {
			l++;
		}
		while (p_key(p_items[r]) > pivot) {
			r--;
		}
		if (l <= r) {
			const T swap = p_items[l];
			p_items[l] = p_items[r];
			p_items[r] = swap;
			l++;
			r--;
		}
	} while (l <= r);
	if (p_first < r && p_descend(p_items, p_first, r)) {
		seeded_quicksort(p_items, p_first, r, p_seed, p_pair_by_compare, p_key, p_descend);
	}
	if (l < p_last && p_descend(p_items, l, p_last)) {
		seeded_quicksort(p_items, l, p_last, p_seed, p_pair_by_compare, p_key, p_descend);
	}
}

// Every part is sorted.
struct AllParts {
	template <typename T>
	bool operator()(const T *, int, int) const {
		return true;
	}
};

// The first sort's steps on the ranges that hold a record of the largest key p_key; the
// other ranges are left as they are. Each range's steps depend only on its own records and
// its seed, so the records of p_key end where the whole sort puts them.
void sort_largest_key_exactly(SortEdge *p_edges, int p_count, int32_t p_key) {
	seeded_quicksort(
			p_edges, 0, p_count - 1, SORT_SEED, true, [](const SortEdge &e) { return e.channels[0]; },
			[p_key](const SortEdge *p_items, int p_first, int p_last) { return holds_key(p_items, p_first, p_last, p_key); });
}

inline void make_edge(const int32_t *p_list, int p_record, SortEdge &r_edge) {
	const int f = p_record / 3;
	const int i = p_record - f * 3;
	const int32_t a = p_list[p_record];
	const int32_t b = p_list[f * 3 + (i < 2 ? i + 1 : 0)];
	r_edge.channels[0] = a < b ? a : b;
	r_edge.channels[1] = a < b ? b : a;
	r_edge.channels[2] = f;
}

// The same order as sort_edge_records in linear time: below the largest smaller index
// the three sorts leave the unique order by all three channels, which a counting sort
// by the smaller index followed by a sort of each bucket by the larger one gives (records
// enter their bucket in triangle order). Only the run of the largest smaller index needs
// the seeded steps. False, with the records unsorted, when the bucket table cannot be had.
bool sort_edge_records_by_buckets(SortEdge *p_edges, const int32_t *p_list, int p_count, Region *p_region) {
	if (p_count <= 0) {
		return true;
	}
	int32_t largest = p_edges[0].channels[0];
	for (int i = 1; i < p_count; i++) {
		if (p_edges[i].channels[0] > largest) {
			largest = p_edges[i].channels[0];
		}
	}
	bool owned = false;
	int32_t *starts = borrow<int32_t>(p_region, static_cast<size_t>(largest) + 1, BUFFER_EDGE_BUCKETS, owned);
	if (!starts) {
		return false;
	}
	sort_largest_key_exactly(p_edges, p_count, largest);
	std::memset(starts, 0, sizeof(int32_t) * (static_cast<size_t>(largest) + 1));
	for (int i = 0; i < p_count; i++) {
		const int32_t key = p_edges[i].channels[0];
		if (key < largest) {
			starts[key + 1]++;
		}
	}
	for (int32_t k = 1; k <= largest; k++) {
		starts[k] += starts[k - 1];
	}
	const int below = starts[largest];
	// The records of the largest key already stand at their places behind the others.
	for (int i = 0; i < p_count; i++) {
		SortEdge edge;
		make_edge(p_list, i, edge);
		if (edge.channels[0] < largest) {
			p_edges[starts[edge.channels[0]]++] = edge;
		}
	}
	for (int first = 0; first < below;) {
		const int32_t key = p_edges[first].channels[0];
		const int last = starts[key];
		// Records enter in triangle order, so a stable sort by the larger index suffices;
		// a large bucket sorts by both, which is the same order.
		if (last - first > 32) {
			std::sort(p_edges + first, p_edges + last, [](const SortEdge &x, const SortEdge &y) {
				return x.channels[1] != y.channels[1] ? x.channels[1] < y.channels[1] : x.channels[2] < y.channels[2];
			});
			first = last;
			continue;
		}
		for (int i = first + 1; i < last; i++) {
			const SortEdge edge = p_edges[i];
			int j = i;
			while (j > first && p_edges[j - 1].channels[1] > edge.channels[1]) {
				p_edges[j] = p_edges[j - 1];
				j--;
			}
			p_edges[j] = edge;
		}
		first = last;
	}
	give_back(starts, owned);
	int start = below;
	for (int i = below + 1; i < p_count; i++) {
		if (p_edges[start].channels[0] != p_edges[i].channels[0] || p_edges[start].channels[1] != p_edges[i].channels[1]) {
			sort_edges(p_edges, start, i - 1, 2, SORT_SEED);
			start = i;
		}
	}
	return true;
}

// Sorted edge records, then each record's triangle pairs with the first later record of
// the same pair that runs the other way and has that edge free.
void find_neighbours_sorted(TangentTriangle *p_triangles, SortEdge *p_edges, const int32_t *p_list, int p_good, Region *p_region) {
	const int count = p_good * 3;
	for (int i = 0; i < count; i++) {
		make_edge(p_list, i, p_edges[i]);
	}
	if (!sort_edge_records_by_buckets(p_edges, p_list, count, p_region)) {
		sort_edge_records(p_edges, count);
	}

	for (int i = 0; i < count; i++) {
		const int32_t a = p_edges[i].channels[0];
		const int32_t b = p_edges[i].channels[1];
		const int32_t f = p_edges[i].channels[2];
		int32_t from_a, to_a;
		const int edge_a = find_edge(p_list + f * 3, a, b, from_a, to_a);
		if (p_triangles[f].neighbours[edge_a] != -1) {
			continue;
		}
		for (int j = i + 1; j < count && p_edges[j].channels[0] == a && p_edges[j].channels[1] == b; j++) {
			const int32_t t = p_edges[j].channels[2];
			int32_t from_b, to_b;
			const int edge_b = find_edge(p_list + t * 3, a, b, from_b, to_b);
			if (from_b == to_a && to_b == from_a && p_triangles[t].neighbours[edge_b] == -1) {
				p_triangles[f].neighbours[edge_a] = t;
				p_triangles[t].neighbours[edge_b] = f;
				break;
			}
		}
	}
}

// Without memory for the edge records: for each free edge, the first edge of another
// triangle that runs the other way.
void find_neighbours_directly(TangentTriangle *p_triangles, const int32_t *p_list, int p_good) {
	for (int f = 0; f < p_good; f++) {
		for (int i = 0; i < 3; i++) {
			if (p_triangles[f].neighbours[i] != -1) {
				continue;
			}
			const int32_t from = p_list[f * 3 + i];
			const int32_t to = p_list[f * 3 + (i < 2 ? i + 1 : 0)];
			bool found = false;
			for (int t = 0; t < p_good && !found; t++) {
				if (t == f) {
					continue;
				}
				for (int j = 0; j < 3; j++) {
					if (p_list[t * 3 + j] == to && p_list[t * 3 + (j < 2 ? j + 1 : 0)] == from) {
						p_triangles[f].neighbours[i] = t;
						p_triangles[t].neighbours[j] = f;
						found = true;
						break;
					}
				}
			}
		}
	}
}

struct Frame {
	Vec3 dir_s;
	float mag_s = 0.0f;
	Vec3 dir_t;
	float mag_t = 0.0f;
	int32_t orientation = 0;
};

// The frame a corner that no group reaches keeps.
inline Frame initial_frame() {
	Frame frame;
	frame.dir_s = { 1.0f, 0.0f, 0.0f };
	frame.mag_s = 1.0f;
	frame.dir_t = { 0.0f, 1.0f, 0.0f };
	frame.mag_t = 1.0f;
	frame.orientation = 0;
	return frame;
}

struct SubGroup {
	int32_t member_count = 0;
	int32_t *members = nullptr;
	bool pooled = false; // in the group's pool rather than a block of its own
};

inline int corner_with_index(const int32_t *p_corners, int32_t p_index) {
	return p_corners[0] == p_index ? 0 : (p_corners[1] == p_index ? 1 : (p_corners[2] == p_index ? 2 : -1));
}

// Angle-weighted frame of one sub-group around the corner index p_representative, whose
// normal is p_normal. The sub-group holds ranks into the group's ascending member list
// p_ascending, whose directions p_projected holds projected onto the normal's plane.
Frame evaluate_frame(const int32_t *p_ranks, int p_count, const int32_t *p_ascending, const Vec3 *p_projected, const int32_t *p_list, const TangentTriangle *p_triangles, const TangentSpaceContext *p_context, int32_t p_representative, const Vec3 &p_normal) {
	Frame result;
	float angle_sum = 0.0f;
	const Vec3 &n = p_normal;
	Vec3 here;
	bool here_read = false;
	for (int m = 0; m < p_count; m++) {
		const int f = p_ascending[p_ranks[m]];
		const TangentTriangle &tri = p_triangles[f];
		if ((tri.flags & TRI_UNRELIABLE_FRAME) != 0) {
			continue;
		}
		const int32_t *corners = p_list + f * 3;
		const int i = corner_with_index(corners, p_representative);
		const Vec3 &vs = p_projected[p_ranks[m] * 2];
		const Vec3 &vt = p_projected[p_ranks[m] * 2 + 1];
		// Every member meets the sub-group at the representative itself.
		if (!here_read) {
			here = position_of(p_context, p_representative);
			here_read = true;
		}
		const Vec3 previous = position_of(p_context, corners[i > 0 ? i - 1 : 2]);
		const Vec3 next = position_of(p_context, corners[i < 2 ? i + 1 : 0]);
		const Vec3 e1 = project(n, sub(previous, here));
		const Vec3 e2 = project(n, sub(next, here));
		float cosine = dot(e1, e2);
		cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
		const float angle = static_cast<float>(std::acos(static_cast<double>(cosine)));
		result.dir_s = add(result.dir_s, scale(angle, vs));
		result.dir_t = add(result.dir_t, scale(angle, vt));
		result.mag_s += angle * tri.mag_s;
		result.mag_t += angle * tri.mag_t;
		angle_sum += angle;
	}
	result.dir_s = normalize_if_not_zero(result.dir_s);
	result.dir_t = normalize_if_not_zero(result.dir_t);
	if (angle_sum > 0.0f) {
		result.mag_s /= angle_sum;
		result.mag_t /= angle_sum;
	}
	return result;
}

// Averaging two exactly equal frames keeps the first, so identical frames do not drift
// apart by rounding and split later.
Frame average(const Frame &a, const Frame &b) {
	if (a.mag_s == b.mag_s && a.mag_t == b.mag_t && equal(a.dir_s, b.dir_s) && equal(a.dir_t, b.dir_t)) {
		return a;
	}
	Frame result;
	result.mag_s = 0.5f * (a.mag_s + b.mag_s);
	result.mag_t = 0.5f * (a.mag_t + b.mag_t);
	result.dir_s = normalize_if_not_zero(add(a.dir_s, b.dir_s));
	result.dir_t = normalize_if_not_zero(add(a.dir_t, b.dir_t));
	return result;
}

// Everything one call holds; the destructor releases what is left.
struct Workspace {
	int32_t *list = nullptr;
	TangentTriangle *triangles = nullptr;
	VertexGroup *groups = nullptr;
	int32_t *members = nullptr;
	int32_t *stack = nullptr;
	Frame *frames = nullptr;
	// Writes into each frame slot: 0 while it holds the initial frame (its memory is then
	// not read), 1 after a first frame, 2 after an average. Kept apart so that the slots
	// are written, not read, by a first frame.
	uint8_t *slot_writes = nullptr;
	Frame *sub_group_frames = nullptr;
	SubGroup *sub_groups = nullptr;
	int32_t *candidate = nullptr;
	Vec3 *projected = nullptr;
	int32_t *ascending = nullptr;
	int32_t *ascending_info = nullptr; // source face and unreliable flag of each ascending member
	uint64_t *sub_group_sets = nullptr; // members of a small group's sub-groups, as bit sets
	int sub_group_count = 0;

	int32_t *pool = nullptr; // member lists of one group's sub-groups, while they fit
	int pool_size = 0;
	int pool_used = 0;

	void release_sub_groups() {
		for (int s = 0; s < sub_group_count; s++) {
			if (!sub_groups[s].pooled) {
				release(sub_groups[s].members);
			}
		}
		sub_group_count = 0;
		pool_used = 0;
	}
	void release_all_but_frames() {
		if (sub_groups) {
			release_sub_groups();
		}
		release(list);
		release(triangles);
		release(groups);
		release(members);
		release(stack);
		release(sub_group_frames);
		release(sub_groups);
		release(candidate);
		release(pool);
		release(projected);
		release(ascending);
		release(ascending_info);
		release(sub_group_sets);
	}
	~Workspace() {
		release_all_but_frames();
		release(frames);
		release(slot_writes);
	}
};

// Groups of at most this many members keep each member's sub-group as a bit set.
constexpr int SMALL_GROUP = 64;

// Place of p_face in the ascending member list.
inline int rank_of(const int32_t *p_ascending, int p_count, int32_t p_face) {
	for (int lo = 0, hi = p_count - 1; lo <= hi;) {
		const int mid = (lo + hi) / 2;
		if (p_ascending[mid] < p_face) {
			lo = mid + 1;
		} else if (p_ascending[mid] > p_face) {
			hi = mid - 1;
		} else {
			return mid;
		}
	}
	return 0;
}

// A member's sub-group frame into its corner's slot: the first frame is kept, a second is
// averaged in.
inline void write_slot(Workspace &w, int p_at, const Frame &p_frame, bool p_orientation) {
	Frame &slot = w.frames[p_at];
	if (w.slot_writes[p_at] == 1) {
		slot = average(slot, p_frame);
		w.slot_writes[p_at] = 2;
	} else {
		slot = p_frame;
		w.slot_writes[p_at] = 1;
	}
	slot.orientation = p_orientation ? 1 : 0;
}

// The members of a group of at most SMALL_GROUP in ascending order, and each member's
// place in it. Members are distinct, so this is the order any sort gives.
inline void sort_small_group(const VertexGroup &p_group, int32_t *r_ascending, int32_t *r_ranks) {
	const int count = p_group.member_count;
	int32_t order[SMALL_GROUP];
	for (int m = 0; m < count; m++) {
		const int32_t f = p_group.members[m];
		int j = m;
		while (j > 0 && r_ascending[j - 1] > f) {
			r_ascending[j] = r_ascending[j - 1];
			order[j] = order[j - 1];
			j--;
		}
		r_ascending[j] = f;
		order[j] = m;
	}
	for (int j = 0; j < count; j++) {
		r_ranks[order[j]] = j;
	}
}

// build_frames for one group of at most SMALL_GROUP members whose ascending list,
// projections and member information are in place. Whether two members share a sub-group
// does not depend on which of them asks (the products of a dot product commute and are
// summed in one order), so each pair is compared once, into one bit set per member; equal
// sets are equal sub-groups.
void build_small_group_frames(Workspace &w, const TangentSpaceContext *p_context, const VertexGroup &p_group, const Vec3 &p_normal, const int32_t *p_ranks) {
	const int count = p_group.member_count;
	uint64_t sets[SMALL_GROUP];
	for (int r = 0; r < count; r++) {
		sets[r] = uint64_t(1) << r;
	}
	for (int r = 1; r < count; r++) {
		const bool unreliable = w.ascending_info[r * 2 + 1] != 0;
		const int32_t face = w.ascending_info[r * 2];
		const Vec3 &vs = w.projected[r * 2];
		const Vec3 &vt = w.projected[r * 2 + 1];
		for (int j = 0; j < r; j++) {
			if (unreliable || w.ascending_info[j * 2 + 1] != 0 || face == w.ascending_info[j * 2] || (dot(vs, w.projected[j * 2]) > -1.0f && dot(vt, w.projected[j * 2 + 1]) > -1.0f)) {
				sets[r] |= uint64_t(1) << j;
				sets[j] |= uint64_t(1) << r;
			}
		}
	}
	uint64_t *found = w.sub_group_sets;
	int found_count = 0;
	for (int m = 0; m < count; m++) {
		const int f = p_group.members[m];
		const TangentTriangle &tri = w.triangles[f];
		const int index = tri.groups[0] == &p_group ? 0 : (tri.groups[1] == &p_group ? 1 : 2);
		const uint64_t set = sets[p_ranks[m]];
		int s = 0;
		while (s < found_count && found[s] != set) {
			s++;
		}
		if (s == found_count) {
			int ranks = 0;
			for (uint64_t bits = set; bits != 0; bits &= bits - 1) {
				w.candidate[ranks++] = __builtin_ctzll(bits);
			}
			found[found_count++] = set;
			w.sub_group_frames[s] = evaluate_frame(w.candidate, ranks, w.ascending, w.projected, w.list, w.triangles, p_context, p_group.representative, p_normal);
		}
		write_slot(w, tri.slot_offset + tri.corner_numbers[index], w.sub_group_frames[s], p_group.orientation);
	}
}

// Writes every group's sub-group frames into the frame slots. False when memory fails.
bool build_frames(Workspace &w, const TangentSpaceContext *p_context, int p_group_count) {
	int largest = 0;
	for (int g = 0; g < p_group_count; g++) {
		if (w.groups[g].member_count > largest) {
			largest = w.groups[g].member_count;
		}
	}
	if (largest == 0) {
		return true;
	}
	w.sub_group_frames = take<Frame>(largest, BUFFER_SUB_GROUP_SCRATCH);
	w.sub_groups = take<SubGroup>(largest, BUFFER_SUB_GROUP_SCRATCH);
	w.candidate = take<int32_t>(largest, BUFFER_SUB_GROUP_SCRATCH);
	w.projected = take<Vec3>(static_cast<size_t>(largest) * 2, BUFFER_SUB_GROUP_SCRATCH);
	w.ascending = take<int32_t>(largest, BUFFER_SUB_GROUP_SCRATCH);
	w.ascending_info = take<int32_t>(static_cast<size_t>(largest) * 2, BUFFER_SUB_GROUP_SCRATCH);
	if (!w.sub_group_frames || !w.sub_groups || !w.candidate || !w.projected || !w.ascending || !w.ascending_info) {
		return false;
	}
	w.sub_group_sets = take<uint64_t>(std::min(largest, SMALL_GROUP), BUFFER_SUB_GROUP_MEMBERS);
	if (!w.sub_group_sets) {
		return false;
	}
	// Most large groups make one sub-group of all their members; the pool holds a few of
	// those.
	if (largest > SMALL_GROUP) {
		w.pool_size = largest * 4;
		w.pool = take<int32_t>(w.pool_size, BUFFER_SUB_GROUP_MEMBERS);
		if (!w.pool) {
			w.pool_size = 0;
		}
	}
	const int32_t *list = w.list;
	const TangentTriangle *triangles = w.triangles;
	for (int g = 0; g < p_group_count; g++) {
		const VertexGroup &group = w.groups[g];
		// Every member meets the group at its representative corner, so all of them are
		// projected onto the plane of one normal: once per group, not once per pair. The
		// members are visited in ascending triangle order, so each sub-group comes out
		// sorted (members are distinct: any ascending order is the sorted one).
		// A small group's members are put in order by insertion, which also gives each
		// member its rank.
		int32_t ranks[SMALL_GROUP];
		const bool small = group.member_count <= SMALL_GROUP;
		if (small) {
			sort_small_group(group, w.ascending, ranks);
		} else {
			std::memcpy(w.ascending, group.members, sizeof(int32_t) * group.member_count);
			sort_indices(w.ascending, 0, group.member_count - 1, SORT_SEED);
		}
		const Vec3 n = normal_of(p_context, group.representative);
		for (int j = 0; j < group.member_count; j++) {
			const TangentTriangle &member = triangles[w.ascending[j]];
			w.projected[j * 2] = project(n, vec(member.dir_s));
			w.projected[j * 2 + 1] = project(n, vec(member.dir_t));
			w.ascending_info[j * 2] = member.source_face;
			w.ascending_info[j * 2 + 1] = member.flags & TRI_UNRELIABLE_FRAME;
		}
		if (small) {
			build_small_group_frames(w, p_context, group, n, ranks);
			continue;
		}
		for (int m = 0; m < group.member_count; m++) {
			const int f = group.members[m];
			const TangentTriangle &tri = triangles[f];
			const int index = tri.groups[0] == &group ? 0 : (tri.groups[1] == &group ? 1 : 2);
			const int rank = rank_of(w.ascending, group.member_count, f);
			const Vec3 &vs = w.projected[rank * 2];
			const Vec3 &vt = w.projected[rank * 2 + 1];

			// Sub-groups are kept as ranks: within one group they order and compare as the
			// triangles they stand for.
			int count = 0;
			const bool unreliable = (tri.flags & TRI_UNRELIABLE_FRAME) != 0;
			for (int j = 0; j < group.member_count; j++) {
				const bool any = unreliable || w.ascending_info[j * 2 + 1] != 0;
				const bool same_face = tri.source_face == w.ascending_info[j * 2];
				if (any || same_face || (dot(vs, w.projected[j * 2]) > -1.0f && dot(vt, w.projected[j * 2 + 1]) > -1.0f)) {
					w.candidate[count++] = j;
				}
			}

			int s = 0;
			for (; s < w.sub_group_count; s++) {
				if (w.sub_groups[s].member_count == count && std::memcmp(w.sub_groups[s].members, w.candidate, sizeof(int32_t) * count) == 0) {
					break;
				}
			}
			if (s == w.sub_group_count) {
				const bool pooled = w.pool_used + count <= w.pool_size;
				int32_t *copy = pooled ? w.pool + w.pool_used : take<int32_t>(count, BUFFER_SUB_GROUP_MEMBERS);
				if (!copy) {
					return false;
				}
				if (pooled) {
					w.pool_used += count;
				}
				w.sub_groups[s].pooled = pooled;
				std::memcpy(copy, w.candidate, sizeof(int32_t) * count);
				w.sub_groups[s].member_count = count;
				w.sub_groups[s].members = copy;
				w.sub_group_count++;
				w.sub_group_frames[s] = evaluate_frame(copy, count, w.ascending, w.projected, list, triangles, p_context, group.representative, n);
			}

			write_slot(w, tri.slot_offset + tri.corner_numbers[index], w.sub_group_frames[s], group.orientation);
		}
		w.release_sub_groups();
	}
	return true;
}

void weld_vertices_cached(int32_t *p_list, WeldEntry *p_entries, const TangentSpaceContext *p_context, int p_first, int p_last, Corner *p_cache, int p_capacity, CornerRow *p_rows);

// The texture-space frame of a good triangle with corners at p0, p1, p2 and texture
// coordinates t0, t1, t2; its links are cleared.
void triangle_frame(TangentTriangle &tri, const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, const Vec3 &t0, const Vec3 &t1, const Vec3 &t2) {
	for (int k = 0; k < 3; k++) {
		tri.neighbours[k] = -1;
		tri.groups[k] = nullptr;
		tri.dir_s[k] = 0.0f;
		tri.dir_t[k] = 0.0f;
	}
	tri.mag_s = 0.0f;
	tri.mag_t = 0.0f;
	tri.flags |= TRI_UNRELIABLE_FRAME;
	const float a = t1.x - t0.x, b = t1.y - t0.y;
	const float c = t2.x - t0.x, d = t2.y - t0.y;
	const float area = a * d - b * c;
	const Vec3 d1 = sub(p1, p0);
	const Vec3 d2 = sub(p2, p0);
	const Vec3 s = sub(scale(d, d1), scale(b, d2));
	const Vec3 u = sub(scale(a, d2), scale(c, d1));
	if (area > 0.0f) {
		tri.flags |= TRI_ORIENTATION_PRESERVING;
	}
	if (not_zero(area)) {
		const float sign = (tri.flags & TRI_ORIENTATION_PRESERVING) != 0 ? 1.0f : -1.0f;
		const float abs_area = std::fabs(area);
		const float ls = length(s);
		const float lt = length(u);
		if (not_zero(ls)) {
			const Vec3 v = scale(sign / ls, s);
			tri.dir_s[0] = v.x, tri.dir_s[1] = v.y, tri.dir_s[2] = v.z;
		}
		if (not_zero(lt)) {
			const Vec3 v = scale(sign / lt, u);
			tri.dir_t[0] = v.x, tri.dir_t[1] = v.y, tri.dir_t[2] = v.z;
		}
		tri.mag_s = ls / abs_area;
		tri.mag_t = lt / abs_area;
		if (not_zero(tri.mag_s) && not_zero(tri.mag_t)) {
			tri.flags &= ~TRI_UNRELIABLE_FRAME;
		}
	}
}


} // namespace

namespace {

// With lent memory, r_rows receives the rows when there was room for them: each then
// holds the corner its list entry names after the weld. They stay valid until the
// region is lent again.
void weld_list_in(int32_t *p_list, const TangentSpaceContext *p_context, int p_triangle_count, Region *p_region, CornerRow **r_rows = nullptr) {
	const int total = p_triangle_count * 3;
	if (r_rows) {
		*r_rows = nullptr;
	}
	bool cell_table_owned = false, positions_owned = false;
	int32_t *cell_table = borrow<int32_t>(p_region, total, BUFFER_WELD_GRID, cell_table_owned);
	int32_t *counts = take<int32_t>(WELD_CELLS, BUFFER_WELD_GRID);
	int32_t *starts = take<int32_t>(WELD_CELLS, BUFFER_WELD_GRID);
	int32_t *filled = take<int32_t>(WELD_CELLS, BUFFER_WELD_GRID);
	if (!cell_table || !counts || !starts || !filled) {
		give_back(cell_table, cell_table_owned);
		release(counts);
		release(starts);
		release(filled);
		weld_list_directly(p_list, p_context, p_triangle_count);
		return;
	}

	// Whole corners are read once, in list order, when the lent memory has room for them;
	// else positions are read once when there is room to keep them (no list entry changes
	// before its cell is welded, so the kept corner stays the one of its index).
	CornerRow *rows = nullptr;
	Vec3 *positions = nullptr;
	if (p_region && (failing_buffers & BUFFER_WELD_SCRATCH) == 0 && static_cast<size_t>(total) <= (p_region->size - p_region->used) / sizeof(CornerRow)) {
		bool owned = false;
		rows = borrow<CornerRow>(p_region, total, BUFFER_WELD_SCRATCH, owned);
		for (int i = 0; i < total; i++) {
			const int32_t index = p_list[i];
			rows[i] = {};
			p_context->interface->get_position(p_context, rows[i].position, index >> 2, index & 3);
			p_context->interface->get_normal(p_context, rows[i].normal, index >> 2, index & 3);
			p_context->interface->get_tex_coord(p_context, rows[i].tex_coord, index >> 2, index & 3);
		}
	} else {
		positions = borrow<Vec3>(p_region, total, BUFFER_WELD_SCRATCH, positions_owned);
		if (positions) {
			for (int i = 0; i < total; i++) {
				positions[i] = position_of(p_context, p_list[i]);
			}
		}
	}
	auto position_at = [&](int p_position) { return rows ? vec(rows[p_position].position) : (positions ? positions[p_position] : position_of(p_context, p_list[p_position])); };
	// The box starts from face 0's corner 0, the first list entry whenever face 0 takes part.
	Vec3 min = position_of(p_context, 0);
	Vec3 max = min;
	for (int i = 1; i < total; i++) {
		grow(min, max, position_at(i));
	}
	const int axis = split_axis(min, max);
	const float lo = component(min, axis);
	const float hi = component(max, axis);

	std::memset(counts, 0, sizeof(int32_t) * WELD_CELLS);
	std::memset(filled, 0, sizeof(int32_t) * WELD_CELLS);
	// The cell of each list position is asked once for counting and once for placing;
	// the callbacks answer the same way, so both passes agree.
	for (int i = 0; i < total; i++) {
		counts[grid_cell(lo, hi, component(position_at(i), axis))]++;
	}
	int max_count = 0;
	starts[0] = 0;
	for (int k = 1; k < WELD_CELLS; k++) {
		starts[k] = starts[k - 1] + counts[k - 1];
	}
	for (int k = 0; k < WELD_CELLS; k++) {
		if (counts[k] > max_count) {
			max_count = counts[k];
		}
	}
	for (int i = 0; i < total; i++) {
		const int cell = grid_cell(lo, hi, component(position_at(i), axis));
		cell_table[starts[cell] + filled[cell]++] = i;
	}

	WeldEntry *scratch = max_count >= 2 ? take<WeldEntry>(max_count, BUFFER_WELD_SCRATCH) : nullptr;
	// Room for the corners of a whole cell, so that the long runs of one position (a pole
	// of many texture columns) are read once rather than once per comparison.
	Corner *corners = scratch && !rows ? take<Corner>(max_count, BUFFER_WELD_SCRATCH) : nullptr;
	for (int k = 0; k < WELD_CELLS; k++) {
		const int entries = counts[k];
		if (entries < 2) {
			continue;
		}
		const int32_t *cell = cell_table + starts[k];
		if (scratch) {
			for (int e = 0; e < entries; e++) {
				const Vec3 p = position_at(cell[e]);
				scratch[e].position[0] = p.x;
				scratch[e].position[1] = p.y;
				scratch[e].position[2] = p.z;
				scratch[e].list_position = cell[e];
			}
			weld_vertices_cached(p_list, scratch, p_context, 0, entries - 1, corners, corners ? max_count : 0, rows);
		} else {
			weld_run_directly(p_list, p_context, cell, entries, nullptr, nullptr, 0, rows);
		}
	}
	release(corners);
	release(scratch);
	if (r_rows) {
		*r_rows = rows;
	}
	give_back(positions, positions_owned);
	give_back(cell_table, cell_table_owned);
	release(counts);
	release(starts);
	release(filled);
}

} // namespace

void weld_list(int32_t *p_list, const TangentSpaceContext *p_context, int p_triangle_count) {
	weld_list_in(p_list, p_context, p_triangle_count, nullptr);
}

uint32_t next_seed(uint32_t p_seed) {
	const uint32_t r = p_seed & 31u;
	const uint32_t rotated = r == 0 ? p_seed : ((p_seed << r) | (p_seed >> (32u - r)));
	return p_seed + rotated + 3u;
}

void sort_edges(SortEdge *p_edges, int p_first, int p_last, int p_channel, uint32_t p_seed) {
	seeded_quicksort(p_edges, p_first, p_last, p_seed, true, [p_channel](const SortEdge &e) { return e.channels[p_channel]; }, AllParts());
}

void sort_indices(int32_t *p_indices, int p_first, int p_last, uint32_t p_seed) {
	seeded_quicksort(p_indices, p_first, p_last, p_seed, false, [](int32_t v) { return v; }, AllParts());
}

int grid_cell(float p_min, float p_max, float p_value) {
	const float cell = static_cast<float>(WELD_CELLS) * ((p_value - p_min) / (p_max - p_min));
	if (!std::isfinite(cell) || cell < 0.0f) {
		return 0;
	}
	if (cell >= static_cast<float>(WELD_CELLS)) {
		return WELD_CELLS - 1;
	}
	return static_cast<int>(cell);
}

float uv_area_doubled(const TangentSpaceContext *p_context, const int32_t p_corners[3]) {
	const Vec3 t1 = tex_coord_of(p_context, p_corners[0]);
	const Vec3 t2 = tex_coord_of(p_context, p_corners[1]);
	const Vec3 t3 = tex_coord_of(p_context, p_corners[2]);
	const float t21x = t2.x - t1.x;
	const float t21y = t2.y - t1.y;
	const float t31x = t3.x - t1.x;
	const float t31y = t3.y - t1.y;
	return std::fabs(t21x * t31y - t21y * t31x);
}

int build_triangle_list(TangentTriangle *p_triangles, int32_t *r_list, const TangentSpaceContext *p_context, int p_count) {
	const TangentSpaceInterface *api = p_context->interface;
	int d = 0;
	int offset = 0;
	for (int f = 0; f < api->get_num_faces(p_context) && f < (1 << 29); f++) {
		const int corners = api->get_num_vertices_of_face(p_context, f);
		if (corners != 3 && corners != 4) {
			continue;
		}
		// Callbacks that answer differently than when counting must not write past the
		// records.
		if (d + corners - 2 > p_count) {
			break;
		}
		const int32_t c0 = f * 4, c1 = f * 4 + 1, c2 = f * 4 + 2, c3 = f * 4 + 3;
		TangentTriangle &a = p_triangles[d];
		a.source_face = f;
		a.slot_offset = offset;
		a.flags = 0;
		if (corners == 3) {
			a.corner_numbers[0] = 0;
			a.corner_numbers[1] = 1;
			a.corner_numbers[2] = 2;
			r_list[d * 3 + 0] = c0;
			r_list[d * 3 + 1] = c1;
			r_list[d * 3 + 2] = c2;
			d++;
		} else {
			TangentTriangle &b = p_triangles[d + 1];
			b.source_face = f;
			b.slot_offset = offset;
			b.flags = 0;
			const Vec3 t0 = tex_coord_of(p_context, c0), t1 = tex_coord_of(p_context, c1);
			const Vec3 t2 = tex_coord_of(p_context, c2), t3 = tex_coord_of(p_context, c3);
			const Vec3 d02 = sub(t2, t0), d13 = sub(t3, t1);
			const float uv02 = dot(d02, d02);
			const float uv13 = dot(d13, d13);
			bool diagonal_02;
			if (uv02 < uv13) {
				diagonal_02 = true;
			} else if (uv13 < uv02) {
				diagonal_02 = false;
			} else {
				const Vec3 p0 = position_of(p_context, c0), p1 = position_of(p_context, c1);
				const Vec3 p2 = position_of(p_context, c2), p3 = position_of(p_context, c3);
				const Vec3 e02 = sub(p2, p0), e13 = sub(p3, p1);
				diagonal_02 = !(dot(e13, e13) < dot(e02, e02));
			}
			static const uint8_t split_02[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
			static const uint8_t split_13[2][3] = { { 0, 1, 3 }, { 1, 2, 3 } };
			const uint8_t *first = diagonal_02 ? split_02[0] : split_13[0];
			const uint8_t *second = diagonal_02 ? split_02[1] : split_13[1];
			for (int k = 0; k < 3; k++) {
				a.corner_numbers[k] = first[k];
				b.corner_numbers[k] = second[k];
				r_list[d * 3 + k] = f * 4 + first[k];
				r_list[d * 3 + 3 + k] = f * 4 + second[k];
			}
			d += 2;
		}
		offset += corners;
	}
	// Records the walk did not reach (only with callbacks that answer differently than
	// when counting) follow the reached ones.
	for (int t = d; t < p_count; t++) {
		p_triangles[t].source_face = -1;
		p_triangles[t].flags = 0;
	}
	return offset;
}

namespace {

// weld_vertices with room for the corners of one leaf run.
void weld_vertices_cached(int32_t *p_list, WeldEntry *p_entries, const TangentSpaceContext *p_context, int p_first, int p_last, Corner *p_cache, int p_capacity, CornerRow *p_rows) {
	// Each range either welds directly or splits into two strictly smaller ranges, so the
	// pending ranges are few; they are kept here rather than on the call stack.
	struct Range {
		int first, last;
	};
	Range pending[64];
	int depth = 0;
	pending[depth++] = { p_first, p_last };
	while (depth > 0) {
		const Range range = pending[--depth];
		Vec3 min = vec(p_entries[range.first].position);
		Vec3 max = min;
		for (int l = range.first + 1; l <= range.last; l++) {
			grow(min, max, vec(p_entries[l].position));
		}
		const int axis = split_axis(min, max);
		const float lo = component(min, axis);
		const float hi = component(max, axis);
		const float split = 0.5f * (hi + lo);
		// A split value that is not finite (values that are not numbers, infinities)
		// cannot part the range; the range is welded directly so that it ends.
		if (!std::isfinite(split) || split >= hi || split <= lo) {
			weld_run_directly(p_list, p_context, nullptr, range.last - range.first + 1, p_entries + range.first, p_cache, p_capacity, p_rows);
			continue;
		}
		int l = range.first;
		int r = range.last;
		while (l < r) {
			bool ready_left = false;
			bool ready_right = false;
			while (!ready_left && l < r) {
				ready_left = !(p_entries[l].position[axis] < split);
				if (!ready_left) {
					l++;
				}
			}
			while (!ready_right && l < r) {
				ready_right = p_entries[r].position[axis] < split;
				if (!ready_right) {
					r--;
				}
			}
			if (ready_left && ready_right) {
				const WeldEntry swap = p_entries[l];
				p_entries[l] = p_entries[r];
				p_entries[r] = swap;
				l++;
				r--;
			}
		}
		if (l == r) {
			if (p_entries[r].position[axis] < split) {
				l++;
			} else {
				r--;
			}
		}
		// The parts are disjoint, so the order they are welded in does not matter; a very
		// deep split continues on the call stack.
		if (depth + 2 > 64) {
			if (range.first < r) {
				weld_vertices_cached(p_list, p_entries, p_context, range.first, r, p_cache, p_capacity, p_rows);
			}
			if (l < range.last) {
				weld_vertices_cached(p_list, p_entries, p_context, l, range.last, p_cache, p_capacity, p_rows);
			}
			continue;
		}
		if (l < range.last) {
			pending[depth++] = { l, range.last };
		}
		if (range.first < r) {
			pending[depth++] = { range.first, r };
		}
	}
}

} // namespace

void weld_vertices(int32_t *p_list, WeldEntry *p_entries, const TangentSpaceContext *p_context, int p_first, int p_last) {
	weld_vertices_cached(p_list, p_entries, p_context, p_first, p_last, nullptr, 0, nullptr);
}

bool assign_to_group(const int32_t *p_list, TangentTriangle *p_triangles, int p_triangle, VertexGroup *p_group, int32_t *p_stack) {
	// Depth-first with the neighbour across the leaving edge before the one across the
	// arriving edge, exactly the order of a recursion, on an explicit stack so that a
	// large fan cannot exhaust the thread's stack.
	int depth = 0;
	p_stack[depth++] = p_triangle;
	bool first_answer = false;
	bool first = true;
	while (depth > 0) {
		const int t = p_stack[--depth];
		TangentTriangle &tri = p_triangles[t];
		const int i = corner_with_index(p_list + t * 3, p_group->representative);
		bool answer;
		if (i < 0) {
			answer = false;
		} else if (tri.groups[i] == p_group) {
			answer = true;
		} else if (tri.groups[i] != nullptr) {
			answer = false;
		} else {
			if ((tri.flags & TRI_UNRELIABLE_FRAME) != 0 && !tri.groups[0] && !tri.groups[1] && !tri.groups[2]) {
				tri.flags = (tri.flags & ~TRI_ORIENTATION_PRESERVING) | (p_group->orientation ? TRI_ORIENTATION_PRESERVING : 0);
			}
			const bool orientation = (tri.flags & TRI_ORIENTATION_PRESERVING) != 0;
			answer = orientation == p_group->orientation;
			if (answer) {
				p_group->members[p_group->member_count++] = t;
				tri.groups[i] = p_group;
				const int32_t leaving = tri.neighbours[i];
				const int32_t arriving = tri.neighbours[i > 0 ? i - 1 : 2];
				// Pushed in reverse: the leaving edge's neighbour is visited first.
				if (arriving >= 0) {
					p_stack[depth++] = arriving;
				}
				if (leaving >= 0) {
					p_stack[depth++] = leaving;
				}
			}
		}
		if (first) {
			first_answer = answer;
			first = false;
		}
	}
	return first_answer;
}

namespace {

void find_neighbours_in(TangentTriangle *p_triangles, const int32_t *p_list, int p_good, Region *p_region) {
	bool owned = false;
	SortEdge *edges = borrow<SortEdge>(p_region, static_cast<size_t>(p_good) * 3, BUFFER_EDGES, owned);
	if (edges) {
		find_neighbours_sorted(p_triangles, edges, p_list, p_good, p_region);
		give_back(edges, owned);
	} else {
		find_neighbours_directly(p_triangles, p_list, p_good);
	}
}

} // namespace

void find_neighbours(TangentTriangle *p_triangles, const int32_t *p_list, int p_good) {
	find_neighbours_in(p_triangles, p_list, p_good, nullptr);
}

uint32_t set_failing_buffers(uint32_t p_mask) {
	const uint32_t previous = failing_buffers;
	failing_buffers = p_mask;
	return previous;
}

int live_allocations() {
	return live_count;
}

} // namespace tangent_space_internal

using namespace tangent_space_internal;

bool generate_tangent_space(const TangentSpaceContext *p_context) {
	if (!p_context || !p_context->interface) {
		return false;
	}
	const TangentSpaceInterface *api = p_context->interface;
	if (!api->get_num_faces || !api->get_num_vertices_of_face || !api->get_position || !api->get_normal || !api->get_tex_coord) {
		return false;
	}
	const int face_count = api->get_num_faces(p_context);
	// Corner indices hold the face number in 30 bits.
	if (face_count <= 0 || face_count > (1 << 29)) {
		return false;
	}
	int64_t counted = 0;
	for (int f = 0; f < face_count; f++) {
		const int corners = api->get_num_vertices_of_face(p_context, f);
		counted += corners == 3 ? 1 : (corners == 4 ? 2 : 0);
	}
	// Three list entries per triangle must be countable in an int.
	if (counted == 0 || counted > INT32_MAX / 3) {
		return false;
	}
	const int total = static_cast<int>(counted);

	Workspace w;
	w.list = take<int32_t>(static_cast<size_t>(total) * 3, BUFFER_TRIANGLE_LIST);
	w.triangles = take<TangentTriangle>(total, BUFFER_TRIANGLES);
	if (!w.list || !w.triangles) {
		return false;
	}
	const int slot_count = build_triangle_list(w.triangles, w.list, p_context, total);
	// Records the walk did not reach, the last ones, become degenerate triangles that copy
	// nothing.
	int reached = total;
	for (; reached > 0 && w.triangles[reached - 1].source_face < 0; reached--) {
		const int t = reached - 1;
		TangentTriangle &tri = w.triangles[t];
		tri.slot_offset = 0;
		tri.flags = TRI_DEGENERATE;
		for (int k = 0; k < 3; k++) {
			tri.corner_numbers[k] = 0;
			w.list[t * 3 + k] = 0;
		}
	}
	// The frame slots are taken now and lent to the weld and the edge sort first.
	w.frames = take<Frame>(slot_count, BUFFER_FRAMES);
	Region region;
	region.base = reinterpret_cast<unsigned char *>(w.frames);
	region.size = w.frames ? static_cast<size_t>(slot_count) * sizeof(Frame) : 0;
	CornerRow *rows = nullptr;
	weld_list_in(w.list, p_context, total, &region, &rows);
	auto position_at = [&](int p_position) { return rows ? vec(rows[p_position].position) : position_of(p_context, w.list[p_position]); };
	auto tex_coord_at = [&](int p_position) { return rows ? Vec3{ rows[p_position].tex_coord[0], rows[p_position].tex_coord[1], 1.0f } : tex_coord_of(p_context, w.list[p_position]); };

	// Degenerate triangles: two welded corners at one position. The others get their
	// texture-space frames in the same pass, while their corners are at hand; moving the
	// degenerate ones behind below then carries the frames along.
	int degenerate = 0;
	for (int t = 0; t < total; t++) {
		TangentTriangle &tri = w.triangles[t];
		if ((tri.flags & TRI_DEGENERATE) != 0) {
			degenerate++;
			continue;
		}
		const Vec3 p0 = position_at(t * 3 + 0);
		const Vec3 p1 = position_at(t * 3 + 1);
		const Vec3 p2 = position_at(t * 3 + 2);
		if (equal(p0, p1) || equal(p0, p2) || equal(p1, p2)) {
			tri.flags |= TRI_DEGENERATE;
			degenerate++;
			continue;
		}
		triangle_frame(tri, p0, p1, p2, tex_coord_at(t * 3 + 0), tex_coord_at(t * 3 + 1), tex_coord_at(t * 3 + 2));
	}
	const int good = total - degenerate;

	// A reached triangle takes three slots, a quad's two halves four: without quads no two
	// records share a face and the passes over quad halves below have nothing to do.
	const bool quads = slot_count != reached * 3;
	// Quads with exactly one degenerate half flag both halves.
	for (int t = 0; quads && t < total - 1;) {
		TangentTriangle &a = w.triangles[t];
		TangentTriangle &b = w.triangles[t + 1];
		if (a.source_face == b.source_face && a.source_face >= 0) {
			if (((a.flags ^ b.flags) & TRI_DEGENERATE) != 0) {
				a.flags |= TRI_PARTNER_DEGENERATE;
				b.flags |= TRI_PARTNER_DEGENERATE;
			}
			t += 2;
		} else {
			t++;
		}
	}

	// Degenerate triangles go behind the good ones, which keep their order.
	{
		int next_good = 1;
		for (int t = 0; t < good; t++) {
			if ((w.triangles[t].flags & TRI_DEGENERATE) == 0) {
				if (next_good < t + 2) {
					next_good = t + 2;
				}
				continue;
			}
			while (next_good < total && (w.triangles[next_good].flags & TRI_DEGENERATE) != 0) {
				next_good++;
			}
			if (next_good >= total) {
				break;
			}
			const int u = next_good++;
			for (int k = 0; k < 3; k++) {
				const int32_t swap = w.list[t * 3 + k];
				w.list[t * 3 + k] = w.list[u * 3 + k];
				w.list[u * 3 + k] = swap;
			}
			const TangentTriangle swap = w.triangles[t];
			w.triangles[t] = w.triangles[u];
			w.triangles[u] = swap;
		}
	}

	// The two good halves of a quad agree on one orientation: the larger texture area's,
	// or the reliable half's.
	for (int t = 0; quads && t < good - 1;) {
		TangentTriangle &a = w.triangles[t];
		TangentTriangle &b = w.triangles[t + 1];
		if (a.source_face != b.source_face) {
			t++;
			continue;
		}
		if (((a.flags | b.flags) & TRI_DEGENERATE) == 0 && ((a.flags ^ b.flags) & TRI_ORIENTATION_PRESERVING) != 0) {
			const bool first_imposes = (b.flags & TRI_UNRELIABLE_FRAME) != 0 || uv_area_doubled(p_context, w.list + t * 3) >= uv_area_doubled(p_context, w.list + (t + 1) * 3);
			const TangentTriangle &from = first_imposes ? a : b;
			TangentTriangle &to = first_imposes ? b : a;
			to.flags = (to.flags & ~TRI_ORIENTATION_PRESERVING) | (from.flags & TRI_ORIENTATION_PRESERVING);
		}
		t += 2;
	}

	region.used = 0;
	find_neighbours_in(w.triangles, w.list, good, &region);

	// Vertex groups.
	int group_count = 0;
	if (good > 0) {
		w.groups = take<VertexGroup>(static_cast<size_t>(good) * 3, BUFFER_GROUPS);
		w.members = take<int32_t>(static_cast<size_t>(good) * 3, BUFFER_GROUPS);
		w.stack = take<int32_t>(static_cast<size_t>(good) * 2 + 2, BUFFER_GROUPS);
		if (!w.groups || !w.members || !w.stack) {
			return false;
		}
		int offset = 0;
		for (int f = 0; f < good; f++) {
			for (int i = 0; i < 3; i++) {
				TangentTriangle &tri = w.triangles[f];
				if ((tri.flags & TRI_UNRELIABLE_FRAME) != 0 || tri.groups[i] != nullptr) {
					continue;
				}
				VertexGroup *group = &w.groups[group_count++];
				group->representative = w.list[f * 3 + i];
				group->orientation = (tri.flags & TRI_ORIENTATION_PRESERVING) != 0;
				group->member_count = 0;
				group->members = w.members + offset;
				group->members[group->member_count++] = f;
				tri.groups[i] = group;
				const int32_t leaving = tri.neighbours[i];
				const int32_t arriving = tri.neighbours[i > 0 ? i - 1 : 2];
				if (leaving >= 0) {
					assign_to_group(w.list, w.triangles, leaving, group, w.stack);
				}
				if (arriving >= 0) {
					assign_to_group(w.list, w.triangles, arriving, group, w.stack);
				}
				offset += group->member_count;
			}
		}
	}

	// Frames, each slot starting as the frame of a corner that no group reaches.
	if (!w.frames) {
		return false;
	}
	w.slot_writes = take<uint8_t>(slot_count, BUFFER_FRAMES);
	if (!w.slot_writes) {
		return false;
	}
	std::memset(w.slot_writes, 0, static_cast<size_t>(slot_count));
	if (group_count > 0 && !build_frames(w, p_context, group_count)) {
		return false;
	}

	// Corners of degenerate triangles copy the slot of the first good corner with the
	// same welded index. The indices they ask for, sorted, with a bit per corner index to
	// find them, get their first good list positions in one pass over the good corners;
	// without memory for those tables, a scan of the good corners per degenerate corner.
	if (degenerate > 0) {
		const size_t asked_words = (static_cast<size_t>(face_count) * 4 + 63) / 64;
		int32_t *wanted = take<int32_t>(static_cast<size_t>(degenerate) * 3, BUFFER_DEGENERATE_TABLE);
		int32_t *first_use = take<int32_t>(static_cast<size_t>(degenerate) * 3, BUFFER_DEGENERATE_TABLE);
		uint64_t *asked = take<uint64_t>(asked_words, BUFFER_DEGENERATE_TABLE);
		const bool table = wanted && first_use && asked;
		// Degenerate triangles that copy: not the collapsed half of a quad, and reached.
		auto copies = [&](int p_triangle) {
			const TangentTriangle &tri = w.triangles[p_triangle];
			return (tri.flags & TRI_PARTNER_DEGENERATE) == 0 && tri.source_face >= 0;
		};
		int wanted_count = 0;
		if (table) {
			std::memset(asked, 0, sizeof(uint64_t) * asked_words);
			for (int t = good; t < total; t++) {
				for (int i = 0; i < 3 && copies(t); i++) {
					const int32_t index = w.list[t * 3 + i];
					wanted[wanted_count++] = index;
					asked[index >> 6] |= uint64_t(1) << (index & 63);
				}
			}
			std::sort(wanted, wanted + wanted_count);
			wanted_count = static_cast<int>(std::unique(wanted, wanted + wanted_count) - wanted);
			for (int k = 0; k < wanted_count; k++) {
				first_use[k] = -1;
			}
			for (int j = 0; j < good * 3; j++) {
				const int32_t index = w.list[j];
				if ((asked[index >> 6] & (uint64_t(1) << (index & 63))) != 0) {
					const int k = static_cast<int>(std::lower_bound(wanted, wanted + wanted_count, index) - wanted);
					if (first_use[k] < 0) {
						first_use[k] = j;
					}
				}
			}
		}
		for (int t = good; t < total; t++) {
			if (!copies(t)) {
				continue;
			}
			const TangentTriangle &tri = w.triangles[t];
			for (int i = 0; i < 3; i++) {
				const int32_t index = w.list[t * 3 + i];
				int j = -1;
				if (table) {
					j = first_use[std::lower_bound(wanted, wanted + wanted_count, index) - wanted];
				} else {
					for (int k = 0; k < good * 3; k++) {
						if (w.list[k] == index) {
							j = k;
							break;
						}
					}
				}
				if (j >= 0) {
					const TangentTriangle &source = w.triangles[j / 3];
					const int to = tri.slot_offset + tri.corner_numbers[i];
					const int from = source.slot_offset + source.corner_numbers[j % 3];
					w.frames[to] = w.frames[from];
					w.slot_writes[to] = w.slot_writes[from];
				}
			}
		}
		release(wanted);
		release(first_use);
		release(asked);
	}
	// The fourth corner of a quad with one degenerate half copies the good half's corner
	// at its position.
	for (int t = 0; quads && t < good; t++) {
		const TangentTriangle &tri = w.triangles[t];
		if ((tri.flags & TRI_PARTNER_DEGENERATE) == 0) {
			continue;
		}
		const int present = (1 << tri.corner_numbers[0]) | (1 << tri.corner_numbers[1]) | (1 << tri.corner_numbers[2]);
		const int missing = (present & 2) == 0 ? 1 : ((present & 4) == 0 ? 2 : ((present & 8) == 0 ? 3 : 0));
		const Vec3 target = position_of(p_context, tri.source_face * 4 + missing);
		for (int i = 0; i < 3; i++) {
			const int corner = tri.corner_numbers[i];
			if (equal(position_of(p_context, tri.source_face * 4 + corner), target)) {
				w.frames[tri.slot_offset + missing] = w.frames[tri.slot_offset + corner];
				w.slot_writes[tri.slot_offset + missing] = w.slot_writes[tri.slot_offset + corner];
				break;
			}
		}
	}
	w.release_all_but_frames();

	// Results, face by face and corner by corner.
	const Frame initial = initial_frame();
	int slot = 0;
	for (int f = 0; f < face_count; f++) {
		const int corners = api->get_num_vertices_of_face(p_context, f);
		if (corners != 3 && corners != 4) {
			continue;
		}
		for (int i = 0; i < corners && slot < slot_count; i++, slot++) {
			const Frame &frame = w.slot_writes[slot] != 0 ? w.frames[slot] : initial;
			const float tangent[3] = { frame.dir_s.x, frame.dir_s.y, frame.dir_s.z };
			const float bitangent[3] = { frame.dir_t.x, frame.dir_t.y, frame.dir_t.z };
			if (api->set_tspace) {
				api->set_tspace(p_context, tangent, bitangent, frame.mag_s, frame.mag_t, frame.orientation, f, i);
			}
			if (api->set_tspace_basic) {
				api->set_tspace_basic(p_context, tangent, frame.orientation ? 1.0f : -1.0f, f, i);
			}
		}
	}
	return true;
}

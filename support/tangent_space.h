#ifndef ZARVO_TANGENT_SPACE_H
#define ZARVO_TANGENT_SPACE_H

// Tangent-space generator: for every corner of every triangle and quad of a mesh, a
// tangent and a bitangent that follow the texture coordinates, their magnitudes and an
// orientation flag. Frames agree between neighbouring faces exactly where position,
// normal and texture coordinate agree, and split where the mapping is mirrored.
//
// Self-contained: no engine headers, no state between calls. The mesh is read through
// callbacks only and results are written through callbacks only, all of them at the end,
// after every step that can fail. The output never depends on addresses: the sort seeds
// are fixed, so one mesh gives the same bytes on every run.
//
// Corners are named by face * 4 + corner; only faces of 3 or 4 corners take part.

#include <cstdint>

struct TangentSpaceContext;

// Seven callbacks; the five queries are required, the two result callbacks optional
// (whichever is present is called). They run on the calling thread and must answer the
// same way throughout one call.
struct TangentSpaceInterface {
	int (*get_num_faces)(const TangentSpaceContext *p_context);
	int (*get_num_vertices_of_face)(const TangentSpaceContext *p_context, int p_face);
	void (*get_position)(const TangentSpaceContext *p_context, float r_position[3], int p_face, int p_corner);
	// Expected to be of unit length; it is not normalised here.
	void (*get_normal)(const TangentSpaceContext *p_context, float r_normal[3], int p_face, int p_corner);
	void (*get_tex_coord)(const TangentSpaceContext *p_context, float r_tex_coord[2], int p_face, int p_corner);
	// Sign +1.0 when orientation-preserving, else -1.0.
	void (*set_tspace_basic)(const TangentSpaceContext *p_context, const float p_tangent[3], float p_sign, int p_face, int p_corner);
	void (*set_tspace)(const TangentSpaceContext *p_context, const float p_tangent[3], const float p_bitangent[3], float p_mag_s, float p_mag_t, int p_orientation_preserving, int p_face, int p_corner);
};

struct TangentSpaceContext {
	const TangentSpaceInterface *interface = nullptr;
	void *user_data = nullptr;
};

// True when every corner of every face that takes part has been reported; false (and no
// result callback called) when a query callback is missing, there is no triangle, or
// working memory could not be had.
bool generate_tangent_space(const TangentSpaceContext *p_context);

// The routines below are the generator's steps, exposed so that their orders and
// tie-breaks can be checked on their own. Callers of the generator need none of them.
namespace tangent_space_internal {

// Triangle flags.
enum : int32_t {
	TRI_DEGENERATE = 1, // two corners share a position
	TRI_PARTNER_DEGENERATE = 2, // one half of a quad whose other half is degenerate, or that half
	TRI_UNRELIABLE_FRAME = 4, // no texture-space frame: contributes no direction, joins any group
	TRI_ORIENTATION_PRESERVING = 8, // signed texture-space area above 0
};

constexpr int WELD_CELLS = 2048;
constexpr uint32_t SORT_SEED = 39871946u;

struct VertexGroup {
	int32_t member_count = 0;
	int32_t *members = nullptr; // a run of the shared member buffer
	int32_t representative = -1; // corner index the group gathers around
	bool orientation = false;
};

struct TangentTriangle {
	int32_t neighbours[3]; // across edge e, from corner e to corner (e + 1) % 3; -1 for none
	VertexGroup *groups[3];
	float dir_s[3];
	float dir_t[3];
	float mag_s;
	float mag_t;
	int32_t source_face;
	int32_t flags;
	int32_t slot_offset; // index of the face's first corner in the frame array
	uint8_t corner_numbers[4]; // which face corners the triangle's corners 0, 1, 2 are
};

struct SortEdge {
	int32_t channels[3]; // smaller corner index, larger corner index, triangle
};

struct WeldEntry {
	float position[3];
	int32_t list_position;
};

// Seeded quicksorts: the seed steps once on entry to every range that is partitioned.
void sort_edges(SortEdge *p_edges, int p_first, int p_last, int p_channel, uint32_t p_seed);
void sort_indices(int32_t *p_indices, int p_first, int p_last, uint32_t p_seed);

// The seed step of both sorts.
uint32_t next_seed(uint32_t p_seed);

// Cell 0 to WELD_CELLS - 1 of p_value between p_min and p_max; 0 for a quotient that is
// not finite.
int grid_cell(float p_min, float p_max, float p_value);

// Absolute doubled texture-space area of three corners.
float uv_area_doubled(const TangentSpaceContext *p_context, const int32_t p_corners[3]);

// Fills p_count triangle records and 3 * p_count list entries from the faces of 3 or 4
// corners (quads split along their shorter diagonal). Returns the number of corners of
// the faces taken.
int build_triangle_list(TangentTriangle *p_triangles, int32_t *r_list, const TangentSpaceContext *p_context, int p_count);

// Welding: list entries whose corners agree in all eight floats end up holding one
// corner index, that of the first of them. Falls back to a direct quadratic weld when
// the grid or the scratch cannot be had.
void weld_list(int32_t *p_list, const TangentSpaceContext *p_context, int p_triangle_count);

// Welds p_entries[p_first..p_last] (inclusive) by splitting at the middle of their box.
void weld_vertices(int32_t *p_list, WeldEntry *p_entries, const TangentSpaceContext *p_context, int p_first, int p_last);

// Fills the neighbours of p_good triangles (set to -1 beforehand) of welded list
// p_list: each edge pairs with the first free edge that runs the other way in the order
// of the seeded edge sorts.
void find_neighbours(TangentTriangle *p_triangles, const int32_t *p_list, int p_good);

// Offers p_group to triangle p_triangle and, through shared edges, to the triangles
// reaching it; visits them in depth-first order on an explicit stack of at least
// 2 * triangle count + 2 entries. True when the triangle's corner joined (or was
// already in) the group.
bool assign_to_group(const int32_t *p_list, TangentTriangle *p_triangles, int p_triangle, VertexGroup *p_group, int32_t *p_stack);

// Buffers a test can make unavailable.
enum Buffer : uint32_t {
	BUFFER_TRIANGLE_LIST = 1u << 0,
	BUFFER_TRIANGLES = 1u << 1,
	BUFFER_WELD_GRID = 1u << 2, // the cell table and the three count arrays
	BUFFER_WELD_SCRATCH = 1u << 3,
	BUFFER_EDGES = 1u << 4,
	BUFFER_GROUPS = 1u << 5, // group records, member buffer and the assignment stack
	BUFFER_FRAMES = 1u << 6,
	BUFFER_SUB_GROUP_SCRATCH = 1u << 7,
	BUFFER_SUB_GROUP_MEMBERS = 1u << 8,
	BUFFER_DEGENERATE_TABLE = 1u << 9, // first good corner of each corner index
	BUFFER_EDGE_BUCKETS = 1u << 10, // the edge records' bucket table; without it the seeded sorts run in full
};

// Test hook: allocations of the buffers in p_mask fail on this thread until it is reset
// to 0. Returns the previous mask.
uint32_t set_failing_buffers(uint32_t p_mask);

// Number of allocations still held on this thread by generator calls (0 between calls).
int live_allocations();

} // namespace tangent_space_internal

#endif // ZARVO_TANGENT_SPACE_H

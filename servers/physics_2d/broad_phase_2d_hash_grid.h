#ifndef ZARVO_BROAD_PHASE_2D_HASH_GRID_H
#define ZARVO_BROAD_PHASE_2D_HASH_GRID_H

// The spatial-hash broad phase. The plane is cut into square cells; a cell holding an
// element is a bin in a chained hash table. An element enters every cell its rectangle
// touches, unless its area in cells passes a threshold: then it is a large element, a
// neighbour of everything. Two elements sharing a cell (or one of them large) and passing
// the layer test share a pair record, counted once per reason; the pair is reported only
// while their rectangles strictly overlap, and only from _check_overlaps.
//
// Rectangles whose cells cannot be walked (coordinates that are not finite or lie
// beyond the cell maths' range, or spans of more than MAX_WALK_CELLS cells) count as
// large, and queries over them scan the elements instead of the cells.

#include "core/map.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DHashGrid : public BroadPhase2DSW {
	struct PairData {
		bool colliding = false;
		int rc = 1;
		void *ud = nullptr;
	};

	struct Element {
		ID self = 0;
		CollisionObject2DSW *owner = nullptr;
		bool _static = false;
		Rect2 aabb;
		// Copies of the owner's mask and layer: a pair is released under the same test that
		// made it, whatever the owner holds now.
		uint32_t grid_mask = 0;
		uint32_t grid_layer = 0;
		int subindex = 0;
		uint64_t pass = 0;
		Map<Element *, PairData *> paired;
	};

	// A cell's coordinates packed: x in the low 32 bits, y in the high ones.
	struct PosKey {
		uint64_t key = 0;

		_FORCE_INLINE_ static PosKey make(int32_t p_x, int32_t p_y) {
			PosKey k;
			k.key = uint64_t(uint32_t(p_x)) | (uint64_t(uint32_t(p_y)) << 32);
			return k;
		}
		_FORCE_INLINE_ bool operator==(const PosKey &p_key) const { return key == p_key.key; }
	};

	struct PosBin {
		PosKey key;
		Map<Element *, int> object_set;
		Map<Element *, int> static_object_set;
		PosBin *next = nullptr;
	};

	// Cells of a rectangle, both ends inclusive.
	struct CellRange {
		int32_t from_x, from_y, to_x, to_y;
	};

public:
	// More cells than this in one rectangle or segment are not walked one by one.
	static constexpr int64_t MAX_WALK_CELLS = 1 << 16;

private:
	Map<ID, Element> element_map;
	Map<Element *, int> large_elements;

	ID current = 0;
	uint64_t pass = 1;

	uint32_t hash_table_size = 0;
	PosBin **hash_table = nullptr;

	int cell_size = 0;
	int large_object_min_surface = 0;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	_FORCE_INLINE_ Vector2 _cell_of(const Vector2 &p_point) const;
	bool _cell_range(const Rect2 &p_rect, CellRange &r_range) const;
	bool _is_large(const Rect2 &p_rect) const;
	PosBin *_find_bin(const PosKey &p_key) const;

	void _pair_attempt(Element *p_elem, Element *p_with);
	void _unpair_attempt(Element *p_elem, Element *p_with);
	void _check_overlaps(Element *p_elem);
	void _enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force_enter);
	void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force_exit);

	template <class F>
	void _cull_cell(const PosKey &p_key, F &p_test, int &r_index, int p_max_results);
	template <class F>
	void _cull_all(F &p_test, int &r_index, int p_max_results);

public:
	ID create(CollisionObject2DSW *p_object, int p_subindex = 0, const Rect2 &p_aabb = Rect2(), bool p_static = false) override;
	void move(ID p_id, const Rect2 &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObject2DSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) override;
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
			int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override {}

	uint32_t get_bucket_count() const { return hash_table_size; }
	int get_cell_size() const { return cell_size; }
	// The number of pair records an element holds, colliding or not.
	int get_pair_record_count(ID p_id) const;

	static BroadPhase2DSW *_create();

	BroadPhase2DHashGrid();
	~BroadPhase2DHashGrid() override;
};

#endif // ZARVO_BROAD_PHASE_2D_HASH_GRID_H

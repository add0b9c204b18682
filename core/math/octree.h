/*
 * Keeps elements by id in a map and files each one whose box has some extent into the octants it
 * touches; queries walk down from the root and skip subtrees whose box fails their test. Before a
 * box is inserted the root is grown around it. In the pairing form, insertion and removal count
 * references between elements that meet along a branch, and a box test on the counted pairs then
 * drives the callbacks. Queries and pair walks share the counter pass, raised before a walk so
 * that older stamps go stale.
 */
#ifndef ZARVO_OCTREE_H
#define ZARVO_OCTREE_H

// A loose octree of user objects by axis-aligned box: culling by point, segment, box and
// convex volume, and, in its pairing form, tracking of which pairs of elements have
// overlapping boxes, announced through a pair and an unpair callback.
//
// An element may sit in several octants; visit stamps make each query report it once.
// The cached-list form keeps per octant flat arrays of its elements' boxes for the
// culling loops and rebuilds them only after the octant changed.
//
// Boxes that are not finite or lie beyond MAX_COORDINATE are refused: the root grows by
// doubling towards a box and such a box would grow it without end.

#include <cmath>

#include "core/error_macros.h"
#include "core/list.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/geometry.h"
#include "core/os/memory.h"
#include "core/vector.h"

typedef uint32_t OctreeElementID;

#define OCTREE_ELEMENT_INVALID_ID 0

template <class T, bool use_pairs = false, bool use_cached_lists = false>
class Octree {
public:
	// Runs when the boxes of a referenced pair start to touch. The pointer it returns is kept with
	// the pair and handed to the unpair callback as last argument. Both callbacks run in the
	// middle of walks over pairs and octants, so they must not change this octree.
	typedef void *(*PairCallback)(void *, OctreeElementID, T *, int, OctreeElementID, T *, int);
	typedef void (*UnpairCallback)(void *, OctreeElementID, T *, int, OctreeElementID, T *, int, void *);

	static constexpr real_t MAX_COORDINATE = 1e14f;

private:
	enum {
		NEG = 0,
		POS = 1,
	};

	// Key of an unordered pair: the smaller id goes to A, so (7, 3) and (3, 7) both give A = 3, B
	// = 7 and find the same entry.
	struct PairKey {
		union {
			struct {
				OctreeElementID A;
				OctreeElementID B;
			};
			uint64_t key;
		};
		_FORCE_INLINE_ bool operator<(const PairKey &p_pair) const { return key < p_pair.key; }
		_FORCE_INLINE_ PairKey(OctreeElementID p_A, OctreeElementID p_B) {
			if (p_A < p_B) {
				A = p_A;
				B = p_B;
			} else {
				B = p_A;
				A = p_B;
			}
		}
		_FORCE_INLINE_ PairKey() {
			key = 0;
		}
	};

	struct Element;

	struct CachedList {
		LocalArray<AABB> aabbs;
		LocalArray<Element *> elements;
	};

	struct Octant {
		// Cached for FAST plane check.
		AABB aabb;
		uint64_t last_pass = 0;
		Octant *parent = nullptr;
		Octant *children[8] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
		int children_count = 0;
		// Slot in parent->children, -1 for the root. Bit 0 of the slot means the upper half in x,
		// bit 1 in y, bit 2 in z.
		int parent_index = -1;

		List<Element *> pairable_elements;
		List<Element *> elements;

		// Cached-list form: copies of the boxes of both lists, rebuilt when dirty.
		CachedList clist_pairable;
		CachedList clist;
		// Must be set when an element joins or leaves the lists or its box changes, or culls would
		// test old copies.
		bool dirty = true;

		void update_cached_lists() {
			if (!dirty) {
				return;
			}
			for (int kind = 0; kind < 2; kind++) {
				List<Element *> &source = kind == 0 ? pairable_elements : elements;
				CachedList &target = kind == 0 ? clist_pairable : clist;
				target.aabbs.clear();
				target.elements.clear();
				for (typename List<Element *>::Element *I = source.front(); I; I = I->next()) {
					target.aabbs.push_back(I->get()->aabb);
					target.elements.push_back(I->get());
				}
			}
			dirty = false;
		}
	};

	struct PairData;

	struct Element {
		Octree *octree = nullptr;
		T *userdata = nullptr;
		int subindex = 0;
		bool pairable = false;
		uint32_t pairable_mask = 0;
		uint32_t pairable_type = 0;
		uint64_t last_pass = 0;
		OctreeElementID _id = 0;
		// The octant whose subtree holds all of the element's placements; move starts its climb
		// here. It must be null before an insertion from scratch, which sets it anew.
		Octant *common_parent = nullptr;
		AABB aabb;
		AABB container_aabb;
		List<PairData *> pair_list;

		struct OctantOwner {
			Octant *octant = nullptr;
			typename List<Element *>::Element *E = nullptr;
		};
		List<OctantOwner> octant_owners;
	};

	// Two elements that met along a branch of the tree, touching or not. refcount is the number of
	// meetings still held, intersect the result of the last box test, and eA and eB are the pair's
	// nodes in the pair_list of A and of B.
	struct PairData {
		int refcount = 0;
		bool intersect = false;
		Element *A = nullptr;
		Element *B = nullptr;
		void *ud = nullptr;
		typename List<PairData *>::Element *eA = nullptr;
		typename List<PairData *>::Element *eB = nullptr;
	};

	typedef Map<OctreeElementID, Element> ElementMap;
	typedef Map<PairKey, PairData> PairMap;
	// Octant lists and pairs point at the elements stored here, so an entry must keep its address
	// and may be erased only after _remove_element has taken it out of the tree.
	ElementMap element_map;
	PairMap pair_map;

	PairCallback pair_callback = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *pair_callback_userdata = nullptr;
	void *unpair_callback_userdata = nullptr;

	// The next id to hand out. Starting at 1 keeps 0 free as OCTREE_ELEMENT_INVALID_ID.
	OctreeElementID last_element_id = 1;
	uint64_t pass = 1;

	// Edge of the first root, which then grows by doubling; it must be above 0, as doubling 0 gets
	// nowhere.
	real_t unit_size;
	Octant *root = nullptr;
	int octant_count = 0;
	int pair_count = 0;
	int octant_elements_limit = 0;

	// One side above 0 is enough, so flat boxes count. An element without any extent stays
	// registered by id but out of the tree, unseen by culls and pairs.
	static _FORCE_INLINE_ bool has_surface(const AABB &p_aabb) {
		return p_aabb.size.x > 0 || p_aabb.size.y > 0 || p_aabb.size.z > 0;
	}
	// Touching counts: 0 to 1 and 1 to 2 intersect, so an element that ends on the border of two
	// octants can be filed in both.
	static _FORCE_INLINE_ bool aabb_intersects_inclusive(const AABB &p_a, const AABB &p_b) {
		for (int i = 0; i < 3; i++) {
			if (p_a.position[i] > (p_b.position[i] + p_b.size[i])) {
				return false;
			}
			if ((p_a.position[i] + p_a.size[i]) < p_b.position[i]) {
				return false;
			}
		}
		return true;
	}
	// S.min <= T.min and S.max > T.max on every axis.
	static _FORCE_INLINE_ bool aabb_encloses(const AABB &p_s, const AABB &p_t) {
		for (int i = 0; i < 3; i++) {
			// Negated comparisons make NaN give false. The upper side is strict: a box from 0 to 1
			// does not fit an octant from 0 to 1.
			if (!(p_s.position[i] <= p_t.position[i]) || !(p_s.position[i] + p_s.size[i] > p_t.position[i] + p_t.size[i])) {
				return false;
			}
		}
		return true;
	}
	static _FORCE_INLINE_ AABB aabb_merge(const AABB &p_a, const AABB &p_b) {
		Vector3 beg_1 = p_a.position;
		Vector3 beg_2 = p_b.position;
		Vector3 end_1 = p_a.position + p_a.size;
		Vector3 end_2 = p_b.position + p_b.size;
		Vector3 min, max;
		for (int i = 0; i < 3; i++) {
			min[i] = (beg_1[i] < beg_2[i]) ? beg_1[i] : beg_2[i];
			max[i] = (end_1[i] > end_2[i]) ? end_1[i] : end_2[i];
		}
		return AABB(min, max - min);
	}
	static _FORCE_INLINE_ bool aabb_has_point(const AABB &p_aabb, const Vector3 &p_point) {
		for (int i = 0; i < 3; i++) {
			if (p_point[i] < p_aabb.position[i] || p_point[i] > p_aabb.position[i] + p_aabb.size[i]) {
				return false;
			}
		}
		return true;
	}
	// The negated comparisons refuse NaN. The end is checked as well: a position and a size of
	// 9e13 each pass, but their sum 1.8e14 does not.
	static bool aabb_is_acceptable(const AABB &p_aabb) {
		for (int i = 0; i < 3; i++) {
			if (!(std::fabs(p_aabb.position[i]) <= MAX_COORDINATE) || !(std::fabs(p_aabb.size[i]) <= MAX_COORDINATE) ||
					!(std::fabs(p_aabb.position[i] + p_aabb.size[i]) <= MAX_COORDINATE)) {
				return false;
			}
		}
		return true;
	}

	// False means outside, true only that no gap was found: the planes and the three box axes are
	// tested, but no axes built from edges, so a box near an edge of the volume may pass without
	// touching it. Plane normals must point outwards.
	static _FORCE_INLINE_ bool convex_intersects_aabb(const AABB &p_aabb, const Plane *p_planes, int p_plane_count,
			const Vector3 *p_points, int p_point_count) {
		Vector3 half_extents = p_aabb.size * 0.5f;
		Vector3 ofs = p_aabb.position + half_extents;
		for (int i = 0; i < p_plane_count; i++) {
			const Plane &p = p_planes[i];
			// The box corner furthest against the normal; if even that lies above the plane, the
			// whole box is outside. For a normal along +x it is a corner at -half_extents.x.
			Vector3 point(
					(p.normal.x > 0) ? -half_extents.x : half_extents.x,
					(p.normal.y > 0) ? -half_extents.y : half_extents.y,
					(p.normal.z > 0) ? -half_extents.z : half_extents.z);
			point += ofs;
			if (p.normal.dot(point) > p.d) {
				return false;
			}
		}
		// Separating axes of the box against the corners of the volume.
		Vector3 bmin = ofs - half_extents;
		Vector3 bmax = ofs + half_extents;
		for (int axis = 0; axis < 3; axis++) {
			int bad_point_counts_positive = 0;
			int bad_point_counts_negative = 0;
			for (int k = 0; k < p_point_count; k++) {
				if (p_points[k][axis] > bmax[axis]) {
					bad_point_counts_positive++;
				}
				if (p_points[k][axis] < bmin[axis]) {
					bad_point_counts_negative++;
				}
			}
			// All corners beyond one side of the box leave a gap on this axis. With no corners 0
			// == 0 would reject every box; cull_convex returns before that.
			if (bad_point_counts_negative == p_point_count) {
				return false;
			}
			if (bad_point_counts_positive == p_point_count) {
				return false;
			}
		}
		return true;
	}

	// Announces only a change between apart and touching. pair_count follows even without
	// callbacks; ud is written only when a pair callback is set.
	_FORCE_INLINE_ void _pair_check(PairData *p_pair) {
		bool intersect = aabb_intersects_inclusive(p_pair->A->aabb, p_pair->B->aabb);
		if (intersect != p_pair->intersect) {
			if (intersect) {
				if (pair_callback) {
					p_pair->ud = pair_callback(pair_callback_userdata, p_pair->A->_id, p_pair->A->userdata, p_pair->A->subindex,
							p_pair->B->_id, p_pair->B->userdata, p_pair->B->subindex);
				}
				pair_count++;
			} else {
				if (unpair_callback) {
					unpair_callback(unpair_callback_userdata, p_pair->A->_id, p_pair->A->userdata, p_pair->A->subindex,
							p_pair->B->_id, p_pair->B->userdata, p_pair->B->subindex, p_pair->ud);
				}
				pair_count--;
			}
			p_pair->intersect = intersect;
		}
	}

	// Takes one reference on the pair, creating it on the first meeting. A new pair counts as not
	// touching and stays silent until _element_check_pairs tests the boxes after the insertion.
	_FORCE_INLINE_ void _pair_reference(Element *p_A, Element *p_B) {
		if (p_A == p_B || (p_A->userdata == p_B->userdata && p_A->userdata)) {
			return;
		}
		if (!(p_A->pairable_type & p_B->pairable_mask) && !(p_B->pairable_type & p_A->pairable_mask)) {
			return; // Neither wants the other.
		}
		PairKey key(p_A->_id, p_B->_id);
		typename PairMap::Element *E = pair_map.find(key);
		if (!E) {
			PairData pdata;
			pdata.refcount = 1;
			pdata.A = p_A;
			pdata.B = p_B;
			pdata.intersect = false;
			E = pair_map.insert(key, pdata);
			E->get().eA = p_A->pair_list.push_back(&E->get());
			E->get().eB = p_B->pair_list.push_back(&E->get());
		} else {
			E->get().refcount++;
		}
	}

	// Gives back one reference; the last one ends the pair and, if it was touching, announces
	// that. Release walks do not repeat the userdata and mask tests of _pair_reference, so a pair
	// refused there is simply not found here.
	_FORCE_INLINE_ void _pair_unreference(Element *p_A, Element *p_B) {
		if (p_A == p_B) {
			return;
		}
		PairKey key(p_A->_id, p_B->_id);
		typename PairMap::Element *E = pair_map.find(key);
		if (!E) {
			return; // No pair: nothing to release.
		}
		E->get().refcount--;
		if (E->get().refcount == 0) {
			// Bye pair.
			if (E->get().intersect) {
				if (unpair_callback) {
					unpair_callback(unpair_callback_userdata, p_A->_id, p_A->userdata, p_A->subindex, p_B->_id, p_B->userdata,
							p_B->subindex, E->get().ud);
				}
				pair_count--;
			}
			// eA is a node in the stored A's list. The caller may pass the two the other way
			// round, so they are put in stored order before the nodes are erased.
			if (p_A == E->get().B) {
				// Swapped.
				Element *t = p_A;
				p_A = p_B;
				p_B = t;
			}
			p_A->pair_list.erase(E->get().eA);
			p_B->pair_list.erase(E->get().eB);
			pair_map.erase(E);
		}
	}

	_FORCE_INLINE_ void _element_check_pairs(Element *p_element) {
		typename List<PairData *>::Element *E = p_element->pair_list.front();
		while (E) {
			_pair_check(E->get());
			E = E->next();
		}
	}

	// Undoes root growth: an empty root with one child hands over to that child, and one with none
	// leaves no root. An empty root with more children stays, as it joins them.
	_FORCE_INLINE_ void _optimize() {
		while (root && root->children_count < 2 && root->elements.size() == 0 && root->pairable_elements.size() == 0) {
			Octant *new_root = nullptr;
			if (root->children_count == 1) {
				for (int i = 0; i < 8; i++) {
					if (root->children[i]) {
						new_root = root->children[i];
						root->children[i] = nullptr;
						break;
					}
				}
				ERR_FAIL_COND(!new_root);
				new_root->parent = nullptr;
				new_root->parent_index = -1;
			}
			free_object(root);
			octant_count--;
			root = new_root;
		}
	}

	// The pairable flag picks the list, so it must not change while the element is in the tree, or
	// removal would look in the wrong list.
	List<Element *> &_list_of(Octant *p_octant, const Element *p_element) {
		return (use_pairs && p_element->pairable) ? p_octant->pairable_elements : p_octant->elements;
	}

	// Files the element here or recurses into the children it touches, creating them as needed. It
	// takes pair references in every octant passed and, at a placement, also in the subtree below,
	// so elements at different depths still meet. The starting octant must enclose the box, or
	// parts of it would be filed nowhere.
	void _insert_element(Element *p_element, Octant *p_octant) {
		real_t element_size = real_t(double(MAX(MAX(p_element->aabb.size.x, p_element->aabb.size.y), p_element->aabb.size.z)) * 1.01);
		List<Element *> &matching = _list_of(p_octant, p_element);

		// Stays once 1.01 times the largest side is above a quarter of the edge. With a limit of
		// 0, size 1 and edge 8, 1.01 > 2 fails; the child has edge 4, 1.01 > 1 holds, and the
		// element stops there. The descent ends because the largest side is above 0, which callers
		// check with has_surface. Octants are cubes, so size.x stands for all axes.
		if (matching.size() < octant_elements_limit || element_size > (p_octant->aabb.size.x / 4)) {
			// At its size the element stays here.
			typename Element::OctantOwner owner;
			owner.octant = p_octant;
			owner.E = matching.push_back(p_element);
			p_octant->dirty = true;
			p_element->octant_owners.push_back(owner);

			if (p_element->common_parent == nullptr) {
				p_element->common_parent = p_octant;
				p_element->container_aabb = p_octant->aabb;
			} else {
				p_element->container_aabb = aabb_merge(p_element->container_aabb, p_octant->aabb);
			}

			if (use_pairs && p_octant->children_count > 0) {
				// A fresh pass makes each element of the subtree count once per placement, however
				// many octants it sits in; _unpair_element releases it the same way.
				pass++;
				for (int i = 0; i < 8; i++) {
					if (p_octant->children[i]) {
						_pair_element(p_element, p_octant->children[i]);
					}
				}
			}
		} else {
			// Passed down to the children it touches.
			bool candidate = p_element->common_parent == nullptr;
			int splits = 0;
			for (int i = 0; i < 8; i++) {
				if (p_octant->children[i]) {
					if (aabb_intersects_inclusive(p_octant->children[i]->aabb, p_element->aabb)) {
						_insert_element(p_element, p_octant->children[i]);
						splits++;
					}
				} else {
					AABB aabb = p_octant->aabb;
					aabb.size *= 0.5f;
					if (i & 1) {
						aabb.position.x += aabb.size.x;
					}
					if (i & 2) {
						aabb.position.y += aabb.size.y;
					}
					if (i & 4) {
						aabb.position.z += aabb.size.z;
					}
					if (aabb_intersects_inclusive(aabb, p_element->aabb)) {
						Octant *child = new_object<Octant>();
						p_octant->children[i] = child;
						child->parent = p_octant;
						child->parent_index = i;
						child->aabb = aabb;
						p_octant->children_count++;
						_insert_element(p_element, child);
						octant_count++;
						splits++;
					}
				}
			}
			// The recursion has already set common_parent to something deeper. If several children
			// took the element, this octant is the lowest above them all and replaces it. When
			// candidate is false, an earlier branch had set it, and the octant where the branches
			// part decides.
			if (candidate && splits > 1) {
				p_element->common_parent = p_octant;
			}
		}

		// Runs also in octants that only hand the element down, because elements held higher up
		// can touch it too. Where it is kept, the element meets itself, which _pair_reference
		// ignores.
		if (use_pairs) {
			for (typename List<Element *>::Element *E = p_octant->pairable_elements.front(); E; E = E->next()) {
				_pair_reference(p_element, E->get());
			}
			if (p_element->pairable) {
				// And always test non-pairable if element is pairable.
				for (typename List<Element *>::Element *E = p_octant->elements.front(); E; E = E->next()) {
					_pair_reference(p_element, E->get());
				}
			}
		}
	}

	// Doubles the root until it encloses the box, switching sides so that it spreads around the
	// origin: with unit size 1 each axis goes from 0..1 to -1..1, -1..3, -5..3. An existing root
	// is wrapped as slot 0 or 7 of a new one, so elements keep their placements.
	void _ensure_valid_root(const AABB &p_aabb) {
		if (!root) {
			// Octree is empty.
			AABB base(Vector3(), Vector3(1.0, 1.0, 1.0) * unit_size);
			while (!aabb_encloses(base, p_aabb)) {
				if (Math::abs(base.position.x + base.size.x) <= Math::abs(base.position.x)) {
					// Grow towards positive.
					base.size *= 2.0f;
				} else {
					base.position -= base.size;
					base.size *= 2.0f;
				}
				if (base.size.x > 1e15) {
					report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"base.size.x > 1e15\" is true.");
					break;
				}
			}
			root = new_object<Octant>();
			root->parent = nullptr;
			root->parent_index = -1;
			root->aabb = base;
			octant_count++;
		} else {
			AABB base = root->aabb;
			while (!aabb_encloses(base, p_aabb)) {
				if (double(base.size.x) > 1e15) {
					report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"base.size.x > 1e15\" is true.");
					return;
				}
				Octant *gp = new_object<Octant>();
				octant_count++;
				root->parent = gp;
				if (Math::abs(base.position.x + base.size.x) <= Math::abs(base.position.x)) {
					// Grow towards positive.
					base.size *= 2.0f;
					gp->aabb = base;
					gp->children[0] = root;
					root->parent_index = 0;
				} else {
					base.position -= base.size;
					base.size *= 2.0f;
					gp->aabb = base;
					gp->children[(1 << 0) | (1 << 1) | (1 << 2)] = root;
					root->parent_index = (1 << 0) | (1 << 1) | (1 << 2);
				}
				gp->children_count = 1;
				root = gp;
			}
		}
	}

	// Deletes an empty octant; false (reported) when its slot in the parent is broken.
	bool _delete_octant(Octant *p_octant) {
		if (p_octant == root) {
			root = nullptr;
		} else {
			ERR_FAIL_INDEX_V(p_octant->parent_index, 8, false);
			p_octant->parent->children[p_octant->parent_index] = nullptr;
			p_octant->parent->children_count--;
		}
		free_object(p_octant);
		octant_count--;
		return true;
	}

	// Walks up from p_octant (to p_limit, not included), releasing the element's pairs
	// with the octants' elements and deleting octants left empty. True when any octant
	// was deleted.
	bool _remove_element_pair_and_remove_empty_octants(Element *p_element, Octant *p_octant, Octant *p_limit = nullptr) {
		// The element's own node must already be out of the list, or its octant would never count
		// as empty. In the pairing form the walk goes on past octants that stay, since references
		// were taken in the octants above too; without pairs it ends at the first that stays.
		bool octant_removed = false;
		while (p_octant && p_octant != p_limit) {
			Octant *parent = p_octant->parent;
			bool holds = p_octant->elements.size() > 0 || p_octant->pairable_elements.size() > 0;
			if (use_pairs) {
				bool released = false;
				// An earlier walk of this pass has already released the pairs here and above. The
				// octant may have become empty since, and only then does the walk go on, to delete
				// it.
				if (p_octant->last_pass == pass) {
					if (p_octant->children_count) {
						return octant_removed;
					}
				} else {
					for (typename List<Element *>::Element *E = p_octant->pairable_elements.front(); E; E = E->next()) {
						_pair_unreference(p_element, E->get());
					}
					if (p_element->pairable) {
						for (typename List<Element *>::Element *E = p_octant->elements.front(); E; E = E->next()) {
							_pair_unreference(p_element, E->get());
						}
					}
					p_octant->last_pass = pass;
					released = true;
					if (p_octant->children_count) {
						p_octant = parent;
						continue;
					}
				}
				if (holds) {
					if (!released) {
						return octant_removed;
					}
					p_octant = parent;
					continue;
				}
			} else if (p_octant->children_count || holds) {
				return octant_removed;
			}
			if (!_delete_octant(p_octant)) {
				return octant_removed;
			}
			octant_removed = true;
			p_octant = parent;
		}
		return octant_removed;
	}

	// Mirror of _pair_element: releases one reference for each element met in the subtree. The
	// caller raises pass first, once per placement, to match the counting on insertion.
	void _unpair_element(Element *p_element, Octant *p_octant) {
		// Always test pairable.
		typename List<Element *>::Element *E = p_octant->pairable_elements.front();
		while (E) {
			if (E->get()->last_pass != pass) {
				// Only remove ONE reference.
				_pair_unreference(p_element, E->get());
				E->get()->last_pass = pass;
			}
			E = E->next();
		}
		if (p_element->pairable) {
			// And always test non-pairable if element is pairable.
			E = p_octant->elements.front();
			while (E) {
				if (E->get()->last_pass != pass) {
					// Only remove ONE reference.
					_pair_unreference(p_element, E->get());
					E->get()->last_pass = pass;
				}
				E = E->next();
			}
		}
		p_octant->last_pass = pass;
		if (p_octant->children_count == 0) {
			return; // Small optimization for leafs.
		}
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i]) {
				_unpair_element(p_element, p_octant->children[i]);
			}
		}
	}

	void _pair_element(Element *p_element, Octant *p_octant) {
		// Always test pairable.
		typename List<Element *>::Element *E = p_octant->pairable_elements.front();
		while (E) {
			if (E->get()->last_pass != pass) {
				_pair_reference(p_element, E->get());
				E->get()->last_pass = pass;
			}
			E = E->next();
		}
		if (p_element->pairable) {
			// And always test non-pairable if element is pairable.
			E = p_octant->elements.front();
			while (E) {
				if (E->get()->last_pass != pass) {
					_pair_reference(p_element, E->get());
					E->get()->last_pass = pass;
				}
				E = E->next();
			}
		}
		p_octant->last_pass = pass;
		if (p_octant->children_count == 0) {
			return; // Small optimization for leafs.
		}
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i]) {
				_pair_element(p_element, p_octant->children[i]);
			}
		}
	}

	// Takes the element out of all its octants and drops its pairs, with unpair callbacks for
	// those that touched. It may delete octants up to and including the root. The box, pairable
	// flag and common_parent stay as they were for the caller to change.
	void _remove_element(Element *p_element) {
		pass++; // Will do a new pass for this.
		typename List<typename Element::OctantOwner>::Element *I = p_element->octant_owners.front();
		// FIRST, remove the pairs: every octant's subtree below the placement.
		for (; I; I = I->next()) {
			Octant *o = I->get().octant;
			pass++;
			if (use_pairs) {
				for (int i = 0; i < 8; i++) {
					if (o->children[i]) {
						_unpair_element(p_element, o->children[i]);
					}
				}
			}
			_list_of(o, p_element).erase(I->get().E);
			o->dirty = true;
			_remove_element_pair_and_remove_empty_octants(p_element, o);
		}
		p_element->octant_owners.clear();
		if (use_pairs) {
			int remaining = p_element->pair_list.size();
			ERR_FAIL_COND(remaining);
		}
	}

	// Collects hits until p_result_max is reached, with no sign that more exist. The caller must
	// have raised pass, and the box of the starting octant is not tested.
	void _cull_convex(Octant *p_octant, const Plane *p_planes, int p_plane_count, const Vector3 *p_points, int p_point_count,
			T **p_result_array, int *p_result_idx, int p_result_max, uint32_t p_mask) {
		if (*p_result_idx == p_result_max) {
			return; // Pointless.
		}
		if (use_cached_lists) {
			p_octant->update_cached_lists();
		}
		for (int kind = 0; kind < 2; kind++) {
			if (use_cached_lists) {
				const CachedList &cl = kind == 0 ? p_octant->clist : p_octant->clist_pairable;
				for (uint32_t i = 0; i < cl.aabbs.size(); i++) {
					Element *e = cl.elements[i];
					// In the pairing form an element of type 0, the default of create, matches no
					// mask and is never returned.
					if (e->last_pass == pass || (use_pairs && !(e->pairable_type & p_mask))) {
						continue;
					}
					if (convex_intersects_aabb(cl.aabbs[i], p_planes, p_plane_count, p_points, p_point_count)) {
						e->last_pass = pass;
						if (*p_result_idx < p_result_max) {
							p_result_array[*p_result_idx] = e->userdata;
							(*p_result_idx)++;
						} else {
							return; // Pointless to continue.
						}
					}
				}
			} else {
				const List<Element *> &list = kind == 0 ? p_octant->elements : p_octant->pairable_elements;
				for (const typename List<Element *>::Element *I = list.front(); I; I = I->next()) {
					Element *e = I->get();
					if (e->last_pass == pass || (use_pairs && !(e->pairable_type & p_mask))) {
						continue;
					}
					if (convex_intersects_aabb(e->aabb, p_planes, p_plane_count, p_points, p_point_count)) {
						e->last_pass = pass;
						if (*p_result_idx < p_result_max) {
							p_result_array[*p_result_idx] = e->userdata;
							(*p_result_idx)++;
						} else {
							return; // Pointless to continue.
						}
					}
				}
			}
		}
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i] &&
					convex_intersects_aabb(p_octant->children[i]->aabb, p_planes, p_plane_count, p_points, p_point_count)) {
				_cull_convex(p_octant->children[i], p_planes, p_plane_count, p_points, p_point_count, p_result_array,
						p_result_idx, p_result_max, p_mask);
			}
		}
	}

	// The shared walk of the box, segment and point queries: p_test tells whether a box
	// passes.
	template <class F>
	void _cull(Octant *p_octant, const F &p_test, T **p_result_array, int *p_result_idx, int p_result_max,
			int *p_subindex_array, uint32_t p_mask) {
		if (*p_result_idx == p_result_max) {
			return; // Pointless.
		}
		if (use_cached_lists) {
			p_octant->update_cached_lists();
		}
		for (int kind = 0; kind < 2; kind++) {
			const CachedList &cl = kind == 0 ? p_octant->clist : p_octant->clist_pairable;
			const List<Element *> &list = kind == 0 ? p_octant->elements : p_octant->pairable_elements;
			const typename List<Element *>::Element *I = list.front();
			int count = use_cached_lists ? int(cl.aabbs.size()) : list.size();
			for (int i = 0; i < count; i++) {
				Element *e = use_cached_lists ? cl.elements[i] : I->get();
				const AABB &box = use_cached_lists ? cl.aabbs[i] : e->aabb;
				if (!use_cached_lists) {
					I = I->next();
				}
				if (e->last_pass == pass || (use_pairs && !(e->pairable_type & p_mask))) {
					continue;
				}
				if (p_test(box)) {
					e->last_pass = pass;
					if (*p_result_idx < p_result_max) {
						p_result_array[*p_result_idx] = e->userdata;
						if (p_subindex_array) {
							p_subindex_array[*p_result_idx] = e->subindex;
						}
						(*p_result_idx)++;
					} else {
						return; // Pointless to continue.
					}
				}
			}
		}
		for (int i = 0; i < 8; i++) {
			// Skipping a child loses nothing: an element is filed in the children its box touches,
			// so the part a query hits is found through another child.
			if (p_octant->children[i] && p_test(p_octant->children[i]->aabb)) {
				_cull(p_octant->children[i], p_test, p_result_array, p_result_idx, p_result_max, p_subindex_array, p_mask);
			}
		}
	}

	void _free_octant(Octant *p_octant) {
		// Iterative: a deep tree must not exhaust the stack.
		LocalArray<Octant *> stack;
		stack.push_back(p_octant);
		while (stack.size()) {
			Octant *o = stack[stack.size() - 1];
			stack.resize(stack.size() - 1);
			for (int i = 0; i < 8; i++) {
				if (o->children[i]) {
					stack.push_back(o->children[i]);
				}
			}
			free_object(o);
			octant_count--;
		}
	}

public:
	// 0 (reported) for a box that is not finite or too far out.
	OctreeElementID create(T *p_userdata, const AABB &p_aabb = AABB(), int p_subindex = 0, bool p_pairable = false,
			uint32_t p_pairable_type = 0, uint32_t pairable_mask = 1) {
		ERR_FAIL_COND_V_MSG(!aabb_is_acceptable(p_aabb), OCTREE_ELEMENT_INVALID_ID, "The box is not finite or too far out.");
		typename ElementMap::Element *E = element_map.insert(last_element_id++, Element());
		Element &e = E->get();
		e.aabb = p_aabb;
		e.userdata = p_userdata;
		e.subindex = p_subindex;
		e.last_pass = 0;
		e.octree = this;
		e.pairable = p_pairable;
		e.pairable_type = p_pairable_type;
		e.pairable_mask = pairable_mask;
		e._id = last_element_id - 1;
		if (has_surface(p_aabb)) {
			_ensure_valid_root(p_aabb);
			_insert_element(&e, root);
			if (use_pairs) {
				_element_check_pairs(&e);
			}
		}
		return last_element_id - 1;
	}

	void move(OctreeElementID p_id, const AABB &p_aabb) {
		typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND(!E);
		ERR_FAIL_COND_MSG(!aabb_is_acceptable(p_aabb), "The box is not finite or too far out.");
		Element &e = E->get();

		bool old_has_surf = has_surface(e.aabb);
		bool new_has_surf = has_surface(p_aabb);

		if (old_has_surf != new_has_surf) {
			if (old_has_surf) {
				_remove_element(&e); // Removing.
				e.common_parent = nullptr;
				e.aabb = AABB();
				_optimize();
			} else {
				_ensure_valid_root(p_aabb); // Inserting.
				e.common_parent = nullptr;
				e.aabb = p_aabb;
				_insert_element(&e, root);
				if (use_pairs) {
					_element_check_pairs(&e);
				}
			}
			return;
		}
		if (!old_has_surf) {
			return; // Doing nothing.
		}

		// Still inside one of its octants, so nothing but the box changes. The merged box
		// of several octants is not enough: two diagonal neighbours' merge covers octants
		// the element is not in, and culls there would miss it.
		bool enclosed = false;
		for (typename List<typename Element::OctantOwner>::Element *F = e.octant_owners.front(); F && !enclosed; F = F->next()) {
			enclosed = aabb_encloses(F->get().octant->aabb, p_aabb);
		}
		if (enclosed) {
			e.aabb = p_aabb;
			if (use_cached_lists) {
				for (typename List<typename Element::OctantOwner>::Element *F = e.octant_owners.front(); F; F = F->next()) {
					F->get().octant->dirty = true;
				}
			}
			// References depend on the octants, not on the exact box, so they still hold; only the
			// overlap of each pair is tested again.
			if (use_pairs) {
				_element_check_pairs(&e);
			}
			return;
		}

		// Growing the root may put new octants above the old one, which the climb from
		// common_parent can reach. It ends at the root at the latest, as that encloses both boxes.
		AABB combined = aabb_merge(e.aabb, p_aabb);
		_ensure_valid_root(combined);

		ERR_FAIL_COND(e.octant_owners.front() == nullptr);

		// Find what will be the new common parent: the first ancestor that encloses.
		List<typename Element::OctantOwner> owners = e.octant_owners; // Save the octant owners.
		Octant *common_parent = e.common_parent;
		ERR_FAIL_COND(!common_parent);

		pass++;
		while (common_parent && !aabb_encloses(common_parent->aabb, p_aabb)) {
			common_parent = common_parent->parent;
		}
		ERR_FAIL_COND(!common_parent);

		// Prepare for reinsert.
		e.octant_owners.clear();
		e.common_parent = nullptr;
		e.aabb = p_aabb;

		// Inserting before the old placements are released keeps the count of a lasting pair above
		// 0, so it is not announced as ended and begun again. References in octants above this one
		// are left alone, as the element stays below them.
		_insert_element(&e, common_parent); // Reinsert from this point.

		// One pass for the whole loop, so old octants with shared ancestors release the references
		// taken there once.
		pass++;
		for (typename List<typename Element::OctantOwner>::Element *F = owners.front(); F;) {
			Octant *o = F->get().octant;
			typename List<typename Element::OctantOwner>::Element *N = F->next();
			_list_of(o, &e).erase(F->get().E);
			o->dirty = true;
			// The walk stops after common_parent. True means that o itself is gone, since an
			// octant that stays keeps its parents from being empty; owners is left with the
			// survivors.
			if (_remove_element_pair_and_remove_empty_octants(&e, o, common_parent->parent)) {
				owners.erase(F);
			}
			F = N;
		}

		if (use_pairs) {
			// Unpair child elements in anything that survived.
			for (typename List<typename Element::OctantOwner>::Element *F = owners.front(); F; F = F->next()) {
				Octant *o = F->get().octant;
				// Erase children pairs, unref ONCE.
				pass++;
				for (int i = 0; i < 8; i++) {
					if (o->children[i]) {
						_unpair_element(&e, o->children[i]);
					}
				}
			}
			_element_check_pairs(&e);
		}
		_optimize();
	}

	void set_pairable(OctreeElementID p_id, bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1) {
		typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND(!E);
		Element &e = E->get();
		if (p_pairable == e.pairable && e.pairable_type == p_pairable_type && e.pairable_mask == p_pairable_mask) {
			return; // No changes, return.
		}
		if (has_surface(e.aabb)) {
			// Removal must see the old pairable flag, which picks the lists to erase from and
			// unpair with. All pairs end here, so those that still fit are announced anew after
			// the reinsertion.
			_remove_element(&e);
		}
		e.pairable = p_pairable;
		e.pairable_type = p_pairable_type;
		e.pairable_mask = p_pairable_mask;
		e.common_parent = nullptr;
		if (has_surface(e.aabb)) {
			_ensure_valid_root(e.aabb);
			_insert_element(&e, root);
			if (use_pairs) {
				_element_check_pairs(&e);
			}
		}
	}

	bool is_pairable(OctreeElementID p_id) const {
		const typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND_V(!E, false);
		return E->get().pairable;
	}
	T *get(OctreeElementID p_id) const {
		const typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND_V(!E, nullptr);
		return E->get().userdata;
	}
	int get_subindex(OctreeElementID p_id) const {
		const typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND_V(!E, -1);
		return E->get().subindex;
	}

	void erase(OctreeElementID p_id) {
		typename ElementMap::Element *E = element_map.find(p_id);
		ERR_FAIL_COND(!E);
		Element &e = E->get();
		if (has_surface(e.aabb)) {
			_remove_element(&e);
		}
		element_map.erase(p_id);
		_optimize();
	}

	// Planes that yield no corner points give 0 hits. The count never exceeds p_result_max, so a
	// full array may mean that more elements matched.
	int cull_convex(const Vector<Plane> &p_convex, T **p_result_array, int p_result_max, uint32_t p_mask = 0xFFFFFFFF) {
		if (!root || p_convex.size() == 0) {
			return 0;
		}
		Vector<Vector3> convex_points = Geometry::convex_corner_points(p_convex.ptr(), p_convex.size());
		if (convex_points.size() == 0) {
			return 0;
		}
		int result_count = 0;
		pass++;
		_cull_convex(root, p_convex.ptr(), p_convex.size(), convex_points.ptr(), convex_points.size(), p_result_array,
				&result_count, p_result_max, p_mask);
		return result_count;
	}

	int cull_aabb(const AABB &p_aabb, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
			uint32_t p_mask = 0xFFFFFFFF) {
		if (!root) {
			return 0;
		}
		int result_count = 0;
		pass++;
		_cull(root, [&p_aabb](const AABB &p_box) { return aabb_intersects_inclusive(p_box, p_aabb); }, p_result_array,
				&result_count, p_result_max, p_subindex_array, p_mask);
		return result_count;
	}

	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, T **p_result_array, int p_result_max,
			int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) {
		if (!root) {
			return 0;
		}
		int result_count = 0;
		pass++;
		_cull(root, [&p_from, &p_to](const AABB &p_box) { return p_box.intersects_segment(p_from, p_to); }, p_result_array,
				&result_count, p_result_max, p_subindex_array, p_mask);
		return result_count;
	}

	// Faces count as inside, so a point on the border of two octants leads into both; the stamps
	// keep an element from being reported twice.
	int cull_point(const Vector3 &p_point, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
			uint32_t p_mask = 0xFFFFFFFF) {
		if (!root) {
			return 0;
		}
		int result_count = 0;
		pass++;
		_cull(root, [&p_point](const AABB &p_box) { return aabb_has_point(p_box, p_point); }, p_result_array,
				&result_count, p_result_max, p_subindex_array, p_mask);
		return result_count;
	}

	// Only later changes are announced: pairs already touching are not replayed and keep the ud
	// they have.
	void set_pair_callback(PairCallback p_callback, void *p_userdata) {
		pair_callback = p_callback;
		pair_callback_userdata = p_userdata;
	}
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
		unpair_callback = p_callback;
		unpair_callback_userdata = p_userdata;
	}

	// 0 below 0, 8096 above 1, else b^4 * 8096.
	void set_balance(float p_bal) {
		// The fourth power keeps low settings small: 0.5 gives 0.0625 * 8096 = 506, and 0.1 gives
		// 0.8096, cut to 0. The limit acts on later insertions; placed elements stay where they
		// are.
		if (p_bal < 0) {
			octant_elements_limit = 0;
		} else if (p_bal > 1) {
			octant_elements_limit = 8096;
		} else {
			float v = p_bal * p_bal * p_bal * p_bal;
			octant_elements_limit = int(v * 8096);
		}
	}
	int get_split_threshold() const { return octant_elements_limit; }
	int get_octant_count() const { return octant_count; }
	int get_pair_count() const { return pair_count; }
	AABB get_root_box() const { return root ? root->aabb : AABB(); }

	explicit Octree(real_t p_unit_size = 1.0) :
			unit_size(p_unit_size) {}
	Octree(const Octree &) = delete;
	Octree &operator=(const Octree &) = delete;
	// Frees the octants; elements and pairs go with their maps. No unpair callback runs and
	// userdata is not touched.
	~Octree() {
		if (root) {
			_free_octant(root);
		}
		root = nullptr;
	}
};

#endif // ZARVO_OCTREE_H

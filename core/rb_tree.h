#ifndef ZARVO_RB_TREE_H
#define ZARVO_RB_TREE_H

// The red-black tree under Map and Set. Everything that does not look at keys (linking,
// threading, rotations, rebalancing, unlinking) lives here once, out of line, for every
// key and value type; the templates only search, allocate and free.
//
// Layout: every tree hangs from a dummy root element, allocated with the first insertion
// and freed when the container empties. The real root is the dummy root's left child, so
// rotations and splices treat it like any other child. Every absent child of every tree
// is the one shared sentinel below; it is never written after start-up, so trees of any
// type may be used on different threads at the same time.

#include "core/typedefs.h"

// The part of an element the tree shape needs: colour and the three tree links. The
// shared sentinel is a bare record of this type.
struct RBNode {
	int color;
	RBNode *right;
	RBNode *left;
	RBNode *parent;
};

// An element without its key and value: the tree links plus the in-order threading,
// which makes walking forwards and backwards one pointer step each.
struct RBElement : RBNode {
	RBElement *_next;
	RBElement *_prev;
};

// The sentinel of every Map and Set: black, all three links pointing to itself. It is
// initialised as a constant, so it is valid before any static constructor runs.
extern RBNode rb_tree_sentinel;

// Where the consistency reports of a tree point. Map and Set report the same texts, each
// under its own source name and lines.
struct RBReportSite {
	const char *file;
	int set_color_line;
	int erase_fix_line;
	int erase_nil_line;
	int erase_red_line;
};

// Default order of Map and Set keys: the key type's own less-than. A comparator is a
// stateless type with a static `less`.
template <class T>
struct MapComparator {
	static _FORCE_INLINE_ bool less(const T &p_a, const T &p_b) { return p_a < p_b; }
};

class RBTree {
public:
	enum {
		RED = 0,
		BLACK = 1,
	};

	// The whole state of a Map or Set.
	struct Data {
		RBElement *_root = nullptr; // the dummy root, or null while the container is empty
		RBNode *_nil = &rb_tree_sentinel;
		int size_cache = 0;
	};

	// Readies a freshly allocated dummy root.
	static void init_root(Data &p_data, RBElement *p_root);

	// Links p_new as the left or right child of p_parent (found by the caller's search;
	// the dummy root when the tree is empty), threads it, counts it and rebalances.
	static void insert(Data &p_data, RBElement *p_new, RBNode *p_parent, bool p_as_left, const RBReportSite &p_site);

	// Unlinks p_node from the tree and the thread and uncounts it; the caller frees it.
	// False when the tree is found broken and p_node had to stay where it is.
	static bool _erase(Data &p_data, RBElement *p_node, const RBReportSite &p_site);

	static RBElement *first(const Data &p_data);
	static RBElement *last(const Data &p_data);

	// Checks every structural invariant: red-black rules, parent links, the thread
	// against the in-order walk, the count and the untouched sentinel. For tests and
	// debugging; walks the whole tree.
	static bool validate(const Data &p_data);

private:
	static void _set_color(const Data &p_data, RBNode *p_node, int p_color, const RBReportSite &p_site);
	static void rotate_left(RBNode *p_node, const RBNode *p_nil);
	static void rotate_right(RBNode *p_node, const RBNode *p_nil);
	static void insert_rebalance(Data &p_data, RBNode *p_node, const RBReportSite &p_site);
	static void _erase_fix_rb(Data &p_data, RBNode *p_sibling, const RBReportSite &p_site);
	static int black_height(const Data &p_data, const RBNode *p_node, const RBNode *p_parent);
};

#endif // ZARVO_RB_TREE_H

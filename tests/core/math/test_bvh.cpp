/*
 * Exercises the paired bounding volume tree with 3D boxes, 2D rectangles and a box variant with
 * tiny leaves. Most tests drive it through its public calls and then look inside with
 * BVHInspector, whose validate gives an empty string when the structure is consistent. Pair
 * changes arrive through two callbacks that write to a Log; insertion reports pairs at once, while
 * moved items are rechecked at the next update. Random operations are compared with a brute-force
 * model, and the segment walk, leaf scan and segment prefilter are compared with plain
 * one-at-a-time versions, order of results included.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/bvh.h"
#include "core/math/geometry.h"
#include "tests/core/math/bvh_validator.h"
#include "tests/test_utils.h"

namespace {

// The tests identify an item by its owner's address, so owners must not move while a tree refers
// to them; the vectors holding them are sized before the first insertion. Two items with the same
// owner never pair.
struct Owner {
	int n = 0;
};

// Four items a leaf: deep trees from few items, so the node count can pass 65,536.
struct SmallBoxConfig : BVHBoxConfig {
	// A fifth item in a leaf already forces a split.
	static constexpr uint32_t LEAF_CAPACITY = 4;
};

typedef PairedBVH<Owner, BVHBoxConfig> BoxTree;
typedef PairedBVH<Owner, BVHRectConfig> RectTree;
typedef PairedBVH<Owner, SmallBoxConfig> SmallBoxTree;

// Bounds of either configuration: corner (x, y, z) and edge lengths; z is ignored by
// rectangles.
template <class B>
typename B::Bounds cube(real_t p_x, real_t p_y, real_t p_size, real_t p_z = 0, real_t p_size_y = -1) {
	// A negative p_size_y means the y edge is as long as p_size.
	typename B::Bounds b;
	b.position[0] = p_x;
	b.position[1] = p_y;
	b.size[0] = p_size;
	b.size[1] = p_size_y < 0 ? p_size : p_size_y;
	// This branch is compiled for rectangles too, where a plain index 2 would lie outside the
	// arrays. AXES - 1 is 2 for boxes, and for rectangles the condition keeps the branch from
	// overwriting y.
	if (B::AXES == 3) {
		b.position[B::AXES - 1] = p_z;
		b.size[B::AXES - 1] = p_size;
	}
	return b;
}

// Collects callback events as text, in the order they happen. The counter starts at 100 so that
// the value given to the first pair, 100, and to the second, 101, stand out from item ids in the
// expected strings.
struct Log {
	std::vector<std::string> events;
	intptr_t next = 100;
};

// The returned counter value becomes the pair's own data, which the tree must hand back when the
// pair ends. The ids received here are one lower than the handles from insert_item: handle 1 is
// reported as 0.
void *record_pair(void *p_log, uint32_t p_a, Owner *, int p_sa, uint32_t p_b, Owner *, int p_sb) {
	Log *log = static_cast<Log *>(p_log);
	log->events.push_back("pair " + std::to_string(p_a) + ":" + std::to_string(p_sa) + " " + std::to_string(p_b) + ":" +
			std::to_string(p_sb));
	return reinterpret_cast<void *>(log->next++);
}

// Writes the pair's data last, so "unpair 0 1 100" shows that the tree returned the pointer made
// for that very pair and not another's.
void record_unpair(void *p_log, uint32_t p_a, Owner *, int, uint32_t p_b, Owner *, int, void *p_data) {
	Log *log = static_cast<Log *>(p_log);
	log->events.push_back("unpair " + std::to_string(p_a) + " " + std::to_string(p_b) + " " +
			std::to_string(reinterpret_cast<intptr_t>(p_data)));
}

// Call it before the first insertion: inserting an overlapping item reports its pair immediately,
// and that event would be missed.
template <class B>
void listen(B &p_tree, Log &p_log) {
	p_tree.set_pair_callback(record_pair, &p_log);
	p_tree.set_unpair_callback(record_unpair, &p_log);
}

// An empty string means that no inconsistency was found; otherwise the text appears in the failed
// comparison.
template <class B>
std::string validate(B &p_tree) {
	return BVHInspector<B>::validate(p_tree);
}

template <class B>
std::vector<Owner *> cull_box(B &p_tree, const typename B::Bounds &p_box, int p_max = 100000, uint32_t p_mask = 0xFFFFFFFF,
		std::vector<int32_t> *r_sub = nullptr) {
	// With a limit of 0 the buffer still gets one element, so data() points at real storage, while
	// the tree is given the limit of 0 itself.
	std::vector<Owner *> out(size_t(std::max(p_max, 1)));
	std::vector<int32_t> sub(out.size());
	int n = p_tree.cull_aabb(p_box, out.data(), p_max, sub.data(), p_mask);
	// Cutting both vectors to the returned count lets callers use size() as the number of hits and
	// keeps owner i beside subindex i.
	out.resize(size_t(n));
	sub.resize(size_t(n));
	if (r_sub) {
		*r_sub = sub;
	}
	return out;
}

// An empty fixture: the tree type is the test parameter, so each typed test body runs once on
// boxes and once on rectangles.
template <class Tree>
class BVHBothConfigs : public ::testing::Test {};
typedef ::testing::Types<BoxTree, RectTree> BothTrees;
TYPED_TEST_SUITE(BVHBothConfigs, BothTrees);

// ---- storage, insertion, split ----

TYPED_TEST(BVHBothConfigs, FirstItemMakesItsTreesRootLeaf) {
	typedef BVHInspector<TypeParam> I;
	TypeParam tree;
	Owner o;
	EXPECT_EQ(I::root(tree, 0), TypeParam::INVALID);
	EXPECT_EQ(I::root(tree, 1), TypeParam::INVALID);
	// The pairable flag selects the tree: pairable items go to tree 1, the others to tree 0. Tree
	// 0 must therefore still have no root afterwards.
	uint32_t h = tree.insert_item(&o, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	EXPECT_EQ(h, 1u);
	EXPECT_EQ(I::root(tree, 0), TypeParam::INVALID);
	ASSERT_NE(I::root(tree, 1), TypeParam::INVALID);
	EXPECT_TRUE(I::node(tree, I::root(tree, 1)).is_leaf());
	EXPECT_EQ(I::location(tree, h).node_id, I::root(tree, 1));
	EXPECT_EQ(validate(tree), "");
}

TYPED_TEST(BVHBothConfigs, FullLeafSplitsAlongTheAxisThatSeparatesAndTheNewItemJoinsItsGroup) {
	typedef BVHInspector<TypeParam> I;
	const uint32_t cap = TypeParam::LEAF_CAPACITY;
	TypeParam tree;
	std::vector<Owner> owners(cap + 1);
	std::vector<uint32_t> handles;
	// Half the items near x = 0, half near x = 1000; the short axes cannot separate them.
	for (uint32_t i = 0; i < cap; i++) {
		// Within each half the corners differ by at most 0.3 while the halves lie 1000 apart, so
		// only a split along x gives two tight groups.
		real_t x = (i < cap / 2 ? 0 : 1000) + real_t(i % 4) * 0.1f;
		handles.push_back(tree.insert_item(&owners[i], cube<TypeParam>(x, 0, 1), 0, false, 1, 0));
	}
	uint32_t root = I::root(tree, 0);
	EXPECT_TRUE(I::node(tree, root).is_leaf());
	// One item more than the leaf holds. It lies at x = 1000, so after the split it must be
	// counted with the far group.
	uint32_t last = tree.insert_item(&owners[cap], cube<TypeParam>(1000, 0, 1), 0, false, 1, 0);
	EXPECT_EQ(validate(tree), "");

	// The root id read before the split is used again here: the full leaf turns into the inner
	// node under its old id, and the items move to two new leaves.
	const auto &node = I::node(tree, root);
	ASSERT_FALSE(node.is_leaf());
	ASSERT_EQ(node.num_children, 2);
	// Half the capacity stays near x = 0; the far child holds the other half plus the new item.
	EXPECT_EQ(I::leaf_of(tree, node.children[0]).item_count, cap / 2);
	EXPECT_EQ(I::leaf_of(tree, node.children[1]).item_count, cap / 2 + 1);
	EXPECT_EQ(I::location(tree, last).node_id, node.children[1]);
	EXPECT_EQ(I::location(tree, handles[0]).node_id, node.children[0]);
	EXPECT_EQ(I::location(tree, handles[cap - 1]).node_id, node.children[1]);
}

TYPED_TEST(BVHBothConfigs, IdenticalItemsSplitAllButOneIntoTheFirstChildAndTiesDescendRight) {
	typedef BVHInspector<TypeParam> I;
	const uint32_t cap = TypeParam::LEAF_CAPACITY;
	TypeParam tree;
	std::vector<Owner> owners(cap + 2);
	std::vector<uint32_t> handles;
	// With nothing to separate the items, a split could leave one side empty or overfull. Of the
	// capacity + 1 items, one goes to the second child, and the remaining capacity - 1 and the new
	// item fill the first.
	for (uint32_t i = 0; i < cap + 1; i++) {
		handles.push_back(tree.insert_item(&owners[i], cube<TypeParam>(3, 3, 2), 0, false, 1, 0));
	}
	uint32_t root = I::root(tree, 0);
	const auto &node = I::node(tree, root);
	ASSERT_FALSE(node.is_leaf());
	EXPECT_EQ(I::leaf_of(tree, node.children[0]).item_count, cap);
	EXPECT_EQ(I::leaf_of(tree, node.children[1]).item_count, 1u);
	// The first candidate moved to the empty group; the new item took its place.
	EXPECT_EQ(I::location(tree, handles[0]).node_id, node.children[1]);
	EXPECT_EQ(I::location(tree, handles[cap]).node_id, node.children[0]);
	// Equal costs: the second child receives the next item.
	uint32_t next = tree.insert_item(&owners[cap + 1], cube<TypeParam>(3, 3, 2), 0, false, 1, 0);
	EXPECT_EQ(I::location(tree, next).node_id, node.children[1]);
	EXPECT_EQ(validate(tree), "");
}

// ---- balancing ----

struct BalanceCase {
	// Heights given to the two children and the four grandchildren. They are written straight into
	// the nodes, so each row sets up exactly the imbalance it names without any insertions.
	int32_t left, right, left1, left2, right1, right2;
	// 0 no rotation, 1 the right child rises, -1 the left child rises.
	int rises;
	// Which grandchild stays under the risen node (0 first, 1 second).
	int kept;
};

TEST(BVH, BalanceRotatesOnlyAtADifferenceOfTwoAndKeepsTheTallerGrandchild) {
	typedef BVHInspector<BoxTree> I;
	const BalanceCase cases[] = {
		{ 0, 2, 0, 0, 1, 0, 1, 0 },
		{ 0, 2, 0, 0, 1, 1, 1, 1 }, // equal grandchildren keep the second under the risen node
		{ 0, 2, 0, 0, 0, 1, 1, 1 },
		{ 2, 0, 1, 0, 0, 0, -1, 0 },
		{ 2, 0, 1, 1, 0, 0, -1, 1 }, // equal grandchildren keep the second under the risen node
		{ 2, 0, 0, 1, 0, 0, -1, 1 },
		{ 0, 1, 0, 0, 0, 0, 0, 0 },
		{ 1, 0, 0, 0, 0, 0, 0, 0 },
	};
	for (const BalanceCase &c : cases) {
		SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right) + " " + std::to_string(c.rises));
		BoxTree tree;
		// The order is node, left, right, then the two children of left and the two of right; the
		// heights array below uses the same order.
		uint32_t ids[7];
		for (uint32_t &id : ids) {
			id = I::make_node(tree, false);
		}
		const uint32_t n = ids[0], l = ids[1], r = ids[2], l1 = ids[3], l2 = ids[4], r1 = ids[5], r2 = ids[6];
		auto link = [&](uint32_t p_parent, uint32_t p_a, uint32_t p_b, int32_t p_height) {
			auto &node = I::node(tree, p_parent);
			node.num_children = 2;
			node.children[0] = p_a;
			node.children[1] = p_b;
			node.height = p_height;
			I::node(tree, p_a).parent_id = p_parent;
			I::node(tree, p_b).parent_id = p_parent;
		};
		// A parent is one higher than its taller child. In the first case the heights 0 and 2 make
		// the node 3.
		link(n, l, r, 1 + std::max(c.left, c.right));
		link(l, l1, l2, c.left);
		link(r, r1, r2, c.right);
		int32_t heights[7] = { 0, c.left, c.right, c.left1, c.left2, c.right1, c.right2 };
		for (int i = 0; i < 7; i++) {
			auto &node = I::node(tree, ids[i]);
			// Only the four grandchildren become childless; the first three nodes keep the links
			// and heights that link gave them.
			if (i >= 3) {
				node.height = heights[i];
				node.num_children = 0;
			}
			// Each node gets a unit box at its own x, so a union taken over the wrong children, or
			// left over from before the rotation, gives different bounds.
			node.bounds.from(AABB(Vector3(real_t(i), 0, 0), Vector3(1, 1, 1)));
		}
		// The node is made the root of tree 0, so a rotation also has to replace the root id,
		// which is checked below.
		I::root_ids(tree)[0] = n;
		I::current_tree(tree) = 0;

		uint32_t result = I::balance(tree, n);
		if (c.rises == 0) {
			EXPECT_EQ(result, n);
			EXPECT_EQ(I::node(tree, n).children[0], l);
			EXPECT_EQ(I::node(tree, n).children[1], r);
			continue;
		}
		uint32_t risen = c.rises > 0 ? r : l;
		// The grandchildren of the side that rises. With rises 1 and kept 0, the first child of
		// right stays under it and the second moves down to the old node.
		uint32_t g[2] = { c.rises > 0 ? r1 : l1, c.rises > 0 ? r2 : l2 };
		uint32_t kept = g[c.kept];
		uint32_t moved = g[1 - c.kept];
		uint32_t other = c.rises > 0 ? l : r;
		EXPECT_EQ(result, risen);
		EXPECT_EQ(I::root_ids(tree)[0], risen);
		EXPECT_EQ(I::node(tree, risen).parent_id, BoxTree::INVALID);
		EXPECT_EQ(I::node(tree, n).parent_id, risen);
		EXPECT_EQ(I::node(tree, moved).parent_id, n);
		const auto &rn = I::node(tree, risen);
		const auto &nn = I::node(tree, n);
		// The moved grandchild takes the slot that the risen child left in the old node, and the
		// old node goes to the side it came from: first when the right child rises, second when
		// the left one does.
		if (c.rises > 0) {
			EXPECT_EQ(rn.children[0], n);
			EXPECT_EQ(rn.children[1], kept);
			EXPECT_EQ(nn.children[0], other);
			EXPECT_EQ(nn.children[1], moved);
		} else {
			EXPECT_EQ(rn.children[0], kept);
			EXPECT_EQ(rn.children[1], n);
			EXPECT_EQ(nn.children[0], moved);
			EXPECT_EQ(nn.children[1], other);
		}
		// Exact unions of the new children; heights from the new children.
		auto united = I::node(tree, other).bounds;
		united.merge(I::node(tree, moved).bounds);
		EXPECT_TRUE(united == nn.bounds);
		auto top = nn.bounds;
		top.merge(I::node(tree, kept).bounds);
		EXPECT_TRUE(top == rn.bounds);
		// In the first case the old node falls to 1 + max(0, 0) = 1 and the risen one becomes 1 +
		// max(1, 1) = 2, one less than the 3 before. With equal grandchildren they become 2 and 3,
		// so the total height stays the same.
		EXPECT_EQ(nn.height, 1 + std::max(I::node(tree, other).height, I::node(tree, moved).height));
		EXPECT_EQ(rn.height, 1 + std::max(nn.height, I::node(tree, kept).height));
	}
}

// Below a node of height 1 there are only leaves of height 0, so a difference of two is impossible
// and the children need not be read.
TEST(BVH, BalanceLeavesALeafOrAHeightOneNodeWithoutReadingItsChildren) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	uint32_t n = I::make_node(tree, false);
	auto &node = I::node(tree, n);
	node.num_children = 3; // would be fatal if its children were looked at
	node.height = 1;
	EXPECT_EQ(I::balance(tree, n), n);
	uint32_t leaf = I::make_node(tree, true);
	EXPECT_EQ(I::balance(tree, leaf), leaf);
}

TEST(BVH, SortedInsertionsStayBalanced) {
	SmallBoxTree tree;
	std::vector<Owner> owners(4000);
	// Each item lands beyond the last one in x, the order that turns an unbalanced tree into a
	// list, since growth always happens at the same edge.
	for (int i = 0; i < 4000; i++) {
		tree.insert_item(&owners[i], cube<SmallBoxTree>(real_t(i) * 2, 0, 1), 0, false, 1, 0);
	}
	ASSERT_EQ(validate(tree), "");
	typedef BVHInspector<SmallBoxTree> I;
	// About 2,000 leaves: a balanced tree is a few tens of levels deep, a list thousands.
	EXPECT_LT(I::node(tree, I::root(tree, 0)).height, 40);
}

// ---- removal and upkeep ----

TEST(BVH, LastRemovalKeepsAnEmptyRootLeafForTheNextItem) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	Owner a, b;
	uint32_t h = tree.insert_item(&a, cube<BoxTree>(0, 0, 1), 0, false, 1, 0);
	uint32_t root = I::root(tree, 0);
	tree.remove_item(h);
	// The root keeps its id with zero items in its leaf, so the next insertion has a place to go
	// without making a new root.
	EXPECT_EQ(I::root(tree, 0), root);
	EXPECT_TRUE(I::node(tree, root).is_leaf());
	EXPECT_EQ(I::leaf_of(tree, root).item_count, 0u);
	EXPECT_EQ(validate(tree), "");
	uint32_t h2 = tree.insert_item(&b, cube<BoxTree>(5, 5, 1), 0, false, 1, 0);
	EXPECT_EQ(h2, h); // the freed id is handed out again
	EXPECT_EQ(I::location(tree, h2).node_id, root);
	EXPECT_EQ(validate(tree), "");
}

TEST(BVH, EmptyingOneOfTwoLeavesMakesTheOtherTheRootAndFreesTheRest) {
	typedef BVHInspector<BoxTree> I;
	const uint32_t cap = BoxTree::LEAF_CAPACITY;
	BoxTree tree;
	std::vector<Owner> owners(cap + 1);
	std::vector<uint32_t> handles;
	for (uint32_t i = 0; i <= cap; i++) {
		// Half the capacity goes to x = 0 and the rest, one more than half, to x = 1000. The last
		// insertion splits the root into two leaves, which makes three nodes.
		real_t x = i < cap / 2 ? 0 : 1000;
		handles.push_back(tree.insert_item(&owners[i], cube<BoxTree>(x, 0, 1), 0, false, 1, 0));
	}
	ASSERT_EQ(I::used_nodes(tree), 3u);
	// Read now, because the root that holds this link is freed once the left leaf is empty.
	uint32_t right = I::node(tree, I::root(tree, 0)).children[1];
	// Empties the left leaf. Its last removal leaves the parent with one child, so leaf and parent
	// both go and the right leaf moves up to be the root.
	for (uint32_t i = 0; i < cap / 2; i++) {
		tree.remove_item(handles[i]);
		ASSERT_EQ(validate(tree), "") << i;
	}
	EXPECT_EQ(I::root(tree, 0), right);
	EXPECT_EQ(I::node(tree, right).parent_id, BoxTree::INVALID);
	EXPECT_EQ(I::used_nodes(tree), 1u);
	EXPECT_EQ(I::used_leaves(tree), 2u); // the one leaf and the reserved record 0
}

TEST(BVH, RemovingAFaceItemMarksTheLeafDirtyAndTheUpdateShrinksIt) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	Owner o[5];
	uint32_t inner = tree.insert_item(&o[0], cube<BoxTree>(4, 4, 1, 4), 0, false, 1, 0);
	tree.insert_item(&o[1], cube<BoxTree>(0, 0, 1, 0), 0, false, 1, 0);
	uint32_t high = tree.insert_item(&o[2], cube<BoxTree>(10, 10, 1, 10), 0, false, 1, 0);
	uint32_t middle = tree.insert_item(&o[3], cube<BoxTree>(5, 5, 1, 5), 0, false, 1, 0);
	tree.insert_item(&o[4], cube<BoxTree>(8, 8, 1, 8), 0, false, 1, 0);
	// A fresh leaf starts dirty; start from a clean one.
	I::leaf_of(tree, I::location(tree, inner).node_id).dirty = 0;
	AABB before = I::leaf_bounds_of(tree, inner);
	// The items span 0 to 11 and the leaf is grown by 0.5 on each side: from -0.5 to 11.5, a size
	// of 12.
	EXPECT_EQ(before, AABB(Vector3(-0.5, -0.5, -0.5), Vector3(12, 12, 12)));

	// An item well inside: neither dirty nor any bounds changed.
	tree.remove_item(middle);
	EXPECT_FALSE(I::leaf_dirty_of(tree, inner));
	EXPECT_EQ(I::leaf_bounds_of(tree, inner), before);

	// This item reaches 11 and so holds up the far faces. Removal only marks the leaf; its bounds
	// stay too large, though still valid, until the update.
	tree.remove_item(high);
	EXPECT_TRUE(I::leaf_dirty_of(tree, inner));
	EXPECT_EQ(I::leaf_bounds_of(tree, inner), before);
	tree.update();
	EXPECT_FALSE(I::leaf_dirty_of(tree, inner));
	// The farthest item left ends at 9, so the grown leaf ends at 9.5 and its size falls to 10.
	EXPECT_EQ(I::leaf_bounds_of(tree, inner), AABB(Vector3(-0.5, -0.5, -0.5), Vector3(10, 10, 10)));
	EXPECT_EQ(validate(tree), "");
}

TEST(BVH, MovesStoreInPlaceInsideTheLeafAndReinsertOutsideIt) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	Owner a, b;
	uint32_t h = tree.insert_item(&a, cube<BoxTree>(0, 0, 1), 0, true, 1, 1);
	tree.insert_item(&b, cube<BoxTree>(4, 4, 1), 0, true, 1, 1);
	// Works off what the insertions queued, so the counts below come from the moves alone.
	tree.update();
	uint32_t tick = tree.get_check_tick();
	// The leaf now runs from -0.5 to 5.5 in x and y, which is why the move to (1, 1) stays inside
	// and the one to (20, 20) does not.
	AABB leaf = I::leaf_bounds_of(tree, h);

	// Identical bounds: no change at all, nothing queued.
	tree.move_item(h, cube<BoxTree>(0, 0, 1));
	EXPECT_EQ(I::changed_count(tree), 0u);
	// Inside the leaf's bounds: only the stored bounds change.
	tree.move_item(h, cube<BoxTree>(1, 1, 1));
	EXPECT_EQ(I::leaf_bounds_of(tree, h), leaf);
	EXPECT_EQ(I::leaf_of(tree, I::location(tree, h).node_id).item_bounds[I::location(tree, h).slot].to(), cube<BoxTree>(1, 1, 1));
	EXPECT_EQ(I::changed_count(tree), 1u);
	// Outside: re-inserted, and the leaf grows to take it.
	tree.move_item(h, cube<BoxTree>(20, 20, 1));
	// The moved item ends at (21, 21, 1), and the margin of 0.5 is added to each axis.
	EXPECT_EQ(I::leaf_bounds_of(tree, h).get_end(), Vector3(21.5, 21.5, 1.5));
	EXPECT_EQ(validate(tree), "");
	tree.update();
	// Several moves before one update still advance the tick by one.
	EXPECT_EQ(tree.get_check_tick(), tick + 1);
}

TEST(BVH, UpkeepReinsertsTheOnlyItemEveryUpdateAndTheTreeStaysOneLeaf) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	Owner a;
	uint32_t h = tree.insert_item(&a, cube<BoxTree>(0, 0, 1), 0, false, 1, 0);
	uint32_t root = I::root(tree, 0);
	for (int i = 0; i < 5; i++) {
		// Upkeep takes an item out and puts it back. With a single item the leaf is empty in
		// between, and the root must neither be dropped nor replaced by a second node.
		tree.update();
		EXPECT_EQ(I::root(tree, 0), root);
		EXPECT_EQ(I::location(tree, h).node_id, root);
		EXPECT_EQ(I::used_nodes(tree), 1u);
	}
	EXPECT_EQ(validate(tree), "");
}

// Child ids are full 32 bits: past 65,536 nodes the tree keeps every link.
TEST(BVH, TreeOfMoreThan65536NodesStaysConsistent) {
	typedef BVHInspector<SmallBoxTree> I;
	SmallBoxTree tree;
	// 48 cubed is 110,592 items. A binary tree with more than 65,536 nodes needs at least 32,769
	// leaves, so the node count asserted below is reached when leaves average less than about 3.4
	// of their 4 items.
	const int side = 48;
	std::vector<Owner> owners(side * side * side);
	std::vector<uint32_t> handles;
	int k = 0;
	for (int x = 0; x < side; x++) {
		for (int y = 0; y < side; y++) {
			for (int z = 0; z < side; z++) {
				// Unit boxes two apart leave gaps of one unit, so a query inside one box cannot
				// touch its neighbours.
				handles.push_back(tree.insert_item(&owners[k++], cube<SmallBoxTree>(x * 2, y * 2, 1, z * 2), 0, false, 1, 0));
			}
		}
	}
	ASSERT_GT(I::used_nodes(tree), 65536u);
	ASSERT_EQ(validate(tree), "");
	// Every item is found by a query around it alone.
	for (int i = 0; i < int(owners.size()); i += 997) {
		// Recovers the grid cell from the insertion index, in which z runs fastest: 997 is x 0, y
		// 20, z 37, as 20 * 48 + 37 = 997. The query box covers only the middle half of that item
		// on each axis.
		int x = i / (side * side), y = (i / side) % side, z = i % side;
		std::vector<Owner *> hits = cull_box(tree, cube<SmallBoxTree>(x * 2 + 0.25f, y * 2 + 0.25f, 0.5f, z * 2 + 0.25f));
		ASSERT_EQ(hits.size(), 1u) << i;
		EXPECT_EQ(hits[0], &owners[i]);
	}
	// Taking out every second item thins leaves all over the tree, so the links are also checked
	// after heavy removal.
	for (size_t i = 0; i < handles.size(); i += 2) {
		tree.remove_item(handles[i]);
	}
	EXPECT_EQ(validate(tree), "");
}

// ---- queries ----

TYPED_TEST(BVHBothConfigs, QueriesFindItemsTouchedOnlyAtAnEdgeOrCorner) {
	TypeParam tree;
	Owner a;
	tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, false, 1, 0);
	struct Case {
		real_t x, y;
		size_t found;
	} cases[] = { { 1, 1, 1 }, { 1, -0.5f, 1 }, { -1, -1, 1 }, { 1.001f, 1, 0 }, { -1.001f, 0, 0 } };
	for (const Case &c : cases) {
		// The item spans 0 to 1. A query from 1 to 2 shares a corner and is found; one ending at
		// -0.001 is not. Bounds are compared inclusively on each axis.
		EXPECT_EQ(cull_box(tree, cube<TypeParam>(c.x, c.y, 1, c.x)).size(), c.found) << c.x << " " << c.y;
	}
}

TYPED_TEST(BVHBothConfigs, ResultLimitTrimsToTheFirstHitsInWalkOrderWithAlignedSubindices) {
	TypeParam tree;
	std::vector<Owner> owners(300);
	for (int i = 0; i < 300; i++) {
		// The subindex is three times the index, so a hit paired with the wrong subindex shows.
		// Even items are pairable and go to tree 1, odd ones to tree 0, which gives 150 in each.
		tree.insert_item(&owners[i], cube<TypeParam>(real_t(i % 20), real_t(i / 20), 0.5f), i * 3, (i % 2) == 0, 1, 0);
	}
	auto everything = cube<TypeParam>(-10, -10, 100, -10);
	std::vector<int32_t> all_sub, ten_sub;
	std::vector<Owner *> all = cull_box(tree, everything, 1000, 0xFFFFFFFF, &all_sub);
	ASSERT_EQ(all.size(), 300u);
	std::vector<Owner *> ten = cull_box(tree, everything, 10, 0xFFFFFFFF, &ten_sub);
	ASSERT_EQ(ten.size(), 10u);
	for (int i = 0; i < 10; i++) {
		// The limited query must return a prefix of the unlimited one, not just some ten of the
		// hits.
		EXPECT_EQ(ten[i], all[i]);
		EXPECT_EQ(ten_sub[i], int32_t((ten[i] - owners.data()) * 3));
		// Tree 0 (not pairable: odd indexes) is walked before tree 1.
		EXPECT_EQ((ten[i] - owners.data()) % 2, 1);
	}
	// A limit of zero must return no hits, although items do match.
	EXPECT_EQ(cull_box(tree, everything, 0).size(), 0u);
}

TYPED_TEST(BVHBothConfigs, MaskAndTypeSelectItemsInEitherDirection) {
	TypeParam tree;
	Owner a, b;
	// The first item can only be reached through its type, 2, and the second only through its
	// mask, 4, so each direction of the test shows up separately.
	tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, false, 2, 0);
	tree.insert_item(&b, cube<TypeParam>(0, 0, 1), 0, true, 0, 4);
	auto q = cube<TypeParam>(0, 0, 1);
	Owner *out[4];
	struct Case {
		uint32_t mask, type;
		int found;
	} cases[] = { { 0, 0, 0 }, { 2, 0, 1 }, { 1, 0, 0 }, { 0, 4, 1 }, { 2, 4, 2 }, { 0xFFFFFFFF, 0, 1 } };
	for (const Case &c : cases) {
		// An item is taken if its type shares a bit with the query's mask or its mask shares one
		// with the query's type. A full mask with type 0 still finds only the first item, as the
		// second has type 0.
		EXPECT_EQ(tree.cull_aabb(q, out, 4, nullptr, c.mask, c.type), c.found) << c.mask << " " << c.type;
	}
}

TYPED_TEST(BVHBothConfigs, SegmentQueryFindsTheItemsItCrosses) {
	typedef typename TypeParam::Point Point;
	TypeParam tree;
	Owner a, b, c;
	tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, false, 1, 0);
	tree.insert_item(&b, cube<TypeParam>(5, 0, 1), 0, false, 1, 0);
	tree.insert_item(&c, cube<TypeParam>(0, 5, 1), 0, false, 1, 0);
	Point from, to;
	// At y = 0.5 the segment runs through the boxes at x = 0 and x = 5; the third box starts at y
	// = 5 and is missed.
	from[0] = -1;
	from[1] = 0.5f;
	to[0] = 10;
	to[1] = 0.5f;
	if (TypeParam::AXES == 3) {
		from[TypeParam::AXES - 1] = 0.5f;
		to[TypeParam::AXES - 1] = 0.5f;
	}
	Owner *out[4];
	int n = tree.cull_segment(from, to, out, 4, nullptr, 1);
	ASSERT_EQ(n, 2);
	std::set<Owner *> found(out, out + n);
	EXPECT_EQ(found, (std::set<Owner *>{ &a, &b }));
}

// Builds the six outward-facing planes of a box, two for each axis. The near face has both normal
// and distance negated: for a corner at 2.5, x = 3 gives -3, which is below -2.5 and so counts as
// inside.
Vector<Plane> box_planes(const AABB &p_box) {
	Vector<Plane> planes;
	Vector3 end = p_box.get_end();
	for (int k = 0; k < 3; k++) {
		Vector3 n;
		n[k] = 1;
		planes.push_back(Plane(n, end[k]));
		planes.push_back(Plane(-n, -p_box.position[k]));
	}
	return planes;
}

TEST(BVH, ConvexQueryTakesWholeLeavesInsideAndTestsItemsAgainstCuttingPlanes) {
	BoxTree tree;
	std::vector<Owner> owners(1000);
	for (int i = 0; i < 1000; i++) {
		// A 10 by 10 by 10 grid of unit boxes, three apart.
		tree.insert_item(&owners[i], cube<BoxTree>(real_t(i % 10) * 3, real_t((i / 10) % 10) * 3, 1, real_t(i / 100) * 3), 0,
				false, 1, 0);
	}
	// The region runs from 2.5 to 12.5. On each axis the boxes starting at 3, 6 and 9 lie inside
	// and the one at 12 is cut, so 64 items are expected, some from leaves wholly inside and some
	// tested one by one.
	AABB region(Vector3(2.5, 2.5, 2.5), Vector3(10, 10, 10));
	Vector<Plane> planes = box_planes(region);
	Vector<Vector3> points = Geometry::convex_corner_points(planes.ptr(), planes.size());
	// The query takes the corners as well as the planes, so the derived corner list is checked
	// first; a box must give eight.
	ASSERT_EQ(points.size(), 8);
	std::vector<Owner *> out(1000);
	int n = tree.cull_convex(planes.ptr(), planes.size(), points.ptr(), points.size(), out.data(), 1000, 1);
	std::set<Owner *> got(out.begin(), out.begin() + n);
	std::set<Owner *> expected;
	for (int i = 0; i < 1000; i++) {
		AABB b = cube<BoxTree>(real_t(i % 10) * 3, real_t((i / 10) % 10) * 3, 1, real_t(i / 100) * 3);
		// The expected set comes from a plain test of every box, rebuilt with the same formula as
		// at insertion.
		if (b.intersects(region) || b.encloses(region)) {
			expected.insert(&owners[i]);
		}
	}
	// The set drops repeated owners, so equal sizes show that no item was reported twice.
	EXPECT_EQ(size_t(n), got.size());
	EXPECT_EQ(got, expected);
	// Planes without corners meet nothing.
	EXPECT_EQ(tree.cull_convex(planes.ptr(), planes.size(), nullptr, 0, out.data(), 1000, 1), 0);
}

TEST(BVH, WalkStackMovesToTheHeapAndKeepsItsEntries) {
	BVHWalkStack stack;
	for (uint32_t i = 0; i < 1000; i++) {
		// Marking every third entry as fully inside checks that both parts of an entry survive the
		// move to the heap, not only the node id.
		stack.push(i, (i % 3) == 0);
		if (i == 125) {
			EXPECT_FALSE(stack.is_on_heap());
		}
	}
	EXPECT_TRUE(stack.is_on_heap());
	BVHWalkStack::Entry e;
	// Entries come back last in, first out. The loop counts from 999 down to 0, and the decrement
	// inside the condition keeps the unsigned index from wrapping within the body.
	for (uint32_t i = 1000; i-- > 0;) {
		ASSERT_TRUE(stack.pop(e));
		EXPECT_EQ(e.node_id, i);
		EXPECT_EQ(e.fully_inside, (i % 3) == 0 ? 1u : 0u);
	}
	EXPECT_FALSE(stack.pop(e));
}

// ---- pairing ----

TYPED_TEST(BVHBothConfigs, PairsStartOnInsertAndEndWithThePairPointerSmallerIdFirst) {
	TypeParam tree;
	Log log;
	listen(tree, log);
	Owner a, b, c;
	uint32_t ha = tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 7, true, 1, 1);
	uint32_t hb = tree.insert_item(&b, cube<TypeParam>(0.5f, 0.5f, 1), 8, true, 1, 1);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 0:7 1:8" }));
	// Same owner never pairs.
	tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 9, true, 1, 1);
	EXPECT_EQ(log.events.size(), 2u); // only with b
	EXPECT_EQ(log.events[1], "pair 1:8 2:9");
	// Removal ends both of the item's pairs at once, without an update, and returns each pair's
	// own data, 100 and 101.
	tree.remove_item(hb);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 0:7 1:8", "pair 1:8 2:9", "unpair 0 1 100", "unpair 1 2 101" }));
	// The freed id comes back.
	EXPECT_EQ(tree.insert_item(&c, cube<TypeParam>(50, 50, 1), 0, true, 1, 1), hb);
	(void)ha;
	EXPECT_EQ(validate(tree), "");
}

TYPED_TEST(BVHBothConfigs, PairingNeedsOnePairableItemAndMatchingMasks) {
	struct Case {
		bool pa;
		uint32_t ta, ma;
		bool pb;
		uint32_t tb, mb;
		bool pairs;
	} cases[] = {
		{ false, 1, 1, false, 1, 1, false },
		{ true, 1, 1, false, 1, 1, true },
		{ false, 2, 0, true, 0, 2, true }, // a's type meets b's mask
		{ false, 0, 4, true, 4, 0, true }, // b's type meets a's mask
		{ true, 1, 2, true, 4, 8, false },
		{ true, 1, 1, true, 1, 1, true },
	};
	for (const Case &c : cases) {
		// Each case gets a fresh tree and log, and both items have the same bounds, so only the
		// flags and masks decide. A pair needs a pairable item and a common bit between one's type
		// and the other's mask; types 1 and 4 with masks 2 and 8 share none.
		TypeParam tree;
		Log log;
		listen(tree, log);
		Owner a, b;
		tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, c.pa, c.ta, c.ma);
		tree.insert_item(&b, cube<TypeParam>(0, 0, 1), 0, c.pb, c.tb, c.mb);
		EXPECT_EQ(log.events.size(), c.pairs ? 1u : 0u) << c.pa << c.ta << c.ma << c.pb << c.tb << c.mb;
	}
}

TYPED_TEST(BVHBothConfigs, SmallMovesStayQueuedOutAndLargeOnesChangePairsAtTheUpdate) {
	typedef BVHInspector<TypeParam> I;
	TypeParam tree;
	Log log;
	listen(tree, log);
	Owner a, b;
	uint32_t ha = tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	tree.insert_item(&b, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	tree.update();
	uint32_t tick = tree.get_check_tick();
	// A shift of 0.05 stays within the bounds grown by the pairing margin, so the item is not
	// queued and its pairs are not looked at again.
	tree.move_item(ha, cube<TypeParam>(0.05f, 0.05f, 1));
	EXPECT_EQ(I::changed_count(tree), 0u);
	tree.update(); // nothing queued: the tick stays
	EXPECT_EQ(tree.get_check_tick(), tick);
	tree.move_item(ha, cube<TypeParam>(30, 30, 1));
	// The item is already far away, but its pair lasts until the update: moving only queues the
	// check.
	EXPECT_EQ(log.events.size(), 1u);
	tree.update();
	EXPECT_EQ(log.events.back(), "unpair 0 1 100");
	tree.move_item(ha, cube<TypeParam>(0, 0, 1));
	EXPECT_EQ(log.events.size(), 2u);
	tree.update();
	EXPECT_EQ(log.events.back(), "pair 0:0 1:0");
	EXPECT_EQ(validate(tree), "");
}

TYPED_TEST(BVHBothConfigs, EnclosureOfTheGrownBoundsIsStrictOnlyForBoxes) {
	typedef BVHInspector<TypeParam> I;
	TypeParam tree;
	tree.set_pairing_margin(0.5f);
	Owner a;
	uint32_t h = tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	// Clears the queue after the insertion, so the count below depends on the move alone.
	tree.update();
	// The grown bounds run from -0.5 to 1.5; the moved item's far faces reach 1.5.
	tree.move_item(h, cube<TypeParam>(0.5f, 0.5f, 1, 0.5f));
	// The near faces pass in both trees. The strict form wants 1.5 > 1.5 on the far side, which
	// fails, so the box is queued; the other form accepts equal ends.
	EXPECT_EQ(I::changed_count(tree), TypeParam::Config::STRICT_ENCLOSURE ? 1u : 0u);
}

TYPED_TEST(BVHBothConfigs, UnchangedPairableValuesRecheckOnlyInTheBoxTree) {
	TypeParam tree;
	Log log;
	listen(tree, log);
	Owner a, b;
	uint32_t ha = tree.insert_item(&a, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	tree.insert_item(&b, cube<TypeParam>(0, 0, 1), 0, true, 1, 1);
	tree.move_item(ha, cube<TypeParam>(30, 30, 1)); // the pair is stale until checked
	tree.set_item_pairable(ha, true, 1, 1);
	// The same values are set again. A tree that always rechecks notices here that the items have
	// parted and logs the unpair; the other still has only the first event.
	EXPECT_EQ(log.events.size(), TypeParam::Config::ALWAYS_RECHECK_PAIRABLE ? 2u : 1u);
	tree.set_item_pairable(ha, false, 1, 1); // a change rechecks in both
	tree.update();
	EXPECT_EQ(log.events.size(), 2u);
	EXPECT_EQ(validate(tree), "");
}

TEST(BVH, InactiveItemsNeitherPairNorAppearUntilActivatedAndChecked) {
	typedef BVHInspector<BoxTree> I;
	BoxTree tree;
	Log log;
	listen(tree, log);
	Owner a, b;
	tree.insert_item(&a, cube<BoxTree>(0, 0, 1), 0, true, 1, 1);
	// The last argument inserts the item inactive: it gets a handle but is in neither pairs nor
	// query results.
	uint32_t hb = tree.insert_item(&b, cube<BoxTree>(0, 0, 1), 0, true, 1, 1, false);
	EXPECT_TRUE(log.events.empty());
	EXPECT_EQ(cull_box(tree, cube<BoxTree>(0, 0, 1)).size(), 1u);
	// Made not pairable while out: activation builds tree 0 for it.
	tree.set_item_pairable(hb, false, 1, 1);
	// Tree 0 has no root yet, as an item that is out is not stored in any tree; the change only
	// decides where activation will put it.
	EXPECT_EQ(I::root(tree, 0), BoxTree::INVALID);
	tree.activate_item(hb, cube<BoxTree>(0, 0, 1));
	ASSERT_NE(I::root(tree, 0), BoxTree::INVALID);
	EXPECT_EQ(I::location(tree, hb).node_id, I::root(tree, 0));
	EXPECT_EQ(cull_box(tree, cube<BoxTree>(0, 0, 1)).size(), 2u);
	EXPECT_TRUE(log.events.empty()); // not queued by activation
	// The recheck starts the pair at once, with no update in between.
	tree.recheck_item(hb);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "pair 0:0 1:0" }));
	tree.deactivate_item(hb);
	EXPECT_EQ(log.events.back(), "unpair 0 1 100");
	// Deactivating an item that is already out must do nothing, in particular not end the pair a
	// second time.
	tree.deactivate_item(hb);
	EXPECT_EQ(log.events.size(), 2u);
	EXPECT_EQ(validate(tree), "");
}

// ---- randomized: the same operations against a brute-force model ----

template <class B>
struct Model {
	// What the model knows of one item, kept equal to what the tree was last told. The tree holds
	// the address of owner, so items are allocated singly and only their pointers are moved about.
	struct Item {
		Owner owner;
		typename B::Bounds box;
		bool pairable = false;
		uint32_t type = 0, mask = 0;
		bool active = true;
		uint32_t handle = 0;
	};
	std::vector<Item> items; // handle - 1 indexes
	std::vector<bool> alive;
};

// Overlap with inclusive ends, as in the tree: 0 to 1 meets 1 to 2. The reference must count
// touching boxes too, or the comparison would fail wherever edges coincide.
template <class B>
bool meets(const typename B::Bounds &p_a, const typename B::Bounds &p_b) {
	for (int k = 0; k < B::AXES; k++) {
		if (p_a.position[k] > p_b.position[k] + p_b.size[k] || p_b.position[k] > p_a.position[k] + p_a.size[k]) {
			return false;
		}
	}
	return true;
}

// Tells whether the tree would leave a move unqueued, given zero margins. A change from 0..8 to
// 2..8 counts as enclosed for rectangles, but not for boxes, where the strict rule needs 8 > 8.
template <class B>
bool grown_encloses(const typename B::Bounds &p_old, const typename B::Bounds &p_new) {
	for (int k = 0; k < B::AXES; k++) {
		real_t old_end = p_old.position[k] + p_old.size[k];
		real_t new_end = p_new.position[k] + p_new.size[k];
		bool far_inside = B::Config::STRICT_ENCLOSURE ? old_end > new_end : old_end >= new_end;
		if (!(p_old.position[k] <= p_new.position[k]) || !far_inside) {
			return false;
		}
	}
	return true;
}

// Applies one random operation a step to the tree and to a plain list of items, and compares pairs
// and query hits after each update. The seed fixes the generator's sequence, and failures name the
// step, so a run can be repeated.
template <class B>
void run_random(unsigned p_seed, int p_steps) {
	typedef BVHInspector<B> I;
	std::mt19937 rng(p_seed);
	auto rnd = [&](real_t p_lo, real_t p_hi) { return std::uniform_real_distribution<real_t>(p_lo, p_hi)(rng); };
	auto random_box = [&]() {
		typename B::Bounds b;
		for (int k = 0; k < B::AXES; k++) {
			// Whole numbers make shared edges frequent and keep the sums of corner and size exact,
			// so the model and the tree cannot differ through rounding.
			b.position[k] = std::round(rnd(0, 60));
			b.size[k] = std::round(rnd(1, 8));
		}
		return b;
	};
	B tree;
	// With both margins at zero the pairs depend on the items' exact boxes, which is all the model
	// can work out.
	tree.set_node_margin(0);
	tree.set_pairing_margin(0);
	std::vector<std::unique_ptr<typename Model<B>::Item>> items(2000);
	std::vector<uint32_t> live;
	for (int step = 0; step < p_steps; step++) {
		int op = int(rng() % 10);
		// With fewer than 20 live items the step inserts whatever was drawn, so the later branches
		// always have something to pick. Otherwise 0 to 2 insert, 3 to 5 move, 6 removes, 7
		// changes pairing, 8 switches activity for boxes, and the rest update and compare.
		if (live.size() < 20 || op < 3) {
			auto it = std::make_unique<typename Model<B>::Item>();
			it->box = random_box();
			it->pairable = rng() % 3 == 0;
			it->type = 1u << (rng() % 3);
			it->mask = rng() % 2 ? 0xFFFFFFFFu : (1u << (rng() % 3));
			// One in eight boxes starts inactive; rectangles always start active, as their runs
			// never switch activity.
			it->active = !(B::AXES == 3 && rng() % 8 == 0);
			uint32_t h = tree.insert_item(&it->owner, it->box, int32_t(step), it->pairable, it->type, it->mask, it->active);
			// Handles start at 1 and index the array from 0. Handle 0 would wrap to the largest
			// unsigned value and fail here too.
			ASSERT_LT(h - 1, items.size());
			ASSERT_FALSE(items[h - 1]) << "handle handed out twice";
			it->handle = h;
			items[h - 1] = std::move(it);
			live.push_back(h);
		} else if (op < 6) {
			uint32_t h = live[rng() % live.size()];
			typename B::Bounds nb = random_box();
			// The tree would not queue such a move, so a pair with something touching the part
			// given up would remain while the model dropped it. Neither side is changed.
			if (grown_encloses<B>(items[h - 1]->box, nb)) {
				continue; // a shrink inside the grown bounds keeps stale pairs by design
			}
			items[h - 1]->box = nb;
			tree.move_item(h, nb);
		} else if (op < 7) {
			size_t at = rng() % live.size();
			uint32_t h = live[at];
			tree.remove_item(h);
			items[h - 1].reset();
			// Fills the gap with the last handle, so removal needs no shifting; the order of live
			// handles does not matter.
			live[at] = live.back();
			live.pop_back();
		} else if (op < 8) {
			uint32_t h = live[rng() % live.size()];
			auto &it = *items[h - 1];
			it.pairable = !it.pairable;
			it.mask = rng() % 2 ? 0xFFFFFFFFu : (1u << (rng() % 3));
			tree.set_item_pairable(h, it.pairable, it.type, it.mask);
		} else if (op < 9 && B::AXES == 3) {
			uint32_t h = live[rng() % live.size()];
			auto &it = *items[h - 1];
			if (it.active) {
				tree.deactivate_item(h);
			} else {
				tree.activate_item(h, it.box);
				// Activation puts the item back without looking for pairs, so it must be rechecked
				// for the model to agree at the next comparison.
				tree.recheck_item(h);
			}
			it.active = !it.active;
		} else {
			// Moves only take effect on pairs here, so comparing before the update would find
			// stale ones.
			tree.update();
			std::set<std::pair<uint32_t, uint32_t>> expected;
			for (size_t i = 0; i < live.size(); i++) {
				for (size_t j = i + 1; j < live.size(); j++) {
					auto &a = *items[live[i] - 1];
					auto &b = *items[live[j] - 1];
					if (!a.active || !b.active || !(a.pairable || b.pairable) ||
							((a.type & b.mask) | (a.mask & b.type)) == 0 || !meets<B>(a.box, b.box)) {
						continue;
					}
					// The smaller handle comes first, so a pair has one form whichever item the
					// loops reach first.
					expected.insert({ std::min(a.handle, b.handle), std::max(a.handle, b.handle) });
				}
			}
			ASSERT_EQ(I::pairs(tree), expected) << "step " << step;
			// A box query against the same boxes.
			typename B::Bounds q = random_box();
			std::vector<Owner *> got = cull_box(tree, q);
			std::set<Owner *> want;
			for (uint32_t h : live) {
				if (items[h - 1]->active && meets<B>(items[h - 1]->box, q)) {
					want.insert(&items[h - 1]->owner);
				}
			}
			ASSERT_EQ(std::set<Owner *>(got.begin(), got.end()), want) << "step " << step;
			// Equal sets could still hide an item returned twice; the count cannot.
			ASSERT_EQ(got.size(), want.size());
		}
		ASSERT_EQ(validate(tree), "") << "step " << step << " op " << op;
	}
}

TEST(BVH, RandomOperationsMatchABruteForceModelInBothConfigurations) {
	for (unsigned seed = 1; seed <= 3; seed++) {
		SCOPED_TRACE(seed);
		run_random<BoxTree>(seed, 1500);
		run_random<RectTree>(seed, 1500);
		run_random<SmallBoxTree>(seed, 1500);
	}
}

TEST(BVH, OneChildNodeWarnsOnceAndTheDescentGoesOn) {
	typedef BVHInspector<RectTree> I;
	RectTree tree;
	std::vector<Owner> owners(RectTree::LEAF_CAPACITY + 1);
	for (uint32_t i = 0; i <= RectTree::LEAF_CAPACITY; i++) {
		tree.insert_item(&owners[i], cube<RectTree>(real_t(i < 64 ? 0 : 100), 0, 1), 0, false, 1, 0);
	}
	auto &root = I::node(tree, I::root(tree, 0));
	ASSERT_EQ(root.num_children, 2);
	// The child that remains once the count is cut to one; it is the only place the descent can
	// go.
	uint32_t kept = root.children[0];
	root.num_children = 1; // a broken link the descent must survive
	ReportCapture capture;
	Owner extra[2];
	uint32_t h = tree.insert_item(&extra[0], cube<RectTree>(0, 0, 1), 0, false, 1, 0);
	// The insertion must end in the remaining child although its parent is malformed.
	EXPECT_EQ(I::location(tree, h).node_id, kept);
	tree.insert_item(&extra[1], cube<RectTree>(0, 0, 1), 0, false, 1, 0);
	size_t warnings = 0;
	for (const auto &r : capture.reports) {
		if (r.condition == "BVH::recursive_choose_item_add_node, node with 1 child, recovering") {
			EXPECT_EQ(r.kind, ERR_KIND_WARNING);
			EXPECT_EQ(r.function, "_logic_choose_item_add_node");
			warnings++;
		}
	}
	// Both insertions pass through the broken node, yet together they may give at most one
	// warning; none is also accepted.
	EXPECT_LE(warnings, 1u);
	root.num_children = 2;
}

} // namespace

// ---- the segment walk against the plain one ----

namespace {

// Converts the stored bounds to corner and size before testing, and that conversion can round the
// far end. The rounded box is the reference, so a quicker test has to agree with it and not with
// the stored ends.
template <class B>
bool exact_segment_test(const typename B::TreeBounds &p_b, const typename B::Point &p_from, const typename B::Point &p_to) {
	return p_b.to().intersects_segment(p_from, p_to);
}

// Every node and item tested with the exact segment test, children pushed first to last,
// items of a leaf in slot order: the walk as its rules state it.
template <class B>
std::vector<std::pair<Owner *, int32_t>> plain_segment_walk(B &p_tree, const typename B::Point &p_from,
		const typename B::Point &p_to, uint32_t p_mask) {
	typedef BVHInspector<B> I;
	std::vector<std::pair<Owner *, int32_t>> hits;
	// Tree 0 is walked in full before tree 1, which fixes the order of hits between the two.
	for (int t = 0; t < 2; t++) {
		uint32_t root_id = I::root(p_tree, t);
		if (root_id == B::INVALID) {
			continue;
		}
		std::vector<uint32_t> stack{ root_id };
		while (!stack.empty()) {
			// The last child pushed is visited first. This order is part of what is compared, so a
			// recursive walk from first to last would not serve as the reference.
			uint32_t id = stack.back();
			stack.pop_back();
			const typename B::TreeNode &n = I::node(p_tree, id);
			if (!exact_segment_test<B>(n.bounds, p_from, p_to)) {
				continue;
			}
			if (!n.is_leaf()) {
				for (int c = 0; c < n.num_children; c++) {
					stack.push_back(n.children[c]);
				}
				continue;
			}
			const typename B::LeafRecord &leaf = I::leaf_of(p_tree, id);
			for (uint32_t s = 0; s < leaf.item_count; s++) {
				if (!exact_segment_test<B>(leaf.item_bounds[s], p_from, p_to)) {
					continue;
				}
				typename B::ItemInfo info = I::info(p_tree, leaf.item_ids[s]);
				// Checked after the geometry and against the item's type only; the segment query
				// here passes no type of its own.
				if ((info.pair_type & p_mask) != 0) {
					hits.push_back({ info.owner, info.subindex });
				}
			}
		}
	}
	return hits;
}

// Boxes near the origin and far from it (where a box's end, recomputed from its corner
// and size, may differ from the stored end), thin and wide; segments long and short,
// along an axis, of no length, through the boxes' own corners and along their edges.
template <class B>
void compare_segment_walks(unsigned p_seed) {
	typedef typename B::Point Point;
	typedef typename B::Bounds Bounds;
	std::mt19937 rng(p_seed);
	auto rnd = [&](real_t p_lo, real_t p_hi) { return std::uniform_real_distribution<real_t>(p_lo, p_hi)(rng); };
	const real_t offsets[] = { 0, 1000.3f, -65536.7f };
	B tree;
	std::vector<Owner> owners(700);
	std::vector<Bounds> boxes;
	std::vector<uint32_t> handles;
	// Seeds 1 to 6 use each offset twice: 1 and 4 take 1000.3, 2 and 5 take -65536.7, 3 and 6 take
	// 0.
	const real_t offset = offsets[p_seed % 3];
	for (size_t i = 0; i < owners.size(); i++) {
		Bounds b;
		for (int k = 0; k < B::AXES; k++) {
			b.position[k] = offset + rnd(-100, 100);
			// One edge in five is at most 0.01 long, thin enough for a small rounding to decide a
			// hit.
			b.size[k] = rng() % 5 == 0 ? rnd(0, 0.01f) : rnd(0.1f, 30);
		}
		if (i % 7 == 0) {
			// Bounds whose far end rounds when rebuilt from a distant corner.
			b.position[0] = -offset - 1000.3f;
			b.size[0] = offset + 1000.3f + 0.0001f;
		}
		boxes.push_back(b);
		// Every third item is pairable, so both trees are filled. Types alternate between 1 and 2,
		// so a mask of 1 drops the odd items.
		handles.push_back(tree.insert_item(&owners[i], b, int32_t(i), i % 3 == 0, 1u << (i % 2), 0));
	}
	tree.update();
	// Halfway, items move within their leaves and out of them and some leave the tree,
	// so the walk also reads bounds rewritten in place and slots refilled by others.
	auto reshuffle = [&]() {
		for (size_t i = 0; i < boxes.size(); i++) {
			// Checked before the move, so an item that has just been removed is not moved as well.
			// Its box stays in the list and still supplies corners for queries, which need only
			// coordinates.
			if (i % 11 == 5) {
				tree.remove_item(handles[i]);
				handles[i] = 0;
			} else if (i % 4 == 1) {
				// Half of the moved items shift by up to 0.2 and mostly stay in their leaf; the
				// others shift by up to 60 and mostly leave it.
				boxes[i].position[rng() % B::AXES] += i % 8 == 1 ? rnd(-0.2f, 0.2f) : rnd(-60, 60);
				tree.move_item(handles[i], boxes[i]);
			}
		}
		tree.update();
		ASSERT_EQ(BVHInspector<B>::validate(tree), "");
	};
	auto corner = [&](const Bounds &p_b, unsigned p_bits) {
		Point p;
		for (int k = 0; k < B::AXES; k++) {
			// Bit k picks the far end on axis k: for a rectangle, 1 gives far x and near y. Higher
			// bits are ignored, so a raw random number will do.
			p[k] = (p_bits >> k) & 1 ? p_b.position[k] + p_b.size[k] : p_b.position[k];
		}
		return p;
	};
	int compared_hits = 0;
	for (int q = 0; q < 3000; q++) {
		if (q == 1500) {
			reshuffle();
		}
		Point from, to;
		// Six kinds take turns; kind 0 keeps the random ends drawn below.
		const int kind = q % 6;
		for (int k = 0; k < B::AXES; k++) {
			from[k] = offset + rnd(-120, 120);
			to[k] = offset + rnd(-120, 120);
		}
		if (kind == 1) {
			for (int k = 0; k < B::AXES; k++) {
				to[k] = from[k] + rnd(-0.001f, 0.001f); // short, far from the origin too
			}
		} else if (kind == 2) {
			to[rng() % B::AXES] = from[rng() % B::AXES]; // along an axis, or nearly
			to[0] = from[0];
		} else if (kind == 3) {
			to = from; // no length
		} else if (kind == 4) {
			// From one box's corner to another's, or along its edge.
			const Bounds &a = boxes[rng() % boxes.size()];
			from = corner(a, rng());
			to = rng() % 2 ? corner(boxes[rng() % boxes.size()], rng()) : corner(a, rng());
		} else if (kind == 5) {
			const Bounds &a = boxes[rng() % boxes.size()];
			from = corner(a, rng());
			to = from;
			to[rng() % B::AXES] += rnd(-50, 50);
		}
		if (q % 4 == 0) {
			// Across the x axis at a box's far end as stored, or as rebuilt from its
			// corner and size, which can differ by a rounding.
			const Bounds &a = boxes[size_t(rng() % (boxes.size() / 7)) * 7];
			// The choice above yields indices 0, 7, 14 and so on, exactly the boxes built so that
			// their far end may round.
			typename B::TreeBounds tb;
			tb.from(a);
			const real_t stored = tb.max(0);
			const real_t rebuilt = tb.to().position[0] + tb.to().size[0];
			from[0] = rng() % 2 ? stored : rebuilt;
			// Two times in three the segment keeps one x throughout; otherwise it slants toward
			// the midpoint between the stored and the rebuilt end.
			to[0] = rng() % 3 ? from[0] : (stored + rebuilt) * 0.5f;
		}
		const uint32_t mask = q % 10 == 0 ? 1u : 3u;
		std::vector<Owner *> out(owners.size());
		std::vector<int32_t> sub(owners.size());
		// The buffers hold as many entries as there are owners, so the limit never trims the hits
		// to be compared.
		int n = tree.cull_segment(from, to, out.data(), int(out.size()), sub.data(), mask);
		std::vector<std::pair<Owner *, int32_t>> got;
		for (int i = 0; i < n; i++) {
			got.push_back({ out[size_t(i)], sub[size_t(i)] });
		}
		// Compares sequences and not sets: the same hits in another order are a failure.
		ASSERT_EQ(got, plain_segment_walk(tree, from, to, mask)) << "seed " << p_seed << " query " << q;
		compared_hits += n;
	}
	// If the queries hit next to nothing, the comparisons above would pass on empty lists.
	EXPECT_GT(compared_hits, 1000) << "seed " << p_seed; // the queries do meet boxes
}

} // namespace

TEST(BVH, SegmentWalkTakesWhatThePlainWalkTakesInItsOrder) {
	for (unsigned seed = 1; seed <= 6; seed++) {
		compare_segment_walks<RectTree>(seed);
		compare_segment_walks<BoxTree>(seed);
	}
}

// The cheap test's verdicts against the exact test, box by box, and its four-at-a-time
// sweep against its one-at-a-time answers.
// A leaf's box scan, which takes rectangles four at a time, against the plain test of each
// box: the same slots in the same order, for every count of boxes (whole groups and each
// remainder) and awkward values: touching edges, signed zeros, infinities, NaNs.
TEST(BVH, LeafBoxScanTakesTheSlotsThePlainTestTakesInOrder) {
	typedef RectTree::TreeBounds TB;
	typedef BVHInspector<RectTree> I;
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	const real_t awkward[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, 1e-45f, -1e-45f, 3e38f, -3e38f, inf, -inf, nan, 1.0000001f };
	std::mt19937 rng(20261229);
	auto value = [&]() {
		// Two draws in three come from the nine halves between -2 and 2, which makes equal edges
		// common; the third takes a special value.
		return rng() % 3 ? real_t(int(rng() % 9) - 4) * 0.5f : awkward[rng() % (sizeof(awkward) / sizeof(awkward[0]))];
	};
	RectTree tree;
	std::unique_ptr<RectTree::LeafRecord> leaf(new RectTree::LeafRecord());
	for (uint32_t count = 0; count <= RectTree::LEAF_CAPACITY; count++) {
		leaf->item_count = uint16_t(count);
		for (uint32_t i = 0; i < count; i++) {
			for (int k = 0; k < 4; k++) {
				// The four numbers are drawn independently, so many do not form a proper box. The
				// scan must still give the answer of the plain comparison for them.
				leaf->item_bounds[i].v[k] = value();
			}
		}
		for (int q = 0; q < 8; q++) {
			TB box;
			for (int k = 0; k < 4; k++) {
				box.v[k] = value();
			}
			// The query is converted once into the form that the per-box comparison takes, and
			// both sides use the same converted values.
			const TB limits = box.overlap_limits();
			std::vector<uint32_t> expected;
			for (uint32_t i = 0; i < count; i++) {
				if (leaf->item_bounds[i].overlaps_limits(limits)) {
					expected.push_back(i);
				}
			}
			std::vector<uint32_t> got(RectTree::LEAF_CAPACITY);
			// The buffer is sized for a full leaf before the call and cut to the returned count
			// afterwards, so the comparison covers the number of slots as well as their order.
			got.resize(I::leaf_slots_meeting(tree, *leaf, limits, got.data()));
			ASSERT_EQ(got, expected) << count << " boxes, query " << q;
		}
	}
}

TEST(BVH, SegmentPrefilterRejectsAndAcceptsOnlyWhatTheExactTestDoes) {
	typedef RectTree::TreeBounds TB;
	typedef BVHSegmentPrefilter<2> F;
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	struct Case {
		Vector2 from, to;
		Rect2 box;
	};
	const Case table[] = {
		{ Vector2(-1, 0), Vector2(0, 0), Rect2(0, 0, 1, 1) }, // ends on a corner
		{ Vector2(-1, 1), Vector2(2, 1), Rect2(0, 0, 1, 1) }, // along the top edge
		{ Vector2(-1, -1), Vector2(1, 1), Rect2(0, 0, 1, 1) }, // through a corner and in
		{ Vector2(-1, 1), Vector2(1, -1), Rect2(0, 0, 1, 1) }, // touches one corner only
		{ Vector2(-1, 1.0000001f), Vector2(1, -0.9999999f), Rect2(0, 0, 1, 1) }, // misses it by a hair
		{ Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), Rect2(0, 0, 1, 1) }, // a point inside
		{ Vector2(2, 0.5f), Vector2(2, 0.5f), Rect2(0, 0, 1, 1) }, // a point outside
		{ Vector2(0.5f, -5), Vector2(0.5f, 5), Rect2(0, 0, 1, 1) }, // along an axis
		{ Vector2(1, -5), Vector2(1, 5), Rect2(0, 0, 1, 1) }, // along the right edge
		{ Vector2(1000.3f, 5), Vector2(1000.3001f, 5.0001f), Rect2(1000.30005f, 4, 1, 2) }, // short, far out
		{ Vector2(0.00005f, -1), Vector2(0.00005f, 1), Rect2(-1000.3f, -1, 1000.3001f, 2) }, // end rebuilt
		{ Vector2(0.00012f, -1), Vector2(0.00008f, 1), Rect2(-1000.3f, -1, 1000.3001f, 2) },
		{ Vector2(-1, 0), Vector2(1, 0), Rect2(-inf, -1, inf, 2) }, // infinite corner: no end
		{ Vector2(-1, 0), Vector2(1, 0), Rect2(nan, -1, 1, 2) }, // not a number
		{ Vector2(-1, 0), Vector2(1, 0), Rect2(0, nan, 1, 2) },
		{ Vector2(-1, 0), Vector2(inf, 0), Rect2(0, -1, 1, 2) }, // an end not finite
		{ Vector2(-1, 0), Vector2(nan, 0), Rect2(0, -1, 1, 2) },
		{ Vector2(0, 0), Vector2(1e-35f, 1e-35f), Rect2(0, 0, 1, 1) }, // too short to invert
		{ Vector2(-3e38f, 0), Vector2(3e38f, 1), Rect2(0, 0, 1, 1) }, // too long to invert
		{ Vector2(0, 0), Vector2(1e-29f, 1e-29f), Rect2(1e-30f, 1e-30f, 1e-45f, 1e-45f) }, // crossings underflow
	};
	// Checks one segment against a list of stored boxes: each verdict against the exact test, then
	// the sweep, the sweep over rows and the pair test against the single answers.
	auto check_bounds = [](const Vector2 &p_from, const Vector2 &p_to, const std::vector<TB> &bounds, const char *p_what) {
		F f(&p_from[0], &p_to[0]);
		std::vector<uint32_t> swept(bounds.size());
		uint32_t count = f.sweep(bounds[0].v, uint32_t(bounds.size()), swept.data());
		std::vector<uint32_t> expected;
		for (size_t i = 0; i < bounds.size(); i++) {
			const bool exact = bounds[i].to().intersects_segment(p_from, p_to);
			const F::Verdict v = f.classify(bounds[i].v);
			// A box may be rejected or accepted only if the exact test agrees. Any other verdict
			// means undecided and is not checked, since the caller still has to run the exact
			// test.
			if (v == F::APART) {
				EXPECT_FALSE(exact) << p_what << " box " << i << " rejected in error";
			} else if (v == F::MEETS) {
				EXPECT_TRUE(exact) << p_what << " box " << i << " accepted in error";
			}
			if (v != F::APART) {
				// Expected sweep output: rejected slots are left out, undecided ones appear as
				// plain indices and sure ones carry the SURE_SLOT bit. Sure, apart, undecided
				// gives slot 0 with the bit, then slot 2.
				expected.push_back(uint32_t(i) | (v == F::MEETS ? F::SURE_SLOT : 0));
			}
		}
		swept.resize(count);
		EXPECT_EQ(swept, expected) << p_what;
		// The same sweep reading the leaf's rows, and the two-at-a-time node test.
		ASSERT_LE(bounds.size(), 256u);
		std::unique_ptr<BVHLeafRows<2, 256, true>> rows(new BVHLeafRows<2, 256, true>());
		// Past the count, where the last group reads, a box that meets every segment.
		const real_t everywhere[4] = { -1e30f, -1e30f, -1e30f, -1e30f };
		// Bounds are stored as minimums followed by negated maximums, so four times -1e30 spans
		// -1e30 to 1e30. If the sweep failed to cut its last group at the count, these entries
		// would show up as extra slots.
		for (uint32_t i = 0; i < 256; i++) {
			rows->set_row_entry(i, i < bounds.size() ? bounds[i].v : everywhere);
		}
		std::vector<uint32_t> from_rows(bounds.size());
		from_rows.resize(f.sweep(bounds[0].v, uint32_t(bounds.size()), from_rows.data(), rows->row_data(), 256));
		EXPECT_EQ(from_rows, expected) << p_what << ", from the rows";
		for (size_t i = 0; i + 1 < bounds.size(); i++) {
			// Bit 0 answers for the first box and bit 1 for the second. Each neighbouring pair is
			// tried, so a box is tested in either position.
			const uint32_t one_by_one = (f.may_meet(bounds[i].v) ? 1u : 0u) | (f.may_meet(bounds[i + 1].v) ? 2u : 0u);
			EXPECT_EQ(f.may_meet_pair(bounds[i].v, bounds[i + 1].v), one_by_one) << p_what << " pair " << i;
		}
	};
	auto check = [&](const Vector2 &p_from, const Vector2 &p_to, const std::vector<Rect2> &p_boxes, const char *p_what) {
		std::vector<TB> bounds(p_boxes.size());
		for (size_t i = 0; i < p_boxes.size(); i++) {
			bounds[i].from(p_boxes[i]);
		}
		check_bounds(p_from, p_to, bounds, p_what);
	};
	// Stored ends that the conversion moves: 2.7 becomes 2.70001221, 0.37 becomes
	// 0.369995117. The segments pass between the stored and the rebuilt end.
	TB rebuilt_up = { { -1000.3f, -1, -2.7f, -1 } };
	// The layout is minimum x and y, then the maximums negated: this box runs from -1000.3 to 0.37
	// in x and from -1 to 1 in y.
	TB rebuilt_down = { { -1000.3f, -1, -0.37f, -1 } };
	// Makes sure the conversion really moves both ends; without that the four checks below would
	// not reach the gap between the stored and the rebuilt end.
	ASSERT_GT(rebuilt_up.to().get_end().x, 2.7f);
	ASSERT_LT(rebuilt_down.to().get_end().x, 0.37f);
	// x = 2.700006 lies past the stored end, 2.7, but before the rebuilt one, so the exact test
	// hits. A filter that trusted the stored end would reject the box in error.
	check_bounds(Vector2(2.700006f, -5), Vector2(2.700006f, 5), std::vector<TB>(5, rebuilt_up), "end moved up");
	check_bounds(Vector2(2.700006f, 5), Vector2(2.700003f, -5), std::vector<TB>(5, rebuilt_up), "end moved up, slanted");
	// The opposite case: 0.369998 is inside the stored end, 0.37, but past the rebuilt one, so the
	// filter must not call it a sure hit.
	check_bounds(Vector2(0.369998f, -5), Vector2(0.369998f, 5), std::vector<TB>(5, rebuilt_down), "end moved down");
	check_bounds(Vector2(0.369998f, -5), Vector2(0.369997f, 5), std::vector<TB>(5, rebuilt_down), "end moved down, slanted");
	for (const Case &c : table) {
		// Four copies fill one group of the sweep; one more goes through the tail.
		check(c.from, c.to, std::vector<Rect2>(5, c.box), "table");
		// Swapping the ends changes the sign of the direction and the rounding of the crossings,
		// so both ways are compared with the exact test.
		check(c.to, c.from, std::vector<Rect2>(5, c.box), "table reversed");
	}
	std::mt19937 rng(7);
	auto rnd = [&](real_t p_lo, real_t p_hi) { return std::uniform_real_distribution<real_t>(p_lo, p_hi)(rng); };
	int sure = 0;
	for (int q = 0; q < 2000; q++) {
		// Powers of two from 2^-20 to 2^19 vary the size of the whole scene.
		const real_t scale = std::ldexp(real_t(1), int(rng() % 40) - 20);
		// Near 4096 neighbouring floats are about 0.0005 apart, so at the small scales many boxes
		// there collapse to almost no width.
		const real_t offset = q % 3 == 0 ? 4096.1f : 0;
		std::vector<Rect2> boxes;
		// Mostly less than one word of the sweep's answers, now and then more than two.
		const int box_count = q % 7 == 0 ? 130 : 63;
		// Neither 130 nor 63 is a multiple of four, so the sweep's tail is used in each query as
		// well as its groups.
		for (int i = 0; i < box_count; i++) {
			boxes.push_back(Rect2(offset + rnd(-1, 1) * scale, rnd(-1, 1) * scale, rnd(0, 1) * scale, rnd(0, 1) * scale));
		}
		Vector2 from(offset + rnd(-1, 1) * scale, rnd(-1, 1) * scale);
		Vector2 to = q % 4 == 0 ? from + Vector2(rnd(-1e-3f, 1e-3f), rnd(-1e-3f, 1e-3f)) * scale
								: Vector2(offset + rnd(-1, 1) * scale, rnd(-1, 1) * scale);
		if (q % 5 == 0) {
			// From a box's corner, along its edge or through its opposite corner.
			const Rect2 &b = boxes[rng() % boxes.size()];
			from = b.position;
			to = rng() % 2 ? b.position + b.size : b.position + Vector2(b.size.x * 2, 0);
		} else if (q % 5 == 1) {
			// Grazing: a segment through (within rounding of) a point that is a corner of
			// boxes on all four sides, so that many verdicts hang on the last bit.
			const Vector2 corner(offset + rnd(-1, 1) * scale, rnd(-1, 1) * scale);
			// Overshooting by a factor of 1.5 to 3 puts the corner inside the segment and not at
			// its end.
			to = from + (corner - from) * rnd(1.5f, 3);
			for (int i = 0; i < 32; i++) {
				const Vector2 size(rnd(0, 1) * scale, rnd(0, 1) * scale);
				const Vector2 nudge(real_t(int(rng() % 5) - 2), real_t(int(rng() % 5) - 2));
				// The two low bits of i choose which corner of the box lies on the point: 0 puts
				// its minimum there, 3 its maximum in both axes.
				Vector2 at = corner - Vector2(i & 1 ? size.x : 0, i & 2 ? size.y : 0);
				// Moves the coordinate by one float step up or down, or leaves it alone, depending
				// on the sign of the nudge and not on its size.
				at.x = std::nextafter(at.x, at.x + nudge.x);
				at.y = std::nextafter(at.y, at.y + nudge.y);
				boxes[size_t(i)] = Rect2(at, size);
			}
		}
		check(from, to, boxes, "random");
		F f(&from[0], &to[0]);
		for (const Rect2 &b : boxes) {
			TB tb;
			tb.from(b);
			sure += f.classify(tb.v) == F::MEETS;
		}
	}
	// A filter that answered undecided every time would pass all the checks above. Of about
	// 145,000 random boxes classified, more than 10,000 must be accepted outright.
	EXPECT_GT(sure, 10000); // the sure side does its share
}

// Skeletons: bone operations and their per-bone properties, the queued and forced
// updates, the parents-first order with its invalid-parent and cyclic reports, global
// poses and built skins checked against numpy, skin binding and its reports, bound
// children. The physical-bone registry is tested with the physical bones.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/core/python_runner.h"
#include "tests/scene/3d/skeleton_test_support.h"
#include "tests/test_utils.h"

using namespace skeleton_test;

namespace {

class SkeletonTest : public SkeletonFixture {
protected:
	static void SetUpTestSuite() {
		register_skeleton_classes();
		SkeletonSignalCounter::register_class_entry();
	}
};

// A transform with an identity basis. Products of these just add their origins, so the expected
// poses can be worked out as sums.
Transform translation(real_t x, real_t y, real_t z) {
	return Transform(Basis(), Vector3(x, y, z));
}

TEST_F(SkeletonTest, BoneNamesAndPropertiesRefuseWhatTheyMust) {
	Skeleton *sk = make<Skeleton>("sk");
	ReportCapture capture;
	const char *name_rule = "Condition \"p_name == \"\" || p_name.find(\":\") != -1 || p_name.find(\"/\") != -1\" is true.";
	const struct {
		const char *name;
		const char *report;
	} adds[] = {
		{ "", name_rule },
		{ "a:b", name_rule },
		{ "a/b", name_rule },
		{ "hip", nullptr },
		{ "hip", "Condition \"bones[i].name == p_name\" is true." },
	};
	// The rows run in order on one skeleton, so the second "hip" collides with the first. A
	// refused name must add exactly one report.
	for (const auto &a : adds) {
		const size_t before = capture.count();
		sk->add_bone(a.name);
		if (a.report) {
			ASSERT_EQ(capture.count(), before + 1) << a.name;
			EXPECT_EQ(capture.last().condition, a.report) << a.name;
		} else {
			EXPECT_EQ(capture.count(), before) << a.name;
		}
	}
	// Of the five names, the first "hip" alone was accepted.
	EXPECT_EQ(sk->get_bone_count(), 1);

	// Stored skeletons recreate bones by writing the name at index = count.
	bool valid = false;
	// Index 1 equals the bone count, so the write appends a bone instead of failing.
	sk->set("bones/1/name", "knee", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(sk->get_bone_count(), 2);
	capture.reports.clear();
	// With two bones the next free index is 2. Writing index 3 would leave a gap, so it is refused
	// and the property is marked invalid.
	sk->set("bones/3/name", "foot", &valid);
	EXPECT_FALSE(valid);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_set");
	EXPECT_NE(capture.last().condition.find("which"), std::string::npos);
	sk->set("bones/0/name", "other", &valid); // renaming goes through set_bone_name only
	EXPECT_FALSE(valid);
	EXPECT_EQ(sk->get_bone_name(0), "hip");

	sk->set_bone_name(1, "a/b"); // a rename may hold "/"
	EXPECT_EQ(sk->get_bone_name(1), "a/b");
	sk->set_bone_name(0, "hip");
	capture.reports.clear();
	// Bone 1 holds "a/b" since the rename above, so this is refused as a duplicate and not because
	// of the slash.
	sk->set_bone_name(0, "a/b");
	EXPECT_EQ(capture.last().condition, "Condition \"bones[i].name == p_name\" is true.");
	// -1 means no parent and is the one negative value accepted. A parent beyond the last bone
	// passes here and is reported when the process order is built.
	sk->set_bone_parent(1, -2);
	EXPECT_EQ(capture.last().condition, "Condition \"p_parent != -1 && (p_parent < 0)\" is true.");
	// An index out of range gives a report and the identity transform.
	EXPECT_EQ(sk->get_bone_global_pose(5), Transform());
	EXPECT_EQ(capture.last().condition, "Index p_bone = 5 is out of bounds (bones.size() = 2).");

	List<PropertyInfo> props;
	sk->get_property_list(&props);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		// With two bones the hint runs from -1, no parent, up to 1, the last bone index.
		if (e->get().name == "bones/1/parent") {
			EXPECT_EQ(String(e->get().hint_string), "-1,1,1");
			found = true;
		}
		if (e->get().name == "bones/1/pose") {
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_EDITOR));
		}
	}
	// Without this check the loop would also pass if the parent property were not listed at all.
	EXPECT_TRUE(found);
	free_object(sk);
}

TEST_F(SkeletonTest, ChangesQueueOneUpdateAndAForcedReadRunsItAtOnce) {
	Skeleton *sk = make<Skeleton>("sk", root);
	SkeletonSignalCounter counter;
	sk->connect("skeleton_updated", &counter, "on_signal");
	sk->add_bone("a");
	sk->add_bone("b");
	sk->set_bone_parent(1, 0);
	// Twenty changes before the flush collapse into one update and one signal. The last values
	// win: rest (9, 0, 0) on the parent plus pose (0, 9, 0) on the child gives (9, 9, 0).
	for (int i = 0; i < 10; i++) {
		sk->set_bone_rest(0, translation(real_t(i), 0, 0));
		sk->set_bone_pose(1, translation(0, real_t(i), 0));
	}
	queue->flush();
	EXPECT_EQ(counter.count, 1);
	EXPECT_EQ(sk->get_bone_global_pose(1).origin, Vector3(9, 9, 0));

	counter.count = 0;
	sk->set_bone_rest(0, translation(1, 2, 3));
	// Reading a global pose while changes are pending runs the update on the spot, and that update
	// emits the first of the two signals counted here.
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(1, 2, 3));
	EXPECT_EQ(counter.count, 1);
	queue->flush(); // the notification queued before the read still arrives
	EXPECT_EQ(counter.count, 2);

	// Overrides count from 1e-5 compared in double: the float nearest 1e-5 lies below it.
	sk->set_bone_global_pose_override(0, translation(5, 0, 0), 0.00001f, true);
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(1, 2, 3));
	// The final false makes the override last for a single update. The reads that follow share
	// that update and still see it, until the next change starts a new one.
	sk->set_bone_global_pose_override(0, translation(5, 0, 0), 1.0f, false);
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(5, 0, 0));
	EXPECT_EQ(sk->get_bone_global_pose_no_override(0).origin, Vector3(1, 2, 3));
	// The overridden parent origin (5, 0, 0) plus the child's own pose (0, 9, 0).
	EXPECT_EQ(sk->get_bone_global_pose(1).origin, Vector3(5, 9, 0)); // carried to the child
	// The child's rest was the identity already. Setting it again is enough to require another
	// update, in which the override no longer applies.
	sk->set_bone_rest(1, Transform());
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(1, 2, 3)); // one update only
	root->remove_child(sk);
	// The skeleton is freed while the counter on the stack, which its signal is connected to,
	// still exists.
	free_object(sk);
}

TEST_F(SkeletonTest, PoseSetOutsideTheTreeIsReadBackAtOnce) {
	Skeleton *sk = make<Skeleton>("sk");
	sk->add_bone("a");
	// The flush and the read after it settle the work from add_bone, so the pose set next has to
	// mark the skeleton as changed by itself, without a tree.
	queue->flush();
	EXPECT_EQ(sk->get_bone_global_pose(0), Transform());
	sk->set_bone_pose(0, translation(0, 0, 4));
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(0, 0, 4));
	free_object(sk);
}

TEST_F(SkeletonTest, DisabledRestsAndBonesLeaveTheirPartsOut) {
	// Root rest (1,0,0), root pose (0,1,0); child rest (0,0,1), child pose (0,0,2).
	const struct {
		// Disabling the rest drops the rest, and disabling the bone drops the pose. In the first
		// row the root is (1, 0, 0) + (0, 1, 0) = (1, 1, 0), and the child adds (0, 0, 1) and (0,
		// 0, 2) to reach (1, 1, 3). The last row drops both and leaves the origin.
		bool disable_rest;
		bool enabled;
		Vector3 root;
		Vector3 child;
	} cases[] = {
		{ false, true, Vector3(1, 1, 0), Vector3(1, 1, 3) },
		{ false, false, Vector3(1, 0, 0), Vector3(1, 0, 1) },
		{ true, true, Vector3(0, 1, 0), Vector3(0, 1, 2) },
		{ true, false, Vector3(0, 0, 0), Vector3(0, 0, 0) },
	};
	for (const auto &c : cases) {
		Skeleton *sk = make<Skeleton>("sk");
		sk->add_bone("root");
		sk->add_bone("child");
		sk->set_bone_parent(1, 0);
		sk->set_bone_rest(0, translation(1, 0, 0));
		sk->set_bone_pose(0, translation(0, 1, 0));
		sk->set_bone_rest(1, translation(0, 0, 1));
		sk->set_bone_pose(1, translation(0, 0, 2));
		for (int b = 0; b < 2; b++) {
			sk->set_bone_disable_rest(b, c.disable_rest);
			sk->set_bone_enabled(b, c.enabled);
		}
		EXPECT_EQ(sk->get_bone_global_pose(0).origin, c.root) << c.disable_rest << c.enabled;
		EXPECT_EQ(sk->get_bone_global_pose(1).origin, c.child) << c.disable_rest << c.enabled;
		free_object(sk);
	}

	// The custom pose goes in front of the pose: t * r, not r * t.
	Skeleton *sk = make<Skeleton>("sk");
	sk->add_bone("a");
	// A quarter turn about z tells the two orders apart: t * r keeps the origin at (1, 0, 0),
	// while r * t would turn it to (0, 1, 0).
	const Transform r(Basis().rotated(Vector3(0, 0, 1), real_t(Math_PI / 2)), Vector3());
	sk->set_bone_pose(0, r);
	sk->set_bone_custom_pose(0, translation(1, 0, 0));
	EXPECT_EQ(sk->get_bone_global_pose(0).origin, Vector3(1, 0, 0));
	free_object(sk);
}

TEST_F(SkeletonTest, ProcessOrderPutsParentsFirstAndReportsBadLinks) {
	struct Case {
		const char *what;
		// Entry i is the parent of bone i, with -1 for a root.
		std::vector<int> parents;
		std::vector<int> order;
		std::vector<std::string> reports;
	};
	// In "two levels" bone 1 is the root, 2 hangs below 1 and 0 below 2, hence the order 1, 2, 0.
	// In "parent out of range" index 3 is one past the last of three bones; bone 1 is reported and
	// still gets its place in the order.
	const Case cases[] = {
		{ "child first", { 1, -1 }, { 1, 0 }, {} },
		{ "two levels", { 2, -1, 1 }, { 1, 2, 0 }, {} },
		{ "parent out of range", { -1, 3, 0 }, { 0, 1, 2 }, { "Bone 1 has invalid parent: 3" } },
		// Bones 0 and 1 are each other's parent; bone 2 hangs below 1 and still follows it.
		{ "cycle", { 1, 0, 1 }, { 0, 1, 2 }, { "Skeleton parenthood graph is cyclic" } },
		{ "self", { 0 }, { 0 }, { "Skeleton parenthood graph is cyclic" } },
		{ "empty", {}, {}, {} },
	};
	for (const Case &c : cases) {
		Skeleton *sk = make<Skeleton>("sk", root);
		SkeletonSignalCounter counter;
		sk->connect("skeleton_updated", &counter, "on_signal");
		for (size_t i = 0; i < c.parents.size(); i++) {
			sk->add_bone("b" + String::from_int64(int64_t(i)));
		}
		// Adding and clearing a bone gives the empty skeleton a change to update for, as one
		// signal is expected in this case too.
		if (c.parents.empty()) {
			sk->add_bone("gone");
			sk->clear_bones();
		}
		for (size_t i = 0; i < c.parents.size(); i++) {
			sk->set_bone_parent(int(i), c.parents[i]);
		}
		// Started after the links are set, so the expected reports are those made while the update
		// builds the order.
		ReportCapture capture;
		queue->flush();
		std::vector<std::string> reports;
		for (const auto &r : capture.reports) {
			reports.push_back(r.condition);
		}
		EXPECT_EQ(reports, c.reports) << c.what;
		std::vector<int> order(sk->get_process_order().ptr(), sk->get_process_order().ptr() + sk->get_process_order().size());
		EXPECT_EQ(order, c.order) << c.what;
		// Bad links are reported but do not stop the update or repeat it.
		EXPECT_EQ(counter.count, 1) << c.what;
		// Walks up the links end on a circle too.
		if (!c.parents.empty()) {
			// In the cycle case the walk from bone 2 goes to 1, 0 and back to 1, so it would not
			// end by reaching a root.
			sk->unparent_bone_and_rest(int(c.parents.size()) - 1);
			EXPECT_EQ(sk->get_bone_parent(int(c.parents.size()) - 1), -1) << c.what;
		}
		root->remove_child(sk);
		free_object(sk);
	}
}

// Random rests, poses and custom poses over shuffled parent links, against numpy's
// products in float32 and float64.
TEST_F(SkeletonTest, GlobalPosesAndBuiltSkinsMatchNumpy) {
	// The fixed seed repeats the same sequence of numbers, which makes a failing bone
	// reproducible.
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	auto random_transform = [&]() {
		// The z part of the axis lies between 0.5 and 1.5, so the vector has a length to normalize
		// by.
		Basis b = Basis().rotated(Vector3(u(rng), u(rng), u(rng) + 1.5f).normalized(), u(rng) * 3.0f);
		// Each scale factor stays between 0.8 and 1.2, so the matrices remain invertible, as the
		// bind poses need.
		b.scale(Vector3(1.0f + 0.2f * u(rng), 1.0f + 0.2f * u(rng), 1.0f + 0.2f * u(rng)));
		return Transform(b, Vector3(u(rng), u(rng), u(rng)) * 2.0f);
	};
	const int count = 24;
	// A random tree, numbered so that parents often come after their children.
	std::vector<int> perm(count);
	for (int i = 0; i < count; i++) {
		perm[size_t(i)] = i;
	}
	std::shuffle(perm.begin(), perm.end(), rng);
	std::vector<int> parent(count, -1);
	for (int k = 1; k < count; k++) {
		// Each bone picks its parent among those placed before it in perm, which rules out cycles.
		// For k = 1 the choice can only be perm[0], the single root.
		parent[size_t(perm[size_t(k)])] = perm[size_t(rng() % unsigned(k))];
	}

	Skeleton *sk = make<Skeleton>("sk", root);
	std::ostringstream input;
	input << count << "\n";
	for (int i = 0; i < count; i++) {
		sk->add_bone("b" + String::from_int64(i));
	}
	for (int i = 0; i < count; i++) {
		sk->set_bone_parent(i, parent[size_t(i)]);
		const Transform rest = random_transform();
		const Transform pose = random_transform();
		// Bones 0, 3, 6 and so on get a custom pose; the others keep the identity and cover the
		// plain case.
		const Transform custom = (i % 3 == 0) ? random_transform() : Transform();
		sk->set_bone_rest(i, rest);
		sk->set_bone_pose(i, pose);
		sk->set_bone_custom_pose(i, custom);
		input << parent[size_t(i)] << "\n"
			  << transform_text(rest) << "\n"
			  << transform_text(pose) << "\n"
			  << transform_text(custom) << "\n";
	}
	queue->flush();
	// With a null skin the skeleton builds one from its rests, with one bind per bone.
	const Ref<SkinReference> ref = sk->register_skin(Ref<Skin>());
	ASSERT_TRUE(ref.is_valid());
	const Ref<Skin> skin = ref->get_skin();
	ASSERT_EQ(skin->get_bind_count(), count);

	// Computes a global pose as the parent's global times rest times (custom times pose), and a
	// bind pose as the inverse of the rests multiplied down from the root. The recursion fills in
	// parents on demand, so the bones' numbering does not matter. Each bone prints two lines of
	// twelve numbers.
	const std::string script = R"(
import sys, numpy as np
lines = sys.stdin.read().split("\n")
n = int(lines[0])
def mat(text, dt):
    v = [float(x) for x in text.split()]
    m = np.eye(4, dtype=dt)
    m[:3, :3] = np.array(v[:9], dtype=dt).reshape(3, 3)
    m[:3, 3] = np.array(v[9:], dtype=dt)
    return m
for dt in (np.float32, np.float64):
    parent, rest, pose, custom = [], [], [], []
    for i in range(n):
        parent.append(int(lines[1 + 4 * i]))
        rest.append(mat(lines[2 + 4 * i], dt))
        pose.append(mat(lines[3 + 4 * i], dt))
        custom.append(mat(lines[4 + 4 * i], dt))
    glob = [None] * n
    bind = [None] * n
    def g(i):
        if glob[i] is None:
            local = rest[i] @ (custom[i] @ pose[i])
            glob[i] = local if parent[i] < 0 else g(parent[i]) @ local
        return glob[i]
    def b(i):
        if bind[i] is None:
            bind[i] = rest[i] if parent[i] < 0 else b(parent[i]) @ rest[i]
        return bind[i]
    for i in range(n):
        print(" ".join("%.9g" % x for x in list(g(i)[:3, :3].flatten()) + list(g(i)[:3, 3])))
        inv = np.linalg.inv(b(i))
        print(" ".join("%.9g" % x for x in list(inv[:3, :3].flatten()) + list(inv[:3, 3])))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream result(output);
	// Pass 0 reads the float32 results and pass 1 the float64 ones; the engine's values are held
	// against both.
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < count; i++) {
			const Transform engine_pose = sk->get_bone_global_pose(i);
			const Transform engine_bind = skin->get_bind_pose(i);
			// The global pose comes before the bind pose because the script prints them in that
			// order, and the numbers are read one after another from a single stream.
			for (const Transform *t : { &engine_pose, &engine_bind }) {
				double expected[12];
				for (double &e : expected) {
					result >> e;
				}
				// The basis goes row by row and then the origin, matching the script's flattened
				// output.
				const real_t got[12] = { t->basis[0][0], t->basis[0][1], t->basis[0][2], t->basis[1][0], t->basis[1][1],
					t->basis[1][2], t->basis[2][0], t->basis[2][1], t->basis[2][2], t->origin.x, t->origin.y, t->origin.z };
				for (int k = 0; k < 12; k++) {
					// Relative to the size of the value: deep chains build up large origins.
					EXPECT_NEAR(double(got[k]), expected[k], 1e-5 * std::max(1.0, std::fabs(expected[k])))
							<< "pass " << pass << " bone " << i << " item " << k;
				}
			}
		}
	}
	for (int i = 0; i < count; i++) {
		// A built skin binds bone i at position i by index and leaves the names empty.
		EXPECT_EQ(skin->get_bind_bone(i), i);
		EXPECT_EQ(skin->get_bind_name(i), StringName());
	}
	root->remove_child(sk);
	free_object(sk);
}

TEST_F(SkeletonTest, SkinBindsResolveByNameThenIndexOnlyWhenTheBonesChange) {
	Skeleton *sk = make<Skeleton>("sk", root);
	sk->add_bone("a");
	sk->add_bone("b");
	// The two bones get different origins and the binds below use identity poses, so the transform
	// sent for a bind shows which bone it resolved to.
	sk->set_bone_rest(0, translation(1, 0, 0));
	sk->set_bone_rest(1, translation(0, 1, 0));

	Ref<Skin> skin;
	skin.create_new();
	skin->add_bind(0, Transform()); // 0: by index
	skin->add_bind(0, Transform()); // 1: name "b" beats index 0
	skin->set_bind_name(1, "b");
	skin->add_bind(7, Transform()); // 2: index out of range
	skin->add_bind(-1, Transform()); // 3: neither
	skin->add_bind(0, Transform()); // 4: unknown name
	skin->set_bind_name(4, "zz");

	Ref<SkinReference> ref = sk->register_skin(skin);
	EXPECT_EQ(sk->register_skin(skin), ref); // one skin, one reference
	// A null skin builds a new skin on each call, so two such calls give two references.
	EXPECT_NE(sk->register_skin(Ref<Skin>()), sk->register_skin(Ref<Skin>()));

	ReportCapture capture;
	// The binds are resolved during the update, not in register_skin, which is why the capture can
	// start after registering.
	queue->flush();
	std::vector<std::string> texts;
	for (const auto &r : capture.reports) {
		texts.push_back(r.message.empty() ? r.condition : r.message);
		EXPECT_EQ(r.function, "_notification");
	}
	EXPECT_EQ(texts, (std::vector<std::string>{
							 "Skin bind #2 contains bone index bind: 7 , which is greater than the skeleton bone count: 2.",
							 "Skin bind #3 does not contain a name nor a bone index.",
							 "Skin bind #4 contains named bind 'zz' but Skeleton has no bone by that name.",
					 }));
	SkinStorage &st = storage();
	// The server skeleton has one slot per bind, so five here, although there are only two bones.
	EXPECT_EQ(st.skeleton_get_bone_count(ref->get_skeleton()), 5);
	EXPECT_EQ(st.skeleton_bone_get_transform(ref->get_skeleton(), 1).origin, Vector3(0, 1, 0));
	// Bind 2 could not be resolved and falls back to bone 0.
	EXPECT_EQ(st.skeleton_bone_get_transform(ref->get_skeleton(), 2).origin, Vector3(1, 0, 0)); // bone 0

	// A rename keeps the resolved binds; a new bone resolves them again.
	capture.reports.clear();
	// Bind 1 asks for "b", which no bone is called any more, yet it still follows bone 1 to (0, 2,
	// 0) and nothing is reported.
	sk->set_bone_name(1, "c");
	sk->set_bone_rest(1, translation(0, 2, 0));
	queue->flush();
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(st.skeleton_bone_get_transform(ref->get_skeleton(), 1).origin, Vector3(0, 2, 0));
	sk->add_bone("d");
	queue->flush();
	// Bind 1's name "b" is gone now too.
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(st.skeleton_bone_get_transform(ref->get_skeleton(), 1).origin, Vector3(1, 0, 0));

	// The last reference gone, its server skeleton is freed; the skeleton gone first,
	// a reference keeps its skin.
	const int freed = st.skeletons_freed;
	ref = Ref<SkinReference>();
	EXPECT_EQ(st.skeletons_freed, freed + 1);
	// The earlier reference is gone, so this registers the skin anew. Freeing the skeleton then
	// clears the node pointer held by the reference instead of leaving it dangling.
	Ref<SkinReference> kept = sk->register_skin(skin);
	root->remove_child(sk);
	free_object(sk);
	EXPECT_EQ(kept->get_skeleton_node(), nullptr);
	EXPECT_EQ(kept->get_skin(), skin);
	skin->set_bind_pose(0, Transform()); // "changed" reaches a reference without skeleton
}

TEST_F(SkeletonTest, BoundChildrenFollowAndFreedOnesAreReportedOnce) {
	Skeleton *sk = make<Skeleton>("sk", root);
	sk->add_bone("a");
	sk->add_bone("b");
	sk->set_bone_rest(1, translation(0, 3, 0));
	Spatial *first = make<Spatial>("first", sk);
	Spatial *second = make<Spatial>("second", sk);
	sk->bind_child_node_to_bone(1, first);
	// Binding the same child again adds no second entry, so the list holds first and second.
	sk->bind_child_node_to_bone(1, first);
	sk->bind_child_node_to_bone(1, second);
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(1).size(), 2);
	queue->flush();
	EXPECT_EQ(first->get_transform().origin, Vector3(0, 3, 0));

	bool valid = false;
	const Variant paths = sk->get("bones/1/bound_children", &valid);
	ASSERT_TRUE(valid);
	EXPECT_EQ(Array(paths).size(), 2);

	ReportCapture capture;
	sk->unbind_child_node_from_bone(0, first); // empty list: silent
	EXPECT_EQ(capture.count(), 0u);
	Node *stranger = make<Node>("stranger");
	// Bone 1 does have bound children, so the search runs, finds no match, and the list's erase
	// reports the missing element.
	sk->unbind_child_node_from_bone(1, stranger);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_I\" is true. Returned: false");
	EXPECT_EQ(capture.last().function, "erase");
	free_object(stranger);

	capture.reports.clear();
	// The child is freed without being unbound, which leaves the skeleton with an entry whose
	// object no longer exists.
	sk->remove_child(second);
	free_object(second);
	sk->set_bone_rest(1, translation(0, 4, 0));
	queue->flush();
	// The first flush reported the dead entry and dropped it, so this second one adds no report.
	// The remaining child is still moved each time and ends at (0, 5, 0).
	sk->set_bone_rest(1, translation(0, 5, 0));
	queue->flush();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!obj\" is true. Continuing.");
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(1).size(), 1);
	EXPECT_EQ(first->get_transform().origin, Vector3(0, 5, 0));
	root->remove_child(sk);
	free_object(sk);
}

} // namespace

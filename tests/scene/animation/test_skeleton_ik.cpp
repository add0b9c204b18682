// Inverse kinematics: the FABRIK chain against a numpy reference on reachable targets in
// and out of a coordinate plane, the middle link, the blending limits, the build
// reports, the node's running state and which overrides stop clears; and bone
// attachments following their bone.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/core/python_runner.h"
#include "tests/scene/3d/skeleton_test_support.h"
#include "tests/test_utils.h"

using namespace skeleton_test;

namespace {

class SkeletonIKTest : public SkeletonFixture {
protected:
	// Builds one unbranched chain: bone i is named b plus its index and hangs from bone i - 1.
	// Offsets are relative to the parent and no rest is turned, so a bone's global start position
	// is the sum of the offsets up to it. The flush runs what the setup queued before the test
	// reads poses.
	Skeleton *chain(const std::vector<Vector3> &p_offsets) {
		Skeleton *sk = make<Skeleton>("sk", root);
		for (size_t i = 0; i < p_offsets.size(); i++) {
			sk->add_bone("b" + String::from_int64(int64_t(i)));
			sk->set_bone_rest(int(i), Transform(Basis(), p_offsets[i]));
			if (i > 0) {
				sk->set_bone_parent(int(i), int(i) - 1);
			}
		}
		queue->flush();
		return sk;
	}
	// Both bone names are set before the node joins the skeleton, so joining can build the task at
	// once. Callers check has_task, or the reports, straight after this returns.
	SkeletonIK *solver(Skeleton *p_sk, const char *p_root, const char *p_tip) {
		SkeletonIK *ik = make<SkeletonIK>("ik");
		ik->set_root_bone(p_root);
		ik->set_tip_bone(p_tip);
		p_sk->add_child(ik);
		return ik;
	}
	void drop(Node *p_node) {
		p_node->get_parent()->remove_child(p_node);
		free_object(p_node);
	}
};

TEST_F(SkeletonIKTest, ChainsReachTheirTargetAsTheReferenceDoes) {
	// Reads the goal and the start points from one line, then repeats a pass from the tip back to
	// the root and one from the root out. It stops within 0.01 of the goal, when a round gains no
	// more than 0.005, or after 10 rounds. The result is a stopped approximation, so the solver
	// must share these limits and the order of the passes for the positions to agree.
	const std::string reference = R"(
import sys, numpy as np
for line in sys.stdin.read().strip().split("\n"):
    v = [float(x) for x in line.split()]
    goal = np.array(v[0:3]); pts = np.array(v[3:]).reshape(-1, 3)
    start = pts.copy(); p = pts.copy()
    lengths = [0.0] + [np.linalg.norm(pts[i] - pts[i - 1]) for i in range(1, len(pts))]
    prev, remaining = 10000.0, 10
    while True:
        point = goal.copy()
        for i in range(len(p) - 1, -1, -1):
            p[i] = point
            if i > 0:
                d = p[i - 1] - point
                if d @ d != 0:
                    point = point + d / np.linalg.norm(d) * lengths[i]
        p[0] = start[0]
        for i in range(len(p) - 1):
            d = p[i + 1] - p[i]
            p[i + 1] = p[i] + d / np.linalg.norm(d) * lengths[i + 1]
        dist = np.linalg.norm(p[-1] - goal)
        if dist <= 0.01:
            break
        remaining -= 1
        if abs(prev - dist) <= 0.005 or remaining == 0:
            break
        prev = dist
    print(" ".join("%.9g" % x for x in p.flatten()))
)";
	struct Case {
		const char *what;
		std::vector<Vector3> offsets;
		Vector3 target;
	};
	// Both targets are within reach, as the distance check further down needs. The links of the
	// second chain add up to about 2.83 and its target lies about 2.13 from the root.
	const Case cases[] = {
		{ "out of plane", { Vector3(0, 0.5f, 0), Vector3(0.2f, 1, 0.3f), Vector3(0.3f, 1, -0.1f), Vector3(0.1f, 0.8f, 0.4f) },
				Vector3(1.2f, 2.0f, 0.9f) },
		// Every axis of this chain lies along z: the bones must still turn.
		{ "x-y plane", { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0.5f, 1, 0), Vector3(0.5f, 0.5f, 0) },
				Vector3(1.6f, 1.4f, 0) },
	};
	for (const Case &c : cases) {
		Skeleton *sk = chain(c.offsets);
		const int n = int(c.offsets.size());
		std::ostringstream input;
		// Nine significant digits carry a float through text unchanged, so the reference starts
		// from the same numbers as the solver.
		input.precision(9);
		input << c.target.x << " " << c.target.y << " " << c.target.z;
		std::vector<Transform> start(static_cast<size_t>(n), Transform());
		for (int i = 0; i < n; i++) {
			// Must be read before solving. These poses feed the reference and later serve as the
			// directions the bones are turned from.
			start[size_t(i)] = sk->get_bone_global_pose(i);
			input << " " << start[size_t(i)].origin.x << " " << start[size_t(i)].origin.y << " " << start[size_t(i)].origin.z;
		}
		SkeletonIK *ik = solver(sk, "b0", ("b" + std::to_string(n - 1)).c_str());
		ASSERT_TRUE(ik->has_task()) << c.what;
		// A turned basis makes the tip check mean something: a tip that kept its untouched start
		// basis would fail it.
		const Basis turned = Basis().rotated(Vector3(0, 0, 1), 0.5f);
		ik->set_target_transform(Transform(turned, c.target));
		// With true the chain is solved once within the call, and the node is not left running.
		ik->start(true);
		EXPECT_FALSE(ik->is_running());

		std::string output;
		ASSERT_TRUE(run_python(reference, input.str() + "\n", output));
		std::istringstream result(output);
		std::vector<Vector3> solved;
		for (int i = 0; i < n; i++) {
			const Vector3 got = sk->get_bone_global_pose(i).origin;
			solved.push_back(got);
			for (int k = 0; k < 3; k++) {
				double expected;
				result >> expected;
				EXPECT_NEAR(double(got[k]), expected, 1e-4) << c.what << " bone " << i;
			}
		}
		EXPECT_LT((solved.back() - c.target).length(), 0.01f) << c.what;
		// Each bone points along its solved link; the tip takes the target's basis.
		for (int i = 0; i + 1 < n; i++) {
			const Vector3 was = (start[size_t(i) + 1].origin - start[size_t(i)].origin).normalized();
			const Vector3 now = (solved[size_t(i) + 1] - solved[size_t(i)]).normalized();
			// xform_inv brings the old link direction into the bone's own frame and the solved
			// basis carries it out again. If the bone was turned correctly, the result is the new
			// link direction.
			const Vector3 turned_was = sk->get_bone_global_pose(i).basis.xform(start[size_t(i)].basis.xform_inv(was));
			EXPECT_LT((turned_was - now).length(), 1e-3f) << c.what << " bone " << i;
		}
		const Basis tip = sk->get_bone_global_pose(n - 1).basis;
		for (int r = 0; r < 3; r++) {
			EXPECT_LT((tip[r] - turned[r]).length(), 1e-4f) << c.what;
		}
		drop(sk);
	}
}

TEST_F(SkeletonIKTest, BlendingLimitsAndStopKeepOtherOverrides) {
	// The bones start at (0, 0, 0), (0, 1, 0), (0, 2, 0) and (1, 2, 0). The solver covers the
	// first three, which leaves b3 outside the chain.
	Skeleton *sk = chain({ Vector3(), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) });
	SkeletonIK *ik = solver(sk, "b0", "b2");
	ik->set_target_transform(Transform(Basis(), Vector3(1, 1, 0)));
	ik->start(true);
	const Vector3 solved = sk->get_bone_global_pose(2).origin;
	EXPECT_LT((solved - Vector3(1, 1, 0)).length(), 0.01f);

	// Another override on a bone outside the chain survives stop.
	sk->set_bone_global_pose_override(3, Transform(Basis(), Vector3(9, 9, 9)), 1.0f, true);
	ik->stop();
	// The chain's own overrides are gone, so b2 is back at its rest height of 2, while b3 keeps
	// the position it was given above.
	EXPECT_EQ(sk->get_bone_global_pose(2).origin, Vector3(0, 2, 0));
	EXPECT_EQ(sk->get_bone_global_pose(3).origin, Vector3(9, 9, 9));

	// At 0.01 and below the chain gets amount-0 overrides of its start poses: nothing moves.
	ik->start(true);
	ik->set_interpolation(0.01f);
	// The start before this one put solved overrides on the chain. Reading the rest position now
	// shows that this call replaced them instead of leaving them in place.
	ik->start(true);
	EXPECT_EQ(sk->get_bone_global_pose(2).origin, Vector3(0, 2, 0));

	// Running solves every frame until stopped.
	ik->set_interpolation(1.0f);
	ik->start();
	EXPECT_TRUE(ik->is_running());
	// Both a physics and an idle frame are run, so the check does not depend on which of them
	// drives the solver.
	tree->iteration(0.016f);
	tree->idle(0.016f);
	EXPECT_LT((sk->get_bone_global_pose(2).origin - Vector3(1, 1, 0)).length(), 0.01f);
	ik->stop();
	EXPECT_FALSE(ik->is_running());

	List<PropertyInfo> props;
	ik->get_property_list(&props);
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "tip_bone") {
			EXPECT_EQ(e->get().hint, PROPERTY_HINT_ENUM);
			// The choices cover the whole skeleton, b3 outside the chain included, with -- ahead
			// of the bones.
			EXPECT_EQ(String(e->get().hint_string), "--,b0,b1,b2,b3");
		}
	}
	drop(sk);
}

TEST_F(SkeletonIKTest, BadChainsAreReportedAndLeaveNoTask) {
	Skeleton *sk = chain({ Vector3(), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 0) });
	struct Case {
		const char *root;
		const char *tip;
		const char *report;
	};
	const Case cases[] = {
		{ "nobody", "b2", "Condition \"-1 == p_task->root_bone\" is true. Returned: false" },
		{ "b2", "b2", "Condition \"p_task->root_bone >= ee->tip_bone\" is true. Returned: false" },
		{ "b3", "b1", "Condition \"p_task->root_bone >= ee->tip_bone\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		// Opened before the solver is made, because the report comes while the node is being added
		// to the skeleton.
		ReportCapture capture;
		SkeletonIK *ik = solver(sk, c.root, c.tip);
		EXPECT_FALSE(ik->has_task()) << c.root << " " << c.tip;
		EXPECT_TRUE(capture.has_condition(c.report)) << c.root << " " << c.tip;
		ik->start(true); // nothing to solve
		drop(ik);
	}

	// The middle link: none for one bone below the root, one above the tip for three,
	// two above it for four.
	const struct {
		int tip;
		int middle;
	} middles[] = { { 1, -1 }, { 3, 2 }, { 4, 2 } };
	// The root is bone 0, so the tip's index is also the number of bones below the root.
	for (const auto &m : middles) {
		FabrikInverseKinematic::Task *task = FabrikInverseKinematic::create_chain_task(sk, 0, m.tip, Transform());
		ASSERT_NE(task, nullptr);
		EXPECT_EQ(task->middle_link ? task->middle_link->bone : -1, m.middle) << m.tip;
		// This task was made directly, with no SkeletonIK to own it, so the test has to destroy
		// it.
		FabrikInverseKinematic::destroy_task(task);
	}

	// Under a node that is no skeleton there is no chain at all.
	Spatial *plain = make<Spatial>("plain", root);
	SkeletonIK *ik = make<SkeletonIK>("ik");
	ik->set_root_bone("b0");
	ik->set_tip_bone("b2");
	plain->add_child(ik);
	EXPECT_EQ(ik->get_parent_skeleton(), nullptr);
	EXPECT_FALSE(ik->has_task());
	// Stopping must also work with neither a skeleton nor a task to act on.
	ik->stop();
	drop(plain);
	drop(sk);
}

class BoneAttachmentTest : public SkeletonFixture {};

TEST_F(BoneAttachmentTest, FollowsItsBoneWhileInsideTheTree) {
	Skeleton *sk = make<Skeleton>("sk", root);
	const char *names[] = { "hip", "spine", "head" };
	for (int i = 0; i < 3; i++) {
		sk->add_bone(names[i]);
		// The rests are 1, 2 and 3 above the parent, which puts the bones at global heights 1, 3
		// and 6. The positions expected below come from these sums.
		sk->set_bone_rest(i, Transform(Basis(), Vector3(0, real_t(i + 1), 0)));
		if (i > 0) {
			sk->set_bone_parent(i, i - 1);
		}
	}
	BoneAttachment *ba = make<BoneAttachment>("ba");
	ba->set_bone_name("spine");
	// A name alone binds nothing; the attachment also needs a skeleton as its parent.
	EXPECT_FALSE(ba->is_bound());
	sk->add_child(ba);
	EXPECT_TRUE(ba->is_bound());
	EXPECT_EQ(ba->get_transform().origin, Vector3(0, 3, 0));
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(1).size(), 1);

	List<PropertyInfo> props;
	ba->get_property_list(&props);
	bool hinted = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "bone_name") {
			hinted = e->get().hint == PROPERTY_HINT_ENUM && String(e->get().hint_string) == "hip,spine,head";
		}
	}
	EXPECT_TRUE(hinted);

	// A skeleton update moves it; a rename moves the registration.
	sk->set_bone_pose(1, Transform(Basis(), Vector3(1, 0, 0)));
	// The pose change reaches the attachment through a queued update, so its transform is stale
	// until the flush. The pose then adds 1 in x to the rest at height 3.
	queue->flush();
	EXPECT_EQ(ba->get_transform().origin, Vector3(1, 3, 0));
	ba->set_bone_name("head");
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(1).size(), 0);
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(2).size(), 1);
	ba->set_bone_name("tail");
	EXPECT_FALSE(ba->is_bound());
	// No bone is called tail, so the attachment lets go and keeps its last transform. That was the
	// head's: height 6, with the 1 in x inherited from the spine's pose.
	EXPECT_EQ(ba->get_transform().origin, Vector3(1, 6, 0));
	ba->set_bone_name("hip");
	// Leaving must also take the node off the skeleton's list for the bone, or the skeleton would
	// go on moving a node that is no longer its child.
	sk->remove_child(ba);
	EXPECT_FALSE(ba->is_bound());
	EXPECT_EQ(sk->get_bound_child_nodes_to_bone(0).size(), 0);

	Spatial *plain = make<Spatial>("plain", root);
	plain->add_child(ba);
	EXPECT_FALSE(ba->is_bound());
	props.clear();
	ba->get_property_list(&props);
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		if (e->get().name == "bone_name") {
			// Without a skeleton there are no bone names to offer, so the property falls back to
			// plain text.
			EXPECT_EQ(e->get().hint, PROPERTY_HINT_NONE);
		}
	}
	root->remove_child(plain);
	free_object(plain);
	root->remove_child(sk);
	free_object(sk);
}

} // namespace

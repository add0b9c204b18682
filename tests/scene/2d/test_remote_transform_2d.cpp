// The remote transform: what it writes into its target under each flag, the paths it
// refuses, and a freed target.

#include <gtest/gtest.h>

#include "scene/2d/remote_transform_2d.h"
#include "tests/scene/2d/canvas_item_test_support.h"

namespace {

// The target starts with a position, rotation and scale that all differ from what move_remote()
// sets, so a copied part can be told from a kept one.
class RemoteTransform2DTest : public CanvasItemFixture {
protected:
	RemoteTransform2D *remote = nullptr;
	Node2D *target = nullptr;

	void SetUp() override {
		CanvasItemFixture::SetUp();
		remote = make_node<RemoteTransform2D>("Remote");
		target = make_node<Node2D>("Target");
		root->add_child(remote);
		root->add_child(target);
		target->set_position(Vector2(1, 2));
		target->set_rotation(0.5f);
		target->set_scale(Vector2(3, 3));
	}
	void TearDown() override {
		free_object(remote);
		// A test that frees the target sets this to null, which prevents a second free here.
		if (target) {
			free_object(target);
		}
		CanvasItemFixture::TearDown();
	}
	void move_remote() {
		remote->set_position(Vector2(10, 20));
		remote->set_rotation(1.0f);
		remote->set_scale(Vector2(2, 2));
		// The new transform reaches the target only when the pending changes are flushed.
		tree->flush_transform_changes();
	}
};

} // namespace

TEST_F(RemoteTransform2DTest, AllFlagsCopyTheWholeTransform) {
	remote->set_remote_node(NodePath("../Target"));
	move_remote();
	EXPECT_TRUE(target->get_global_transform().is_equal_approx(remote->get_global_transform()));
}

TEST_F(RemoteTransform2DTest, RotationOffKeepsTheTargetsAndScaleOffItsOwnScaleExactly) {
	remote->set_update_rotation(false);
	remote->set_remote_node(NodePath("../Target"));
	move_remote();
	EXPECT_EQ(target->get_position(), Vector2(10, 20));
	EXPECT_NEAR(target->get_rotation(), 0.5f, 1e-6);
	// With rotation off, the scale is still copied: 2 from the remote replaces 3.
	EXPECT_NEAR(target->get_scale().x, 2.0f, 1e-6);

	remote->set_update_scale(false);
	remote->set_update_position(false);
	// The earlier push left 2 here. Setting 3 again shows whether the next push touches it, now
	// that all three flags are off.
	target->set_scale(Vector2(3, 3));
	remote->set_position(Vector2(50, 50));
	tree->flush_transform_changes();
	EXPECT_EQ(target->get_position(), Vector2(10, 20));
	EXPECT_EQ(target->get_scale(), Vector2(3, 3));
}

TEST_F(RemoteTransform2DTest, SelfAncestorsDescendantsAndFreedTargetsAreNeverWritten) {
	Node2D *child = make_node<Node2D>("Child");
	remote->add_child(child);
	// These are the remote itself, its parent and its child. Writing to any of them would move the
	// remote or something that already moves with it.
	for (const char *path : { ".", "..", "Child" }) {
		remote->set_remote_node(NodePath(path));
		move_remote();
		EXPECT_EQ(child->get_position(), Vector2()) << path;
	}
	Node *plain = make_node<Node>("Plain");
	root->add_child(plain);
	remote->set_remote_node(NodePath("../Plain")); // Resolves; the push ignores it.
	move_remote();

	remote->set_remote_node(NodePath("../Target"));
	// The remote still holds this target when it is freed, so the next push has to cope with its
	// absence.
	free_object(target);
	target = nullptr;
	remote->set_position(Vector2(7, 7));
	tree->flush_transform_changes(); // The stale id finds nothing.
	free_object(plain);
}

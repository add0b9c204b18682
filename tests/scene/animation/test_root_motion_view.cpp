// The root motion view against a logging raster visual server: the grid it draws, when it
// draws it, and how it follows a tree's root motion and process mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/animation/root_motion_view.h"
#include "scene/resources/animation.h"
#include "scene/resources/material.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

// The immediate calls the view makes, with the colours kept exactly beside the text log.
class GridCallLog : public InstanceCallLog {
public:
	// Entry i belongs with entry i of the inherited vertices, because the view sends a colour
	// before each vertex. The origin check in the grid test relies on that pairing.
	std::vector<Color> colors;
	RID material;
	int creates = 0;

	RID immediate_create() override {
		creates++;
		calls.push_back("create");
		return InstanceCallLog::immediate_create();
	}
	void immediate_color(RID p_immediate, const Color &p_color) override {
		calls.push_back("color");
		colors.push_back(p_color);
		InstanceCallLog::immediate_color(p_immediate, p_color);
	}
	void immediate_end(RID p_immediate) override {
		calls.push_back("end");
		InstanceCallLog::immediate_end(p_immediate);
	}
	// Besides logging the call, this keeps the RID itself, so a test can compare it with the
	// shared material the view should have picked.
	void immediate_set_material(RID p_immediate, RID p_material) override {
		calls.push_back("set_material");
		material = p_material;
		InstanceCallLog::immediate_set_material(p_immediate, p_material);
	}
	// Leaves creates and material alone. creates therefore counts over the server's whole life,
	// and the defaults test sees 1 only because nothing before its view made an immediate.
	void reset() {
		calls.clear();
		vertices.clear();
		colors.clear();
	}
};

class RootMotionViewTest : public SpatialNodeFixture {
protected:
	// The cast holds because make_server below is what supplies the fixture's server.
	GridCallLog *log() { return static_cast<GridCallLog *>(vs); }
	InstanceCallLog *make_server() override { return new_object<GridCallLog>(); }
	// The shared sprite materials are reached through static calls, not owned by a view, so
	// freeing the view does not end them. They are finished before the base class takes its own
	// state down.
	void TearDown() override {
		SpatialMaterial::finish_shared_sprite_materials();
		SpatialNodeFixture::TearDown();
	}
	// Sends the notification straight to the node instead of running a tree frame, so a test
	// decides exactly how many steps the view takes.
	void step(Node *p_node) { p_node->notification(Node::NOTIFICATION_INTERNAL_PROCESS); }
};

TEST_F(RootMotionViewTest, DefaultsBoxAndImmediateBase) {
	log()->reset();
	RootMotionView *view = make<RootMotionView>("view");
	EXPECT_EQ(log()->creates, 1);
	EXPECT_EQ(log()->with("base").size(), 1u);
	EXPECT_EQ(view->get_cell_size(), 1.0f);
	EXPECT_EQ(view->get_radius(), 10.0f);
	EXPECT_TRUE(view->get_zero_y());
	EXPECT_EQ(view->get_color(), Color(0.5f, 0.5f, 1.0f, 1.0f));
	EXPECT_EQ(view->get_animation_path(), NodePath());
	EXPECT_TRUE(view->is_processing_internal());
	EXPECT_EQ(view->get_accumulated_motion(), Transform());
	// The box spans the radius on both sides in x and z: 10 gives -10 with a size of 20, and 2.5
	// below gives -2.5 with a size of 5. Its height stays a thin 0.001.
	EXPECT_EQ(view->get_aabb(), AABB(Vector3(-10, 0, -10), Vector3(20, 0.001f, 20)));
	view->set_radius(2.5f);
	EXPECT_EQ(view->get_aabb(), AABB(Vector3(-2.5f, 0, -2.5f), Vector3(5, 0.001f, 5)));
	EXPECT_EQ(view->get_faces(VisualInstance::FACES_SOLID).size(), 0);
	EXPECT_EQ(String(view->get_class()), "RootMotionView");
	EXPECT_TRUE(view->is_class("VisualInstance"));
	free_object(view);
}

TEST_F(RootMotionViewTest, EnteringDrawsTheGridOnceAtTheNextStep) {
	RootMotionView *view = make<RootMotionView>("view");
	// Drops the calls made on construction, so that what follows comes from entering the tree
	// alone.
	log()->reset();
	root->add_child(view);
	EXPECT_EQ(log()->with("set_material").size(), 1u);
	EXPECT_EQ(log()->material, SpatialMaterial::get_shared_sprite_material(false, true, false, false, false));

	log()->reset();
	step(view);
	// 11 lines each way: 22 x 22 cells of two lines, each line a colour and a vertex twice.
	const size_t cells = 22 * 22;
	EXPECT_EQ(log()->with("clear").size(), 1u);
	EXPECT_EQ(log()->with("begin").size(), 1u);
	EXPECT_EQ(log()->with("begin")[0], "begin 1 #-");
	EXPECT_EQ(log()->with("end").size(), 1u);
	EXPECT_EQ(log()->vertices.size(), cells * 4);
	EXPECT_EQ(log()->colors.size(), cells * 4);
	// The 484 cells give 1936 vertices and as many colours, 3872 calls, and the clear, begin and
	// end make 3875. One stray or repeated call would break the sum.
	EXPECT_EQ(log()->calls.size(), cells * 8 + 3);
	EXPECT_EQ(log()->calls[0], "clear");
	EXPECT_EQ(log()->calls.back(), "end");
	// The far corner has faded out; the origin keeps the colour's alpha.
	EXPECT_EQ(log()->vertices[0], Vector3(-11, 0, -11));
	EXPECT_EQ(log()->colors[0].a, 0.0f);
	// The loop checks the colour only where a vertex sits at the origin. The flag makes the test
	// fail if there is no such vertex, when the colour check would not have run at all.
	bool origin = false;
	for (size_t i = 0; i < log()->vertices.size(); i++) {
		if (log()->vertices[i] == Vector3()) {
			origin = true;
			EXPECT_EQ(log()->colors[i], Color(0.5f, 0.5f, 1.0f, 1.0f));
		}
	}
	EXPECT_TRUE(origin);

	// No motion and no setting changed: nothing is sent.
	log()->reset();
	step(view);
	// This setting decides whether height is kept in the accumulated motion. It does not change
	// the lines of the grid, so no redraw may follow it.
	view->set_zero_y(false);
	step(view);
	EXPECT_TRUE(log()->calls.empty());
	root->remove_child(view);
	free_object(view);
}

TEST_F(RootMotionViewTest, CellSizeAtOrBelowZeroIsRefused) {
	RootMotionView *view = make<RootMotionView>("view", root);
	// Uses up the redraw that entering the tree asked for. Otherwise the first step in the loop
	// would draw and hide whether the refused size had asked for one.
	step(view);
	ReportCapture reports;
	// NaN fails every comparison, so a test for p_size <= 0 would let it through. The condition is
	// written as !(p_size > 0) and catches all three values.
	for (float bad : { 0.0f, -1.0f, NAN }) {
		log()->reset();
		view->set_cell_size(bad);
		EXPECT_EQ(reports.last().condition, "Condition \"!(p_size > 0)\" is true.");
		EXPECT_EQ(view->get_cell_size(), 1.0f);
		step(view);
		EXPECT_TRUE(log()->calls.empty()); // refused: no redraw asked for
	}
	view->set_cell_size(2.0f);
	log()->reset();
	step(view);
	// trunc(10 / 2 + 1) = 6 lines each way.
	EXPECT_EQ(log()->vertices.size(), size_t(12 * 12 * 4));
	root->remove_child(view);
	free_object(view);
}

// A tree whose root motion moves 0.25 forward and 0.5 up each step of 0.25 seconds.
TEST_F(RootMotionViewTest, FollowsTheTreesRootMotionAndProcessMode) {
	Node *scene = make<Node>("scene", root);
	AnimationPlayer *player = make<AnimationPlayer>("player", scene);
	make<Spatial>("body", scene);
	AnimationTree *tree = make<AnimationTree>("tree", scene);
	Ref<Animation> walk;
	walk.create_new();
	walk->set_length(10.0f);
	const int t = walk->add_track(Animation::TYPE_TRANSFORM);
	walk->track_set_path(t, NodePath("body"));
	walk->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
	// Going from the origin to (0, 20, 10) in 10 seconds is 2 up and 1 forward a second, which
	// gives 0.5 and 0.25 for an advance of 0.25.
	walk->transform_track_insert_key(t, 10, Vector3(0, 20, 10), Quat(), Vector3(1, 1, 1));
	player->add_animation("walk", walk);
	Ref<AnimationNodeAnimation> node;
	node.create_new();
	node->set_animation("walk");
	tree->set_tree_root(node);
	tree->set_animation_player(NodePath("../player"));
	tree->set_root_motion_track(NodePath("body"));
	// In manual mode the tree moves only through advance, so its root motion stays the same across
	// the view's steps below and each step adds the same amount.
	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
	tree->set_active(true);
	// The zero advance sets the starting pose. The next one then has something to measure its
	// motion from.
	tree->advance(0);
	tree->advance(0.25f);
	const Transform motion = tree->get_root_motion_transform();
	ASSERT_NEAR(motion.origin.z, 0.25f, 1e-5f);

	RootMotionView *view = make<RootMotionView>("view", scene);
	view->set_animation_path(NodePath("../tree"));
	step(view);
	// Inverted, folded into one cell, the height dropped.
	EXPECT_NEAR(view->get_accumulated_motion().origin.z, 0.75f, 1e-5f);
	EXPECT_EQ(view->get_accumulated_motion().origin.y, 0.0f);
	view->set_zero_y(false);
	step(view);
	// The same motion is applied again: 0.75 - 0.25 = 0.5. Height is not folded, and since the
	// first step dropped it, it holds just one step's -0.5.
	EXPECT_NEAR(view->get_accumulated_motion().origin.z, 0.5f, 1e-5f);
	EXPECT_NEAR(view->get_accumulated_motion().origin.y, -motion.origin.y, 1e-5f);

	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
	// The view notices the tree's new mode only while handling a step, so the idle step is what
	// moves it over to physics processing.
	step(view);
	EXPECT_FALSE(view->is_processing_internal());
	EXPECT_TRUE(view->is_physics_processing_internal());
	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_IDLE);
	// The view now listens to physics steps, so the way back needs a physics notification, which
	// the step helper does not send.
	view->notification(Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	EXPECT_TRUE(view->is_processing_internal());
	EXPECT_FALSE(view->is_physics_processing_internal());
	tree->set_active(false);
	root->remove_child(scene);
	free_object(scene);
}

} // namespace

// Spatial nodes: the lazy local and global transforms, the queued transform
// notification, tree and world membership, visibility, the script-facing transform
// family, and the small 3D nodes built on them (velocity tracker, listener, remote
// transform, world environment).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/3d/listener.h"
#include "scene/3d/remote_transform.h"
#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"
#include "scene/3d/world_environment.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

// Records the notifications and signals of interest, by node name.
class NotedSpatial : public Spatial {
	ZARVO_CLASS(NotedSpatial, Spatial);

public:
	std::vector<std::string> *log = nullptr;
	Transform global_seen;

	void on_visibility() { note("signal"); }

protected:
	static void register_methods() { ClassDB::bind_method("on_visibility", &NotedSpatial::on_visibility); }
	void note(const std::string &p_what) {
		if (log) {
			log->push_back(std::string(String(get_name()).utf8().get_data()) + " " + p_what);
		}
	}
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_TRANSFORM_CHANGED:
				global_seen = get_global_transform();
				note("2000");
				break;
			case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
				note("44");
				break;
			case NOTIFICATION_VISIBILITY_CHANGED:
				note("43");
				break;
			case NOTIFICATION_ENTER_WORLD:
				note("41");
				break;
			case NOTIFICATION_EXIT_WORLD:
				note("42");
				break;
			default:
				break;
		}
	}
};

using Log = std::vector<std::string>;

bool near(const Vector3 &p_a, const Vector3 &p_b, float p_eps = 1e-5f) {
	return std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps;
}

class SpatialTest : public SpatialNodeFixture {
protected:
	static void SetUpTestSuite() { NotedSpatial::register_class_entry(); }
};

TEST_F(SpatialTest, LocalStateKeepsOneAuthoritativeForm) {
	Spatial *s = make<Spatial>("s");
	// Rotation composes as Ry * Rx * Rz, scaled per column.
	s->set_scale(Vector3(2, 3, 4));
	s->set_rotation(Vector3(0.3f, 0.5f, 0.7f));
	const Basis expected = Basis(Vector3(0, 1, 0), 0.5f) * Basis(Vector3(1, 0, 0), 0.3f) * Basis(Vector3(0, 0, 1), 0.7f);
	const Basis got = s->get_transform().basis;
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(near(got.get_axis(i), expected.get_axis(i) * Vector3(2, 3, 4)[i])) << i;
	}
	// set_rotation kept the scale, set_scale kept the rotation.
	EXPECT_TRUE(near(s->get_scale(), Vector3(2, 3, 4)));
	s->set_scale(Vector3(1, 1, 1));
	EXPECT_TRUE(near(s->get_rotation(), Vector3(0.3f, 0.5f, 0.7f)));

	// A write of the whole transform, with no read in between, wins over the vectors.
	const Transform t(Basis(Vector3(0, 0, 1), 1.0f), Vector3(4, 5, 6));
	s->set_rotation(Vector3(1, 1, 1));
	s->set_transform(t);
	EXPECT_EQ(s->get_transform(), t);
	EXPECT_TRUE(near(s->get_rotation(), Vector3(0, 0, 1)));
	// The origin is never rebuilt.
	s->set_rotation(Vector3(0, 2, 0));
	EXPECT_EQ(s->get_translation(), Vector3(4, 5, 6));

	// Degrees round-trip through radians.
	const Vector3 degrees[] = { Vector3(10, 20, 30), Vector3(-45, 89, 0), Vector3(0, -170, 179) };
	for (const Vector3 &d : degrees) {
		s->set_rotation_degrees(d);
		EXPECT_TRUE(near(s->get_rotation_degrees(), d, 1e-4f)) << d.x << " " << d.y << " " << d.z;
	}
	// Outside the tree the local notification still comes, when asked for.
	Log log;
	NotedSpatial *n = make<NotedSpatial>("n");
	n->log = &log;
	n->set_translation(Vector3(1, 0, 0));
	n->set_notify_local_transform(true);
	n->set_translation(Vector3(2, 0, 0));
	n->set_scale(Vector3(2, 2, 2));
	EXPECT_EQ(log, (Log{ "n 44", "n 44" }));
	{
		ReportCapture capture;
		EXPECT_EQ(n->get_global_transform(), Transform());
		EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true. Returned: Transform()");
		EXPECT_EQ(capture.last().function, "get_global_transform");
	}
	free_object(n);
	free_object(s);
}

TEST_F(SpatialTest, ChangesAreQueuedOnceAndFlushedDescendantsFirst) {
	Log log;
	NotedSpatial *a = make<NotedSpatial>("a", root);
	NotedSpatial *b = make<NotedSpatial>("b", a);
	NotedSpatial *c = make<NotedSpatial>("c", b);
	for (NotedSpatial *n : { a, b, c }) {
		n->log = &log;
		n->set_notify_transform(true);
	}
	tree->flush_transform_changes();
	log.clear();

	// Two moves between flushes: one notification each, the handler sees flush-time state.
	a->translate(Vector3(1, 0, 0));
	a->translate(Vector3(0, 2, 0));
	EXPECT_TRUE(log.empty());
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "c 2000", "b 2000", "a 2000" }));
	EXPECT_EQ(c->global_seen.origin, Vector3(1, 2, 0));

	// A node that ignores notifications is never queued, yet its global follows.
	log.clear();
	b->set_ignore_transform_notification(true);
	a->set_translation(Vector3(5, 0, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "c 2000", "a 2000" }));
	EXPECT_EQ(b->get_global_transform().origin, Vector3(5, 0, 0));

	// force_update_transform sends a pending notification now, and nothing otherwise.
	log.clear();
	c->force_update_transform();
	EXPECT_TRUE(log.empty());
	c->set_translation(Vector3(0, 0, 1));
	c->force_update_transform();
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "c 2000" }));

	// The frame loop flushes without help.
	log.clear();
	a->set_translation(Vector3());
	tree->iteration(1.0f / 60.0f);
	EXPECT_EQ(log, (Log{ "c 2000", "a 2000" }));

	// Leaving the tree takes a queued node off the list.
	c->set_translation(Vector3(0, 0, 3));
	b->remove_child(c);
	log.clear();
	tree->flush_transform_changes();
	EXPECT_TRUE(log.empty());

	// Moved while out, then back in: queued at entry, and its later moves reach the tree.
	c->set_translation(Vector3(0, 0, 4));
	b->add_child(c);
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "c 41", "c 2000" }));
	EXPECT_EQ(c->global_seen.origin, Vector3(0, 0, 4));
	log.clear();
	c->set_translation(Vector3(0, 0, 6));
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "c 2000" }));
	b->remove_child(c);
	free_object(c);
	root->remove_child(a);
	free_object(a);
}

// A node moved while it has spatial children carries them along, however its children
// came and went before: the first child of a former leaf, the one left after a sibling
// went, and a child that returns after the last one left.
TEST_F(SpatialTest, ChildrenThatCameAndWentStillFollowTheParent) {
	Log log;
	NotedSpatial *top = make<NotedSpatial>("top", root);
	NotedSpatial *a = make<NotedSpatial>("a", nullptr);
	NotedSpatial *b = make<NotedSpatial>("b", nullptr);
	for (NotedSpatial *n : { top, a, b }) {
		n->log = &log;
		n->set_notify_transform(true);
	}
	tree->flush_transform_changes();
	struct Step {
		const char *what;
		std::vector<NotedSpatial *> joining;
		std::vector<NotedSpatial *> leaving;
		Log moved;
	};
	const std::vector<Step> steps = {
		{ "a leaf", {}, {}, { "top 2000" } },
		{ "its first child", { a }, {}, { "a 2000", "top 2000" } },
		{ "a second child", { b }, {}, { "a 2000", "b 2000", "top 2000" } },
		{ "one child left", {}, { a }, { "b 2000", "top 2000" } },
		{ "the last child left", {}, { b }, { "top 2000" } },
		{ "a child back", { a }, {}, { "a 2000", "top 2000" } },
	};
	float x = 0;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		for (NotedSpatial *n : step.joining) {
			top->add_child(n);
		}
		for (NotedSpatial *n : step.leaving) {
			top->remove_child(n);
		}
		tree->flush_transform_changes();
		log.clear();
		x += 1;
		top->set_translation(Vector3(x, 0, 0));
		tree->flush_transform_changes();
		EXPECT_EQ(log, step.moved);
		for (NotedSpatial *n : { a, b }) {
			if (n->get_parent() == top) {
				EXPECT_EQ(n->global_seen.origin, Vector3(x, 0, 0));
			}
		}
	}
	top->remove_child(a);
	free_object(a);
	free_object(b);
	root->remove_child(top);
	free_object(top);
}

TEST_F(SpatialTest, APlainNodeBreaksTheChain) {
	Spatial *top = make<Spatial>("top", root);
	Node *plain = make<Node>("plain", top);
	NotedSpatial *low = make<NotedSpatial>("low", plain);
	Log log;
	low->log = &log;
	low->set_notify_transform(true);
	low->set_translation(Vector3(1, 0, 0));
	tree->flush_transform_changes();
	log.clear();
	top->set_translation(Vector3(10, 0, 0));
	tree->flush_transform_changes();
	EXPECT_TRUE(log.empty());
	EXPECT_EQ(low->get_global_transform().origin, Vector3(1, 0, 0));
	EXPECT_EQ(low->get_parent_spatial(), nullptr);
	EXPECT_EQ(low->get_world(), root->find_world());
	{
		ReportCapture capture;
		EXPECT_EQ(low->get_relative_transform(top), Transform());
		EXPECT_EQ(capture.last().condition, "Condition \"!data.parent\" is true. Returned: Transform()");
	}
	root->remove_child(top);
	free_object(top);
}

TEST_F(SpatialTest, TopLevelSwitchKeepsTheGlobalTransform) {
	Spatial *parent = make<Spatial>("parent", root);
	parent->set_translation(Vector3(1, 2, 3));
	NotedSpatial *n = make<NotedSpatial>("n", parent);
	n->set_translation(Vector3(1, 0, 0));
	n->set_as_toplevel(true);
	EXPECT_TRUE(n->is_set_as_toplevel());
	EXPECT_TRUE(near(n->get_translation(), Vector3(2, 2, 3)));
	EXPECT_TRUE(near(n->get_global_transform().origin, Vector3(2, 2, 3)));
	parent->set_translation(Vector3(50, 0, 0)); // no longer followed
	EXPECT_TRUE(near(n->get_global_transform().origin, Vector3(2, 2, 3)));
	parent->set_translation(Vector3(1, 2, 3));
	n->set_as_toplevel(false);
	EXPECT_TRUE(near(n->get_translation(), Vector3(1, 0, 0)));
	EXPECT_TRUE(near(n->get_global_transform().origin, Vector3(2, 2, 3)));

	// Set outside the tree, it applies on entry against the parent's global transform.
	parent->remove_child(n);
	n->set_as_toplevel(true);
	EXPECT_EQ(n->get_translation(), Vector3(1, 0, 0));
	parent->add_child(n);
	EXPECT_TRUE(near(n->get_translation(), Vector3(2, 2, 3)));

	// Without a spatial parent, switching off changes no transform and sends nothing.
	Node *plain = make<Node>("plain", root);
	parent->remove_child(n);
	plain->add_child(n);
	Log log;
	n->log = &log;
	n->set_notify_local_transform(true);
	const Transform before = n->get_transform();
	n->set_as_toplevel(false);
	EXPECT_EQ(n->get_transform(), before);
	EXPECT_TRUE(log.empty());
	EXPECT_FALSE(n->is_set_as_toplevel());
	root->remove_child(plain);
	free_object(plain);
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(SpatialTest, VisibilityStopsAtHiddenChildren) {
	Log log;
	NotedSpatial *a = make<NotedSpatial>("a", root);
	NotedSpatial *b = make<NotedSpatial>("b", a);
	NotedSpatial *c = make<NotedSpatial>("c", b);
	NotedSpatial *d = make<NotedSpatial>("d", a);
	for (NotedSpatial *n : { a, b, c, d }) {
		n->log = &log;
		n->connect("visibility_changed", n, "on_visibility");
	}
	b->hide();
	log.clear();
	a->hide();
	EXPECT_EQ(log, (Log{ "a 43", "a signal", "d 43", "d signal" }));
	EXPECT_FALSE(c->is_visible_in_tree());
	EXPECT_TRUE(c->is_visible());
	log.clear();
	a->hide(); // unchanged
	EXPECT_TRUE(log.empty());
	a->set_visible(true);
	b->show();
	EXPECT_TRUE(c->is_visible_in_tree());
	root->remove_child(a);
	free_object(a);
}

TEST_F(SpatialTest, WorldMembershipFollowsTheViewport) {
	Log log;
	Viewport *sub = make<Viewport>("sub", root);
	NotedSpatial *n = make<NotedSpatial>("n", nullptr);
	n->log = &log;
	sub->add_child(n);
	EXPECT_EQ(log, (Log{ "n 41" }));
	EXPECT_TRUE(n->is_inside_world());
	// A sub-viewport with no world of its own shows the one above it.
	EXPECT_TRUE(n->get_world().is_valid());
	EXPECT_EQ(n->get_world(), root->get_world());
	sub->remove_child(n);
	EXPECT_EQ(log, (Log{ "n 41", "n 42" }));
	{
		ReportCapture capture;
		EXPECT_TRUE(n->get_world().is_null());
		EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_world()\" is true. Returned: Ref<World>()");
	}
	free_object(n);
	root->remove_child(sub);
	free_object(sub);
}

TEST_F(SpatialTest, TransformFamily) {
	Spatial *parent = make<Spatial>("parent", root);
	parent->rotate_y(float(Math_PI) / 2);
	Spatial *a = make<Spatial>("a", parent);
	Spatial *b = make<Spatial>("b", parent);
	a->rotate_z(0.5f);
	b->rotate_z(0.5f);
	a->translate(Vector3(1, 2, 3));
	b->translate_object_local(Vector3(1, 2, 3));
	EXPECT_TRUE(near(a->get_translation(), b->get_translation()));
	EXPECT_FALSE(near(a->get_translation(), Vector3(1, 2, 3)));

	// About the parent's axis versus about the node's own.
	a->rotate_x(0.3f);
	b->rotate_object_local(Vector3(1, 0, 0), 0.3f);
	EXPECT_FALSE(near(a->get_transform().basis.get_axis(0), b->get_transform().basis.get_axis(0)));

	a->set_translation(Vector3(3, 4, 5));
	const Vector3 where = a->get_global_transform().origin;
	a->global_scale(Vector3(2, 2, 2));
	EXPECT_TRUE(near(a->get_global_transform().origin, where));
	a->global_translate(Vector3(1, 0, 0));
	EXPECT_TRUE(near(a->get_global_transform().origin, where + Vector3(1, 0, 0)));
	EXPECT_TRUE(near(a->to_global(a->to_local(Vector3(7, 8, 9))), Vector3(7, 8, 9), 1e-4f));

	// look_at keeps the scale; the two refusals change nothing.
	a->set_identity();
	a->set_scale(Vector3(1, 2, 3));
	a->look_at(Vector3(0, 0, -10), Vector3(0, 1, 0));
	EXPECT_TRUE(near(a->get_scale(), Vector3(1, 2, 3), 1e-5f));
	const Transform kept = a->get_transform();
	{
		ReportCapture capture;
		a->look_at(a->get_global_transform().origin, Vector3(0, 1, 0));
		EXPECT_EQ(capture.last().condition, "Condition \"p_pos == p_target\" is true.");
		EXPECT_EQ(capture.last().function, "look_at_from_position");
		a->look_at_from_position(Vector3(), Vector3(0, 5, 0), Vector3(0, 1, 0));
		EXPECT_EQ(capture.last().condition, "Condition \"p_up.cross(p_target - p_pos) == Vector3()\" is true.");
	}
	EXPECT_EQ(a->get_transform(), kept);

	Ref<SpatialGizmo> gizmo;
	gizmo.create_new();
	a->set_gizmo(gizmo);
	EXPECT_TRUE(a->get_gizmo().is_null());
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(SpatialTest, OnlyTheTransformAndVisibilityAreStored) {
	List<PropertyInfo> props;
	ClassDB::get_property_list("Spatial", &props, true);
	std::vector<std::string> stored;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().usage & PROPERTY_USAGE_STORAGE) {
			stored.push_back(String(E->get().name).utf8().get_data());
		}
	}
	EXPECT_EQ(stored, (std::vector<std::string>{ "transform", "visible" }));
	EXPECT_EQ(ClassDB::get_integer_constant("Spatial", "NOTIFICATION_TRANSFORM_CHANGED"), 2000);
	bool found = true;
	ClassDB::get_integer_constant("Spatial", "NOTIFICATION_LOCAL_TRANSFORM_CHANGED", &found);
	EXPECT_FALSE(found);
}

TEST_F(SpatialTest, VelocityTrackerWindow) {
	Engine *engine = Engine::get_singleton();
	const uint64_t frame0 = engine->get_physics_frames();
	Ref<SpatialVelocityTracker> t;
	t.create_new();
	EXPECT_EQ(t->get_tracked_linear_velocity(), Vector3());
	t->set_track_physics_step(true);
	t->update_position(Vector3(5, 5, 5));
	t->update_position(Vector3(0, 0, 0)); // same step: replaces
	EXPECT_EQ(t->get_tracked_linear_velocity(), Vector3());
	engine->set_physics_frames(frame0 + 1);
	t->update_position(Vector3(1, 0, 0));
	EXPECT_TRUE(near(t->get_tracked_linear_velocity(), Vector3(60, 0, 0), 1e-3f));
	// Twelve steps (0.2 s) later the newest record is out of the window.
	engine->set_physics_frames(frame0 + 14);
	EXPECT_EQ(t->get_tracked_linear_velocity(), Vector3());

	// Frame stamps: microseconds of the frame's start.
	t->set_track_physics_step(false);
	const uint64_t ticks0 = engine->get_frame_ticks();
	t->reset(Vector3());
	engine->set_frame_ticks(ticks0 + 100000);
	t->update_position(Vector3(0, 0, 1));
	EXPECT_TRUE(near(t->get_tracked_linear_velocity(), Vector3(0, 0, 10), 1e-3f));
	engine->set_frame_ticks(ticks0 + 300000);
	EXPECT_EQ(t->get_tracked_linear_velocity(), Vector3());
	engine->set_frame_ticks(ticks0);
	engine->set_physics_frames(frame0);
}

TEST_F(SpatialTest, ListenersHandOverWithinTheirViewport) {
	Listener *a = make<Listener>("a", root);
	Listener *b = make<Listener>("b", root);
	EXPECT_TRUE(a->is_current()); // the first one
	EXPECT_FALSE(b->is_current());
	b->make_current();
	EXPECT_EQ(root->get_listener(), b);
	b->clear_current();
	EXPECT_EQ(root->get_listener(), a);
	a->set("current", false);
	EXPECT_EQ(root->get_listener(), b);
	// A current listener that leaves hands over and takes its place back on return.
	root->remove_child(b);
	EXPECT_NE(root->get_listener(), b);
	EXPECT_TRUE(b->is_current()); // outside: the wish
	root->add_child(b);
	EXPECT_EQ(root->get_listener(), b);
	root->remove_child(a);
	root->remove_child(b);
	EXPECT_EQ(root->get_listener(), nullptr);

	b->set_scale(Vector3(3, 3, 3));
	root->add_child(b);
	const Basis basis = b->get_listener_transform().basis;
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(basis.get_axis(i).length(), 1.0f, 1e-6f);
	}
	root->remove_child(b);
	free_object(a);
	free_object(b);
}

TEST_F(SpatialTest, RemoteTransformCopiesAtTheFlush) {
	Spatial *holder = make<Spatial>("holder", root);
	holder->rotate_y(1.0f);
	Spatial *target = make<Spatial>("target", holder);
	RemoteTransform *remote = make<RemoteTransform>("remote", root);
	remote->set_translation(Vector3(4, 5, 6));
	remote->set_remote_node(NodePath("../holder/target"));
	EXPECT_TRUE(near(target->get_global_transform().origin, Vector3(4, 5, 6), 1e-5f));

	// Position only: the target keeps its own global basis.
	remote->set_update_rotation(false);
	remote->set_update_scale(false);
	const Basis kept = target->get_global_transform().basis;
	remote->rotate_x(0.5f);
	remote->set_translation(Vector3(1, 1, 1));
	tree->flush_transform_changes();
	EXPECT_TRUE(near(target->get_global_transform().origin, Vector3(1, 1, 1), 1e-5f));
	EXPECT_TRUE(near(target->get_global_transform().basis.get_axis(0), kept.get_axis(0)));

	// Paths to its own line are never driven.
	Spatial *child = make<Spatial>("child", remote);
	for (const char *path : { ".", "..", "child" }) {
		remote->set_remote_node(NodePath(path));
		remote->set_update_scale(true);
		EXPECT_EQ(child->get_transform(), Transform()) << path;
	}
	root->remove_child(remote);
	free_object(remote);
	root->remove_child(holder);
	free_object(holder);
}

TEST_F(SpatialTest, WorldEnvironmentsShareTheWorld) {
	Ref<Environment> first, second;
	first.create_new();
	second.create_new();
	WorldEnvironment *a = make<WorldEnvironment>("a");
	WorldEnvironment *b = make<WorldEnvironment>("b");
	a->set_environment(first);
	b->set_environment(second);
	root->add_child(a);
	EXPECT_EQ(root->find_world()->get_environment(), first);
	{
		ReportCapture capture;
		root->add_child(b);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "World already has an environment (Another WorldEnvironment?), overriding.");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.last().function, "_notification");
	}
	EXPECT_EQ(root->find_world()->get_environment(), second);
	// The one that leaves hands the world to one still there instead of leaving it bare.
	root->remove_child(b);
	EXPECT_EQ(root->find_world()->get_environment(), first);
	{
		ReportCapture capture;
		a->set_environment(first); // the same again: no warning
		EXPECT_EQ(capture.count(), 0u);
	}
	a->set_environment(Ref<Environment>());
	EXPECT_TRUE(root->find_world()->get_environment().is_null());
	root->remove_child(a);
	free_object(a);
	free_object(b);
}

} // namespace

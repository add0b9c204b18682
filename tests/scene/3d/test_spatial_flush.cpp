// The flush of queued transform notifications as handlers change the queue under it:
// nodes that leave, come back, move again, are freed or forced while the flush goes on,
// a flush started from a handler, and 2D and 3D nodes waiting in the same tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/spatial.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

using Log = std::vector<std::string>;

// Notes a transform notification by the node's name, then runs the node's hook, once.
void note_and_hook(Node *p_node, Log *p_log, std::function<void()> &p_hook) {
	p_log->push_back(std::string(String(p_node->get_name()).utf8().get_data()));
	if (p_hook) {
		std::function<void()> once = std::move(p_hook);
		p_hook = nullptr;
		once();
	}
}

class HookedSpatial : public Spatial {
	ZARVO_CLASS(HookedSpatial, Spatial);

public:
	Log *log = nullptr;
	std::function<void()> hook;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSFORM_CHANGED) {
			note_and_hook(this, log, hook);
		}
	}
};

// Reads its global transform as it hears of a change, as a 2D node must to hear of the
// next one.
class HookedNode2D : public Node2D {
	ZARVO_CLASS(HookedNode2D, Node2D);

public:
	Log *log = nullptr;
	std::function<void()> hook;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSFORM_CHANGED) {
			get_global_transform();
			note_and_hook(this, log, hook);
		}
	}
};

class SpatialFlushTest : public SpatialNodeFixture {
protected:
	static void SetUpTestSuite() {
		HookedSpatial::register_class_entry();
		HookedNode2D::register_class_entry();
	}

	Log log;

	template <class T>
	T *hooked(const char *p_name) {
		T *node = make<T>(p_name, root);
		node->log = &log;
		node->set_notify_transform(true);
		return node;
	}
};

} // namespace

TEST_F(SpatialFlushTest, HandlersChangingTheQueueDuringAFlush) {
	// Five waiting nodes a..e, moved in that order; b's handler does the case's work. The
	// first flush and the next one must notify the nodes given.
	struct Case {
		const char *what;
		std::function<void(std::vector<HookedSpatial *> &, SceneTree *)> in_b;
		Log first;
		Log next;
	};
	const auto free_node = [](std::vector<HookedSpatial *> &p_n, int p_i) {
		p_n[p_i]->get_parent()->remove_child(p_n[p_i]);
		free_object(p_n[p_i]);
		p_n[p_i] = nullptr;
	};
	const std::vector<Case> cases = {
		{ "a later node is freed", [&](auto &n, SceneTree *) { free_node(n, 3); }, { "a", "b", "c", "e" }, {} },
		{ "the node itself is freed", [&](auto &n, SceneTree *) { free_node(n, 1); }, { "a", "b", "c", "d", "e" }, {} },
		{ "a later node leaves and comes back",
				[](auto &n, SceneTree *) {
					Node *parent = n[3]->get_parent();
					parent->remove_child(n[3]);
					parent->add_child(n[3]);
				},
				{ "a", "b", "c", "e" }, { "d" } },
		{ "an earlier node and a later one move",
				[](auto &n, SceneTree *) {
					n[0]->translate(Vector3(0, 1, 0));
					n[4]->translate(Vector3(0, 1, 0));
				},
				{ "a", "b", "c", "d", "e" }, { "a" } },
		{ "a flush from the handler",
				[](auto &n, SceneTree *p_tree) {
					n[0]->translate(Vector3(0, 1, 0));
					n[2]->translate(Vector3(0, 1, 0));
					p_tree->flush_transform_changes();
				},
				{ "a", "b", "a", "c", "d", "e" }, {} },
		{ "the last nodes are freed, then an earlier one moves",
				[&](auto &n, SceneTree *) {
					free_node(n, 4);
					free_node(n, 3);
					n[0]->translate(Vector3(0, 1, 0));
				},
				{ "a", "b", "c" }, { "a" } },
		{ "a later node is forced", [](auto &n, SceneTree *) { n[3]->force_update_transform(); },
				{ "a", "b", "d", "c", "e" }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<HookedSpatial *> n;
		for (const char *name : { "a", "b", "c", "d", "e" }) {
			n.push_back(hooked<HookedSpatial>(name));
		}
		tree->flush_transform_changes();
		log.clear();
		for (HookedSpatial *s : n) {
			s->translate(Vector3(1, 0, 0));
		}
		n[1]->hook = [&]() { c.in_b(n, tree); };
		tree->flush_transform_changes();
		EXPECT_EQ(log, c.first);
		log.clear();
		tree->flush_transform_changes();
		EXPECT_EQ(log, c.next);
		log.clear();
		// Each survivor still joins when it moves again.
		Log survivors;
		for (HookedSpatial *s : n) {
			if (s) {
				s->translate(Vector3(1, 0, 0));
				survivors.push_back(std::string(String(s->get_name()).utf8().get_data()));
			}
		}
		tree->flush_transform_changes();
		EXPECT_EQ(log, survivors);
		for (HookedSpatial *s : n) {
			if (s) {
				root->remove_child(s);
				free_object(s);
			}
		}
	}
}

TEST_F(SpatialFlushTest, TwoDNodesGoFirstAndJoinsOfEitherKindWaitForTheNextFlush) {
	HookedSpatial *s1 = hooked<HookedSpatial>("s1");
	HookedNode2D *m1 = hooked<HookedNode2D>("m1");
	HookedSpatial *s2 = hooked<HookedSpatial>("s2");
	HookedNode2D *m2 = hooked<HookedNode2D>("m2");
	tree->flush_transform_changes();
	log.clear();

	// 2D nodes join at the front, 3D ones at the end, whatever the order of the moves.
	s1->translate(Vector3(1, 0, 0));
	m1->translate(Vector2(1, 0));
	s2->translate(Vector3(1, 0, 0));
	m2->translate(Vector2(1, 0));
	// A 2D node's handler moves the 3D nodes, both still waiting: each is notified once, in
	// its place. Then a 3D node's handler moves a 2D node, and the last one the first 3D
	// node, both already notified: they wait for the next flush, in the same order.
	m1->hook = [&]() {
		s2->translate(Vector3(0, 1, 0));
		s1->translate(Vector3(0, 1, 0));
	};
	s1->hook = [&]() { m2->translate(Vector2(0, 1)); };
	s2->hook = [&]() { s1->translate(Vector3(0, 0, 1)); };
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "m2", "m1", "s1", "s2" }));
	log.clear();
	tree->flush_transform_changes();
	EXPECT_EQ(log, (Log{ "m2", "s1" }));
	log.clear();
	tree->flush_transform_changes();
	EXPECT_TRUE(log.empty());
	for (Node *node : std::initializer_list<Node *>{ s1, m1, s2, m2 }) {
		root->remove_child(node);
		free_object(node);
	}
}

#ifndef ZARVO_TEST_SCENE_TREE_PROBE_H
#define ZARVO_TEST_SCENE_TREE_PROBE_H

// Support for the SceneTree tests: a node that writes what reaches it into one shared
// trace, a fixture that builds a running tree over fresh settings and a message queue,
// and the registration of the scene classes before any test runs.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/intrusive_list.h"
#include "scene/main/node.h"

class MessageQueue;
class ProjectSettings;
class SceneTree;

std::vector<std::string> &tree_trace();
void clear_tree_trace();
// The entries that contain p_text.
std::vector<std::string> tree_trace_with(const std::string &p_text);

class TreeProbe : public Node {
	ZARVO_CLASS(TreeProbe, Node);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// Run by ping, before it returns: lets a test act in the middle of a group walk.
	std::function<void(TreeProbe *)> on_ping;
	// Run on every notification the probe records, after recording it.
	std::function<void(TreeProbe *, int)> on_notify;
	// Run on the transform-changed notification.
	std::function<void(TreeProbe *)> on_transform;
	// Run when the node is about to be freed.
	std::function<void(TreeProbe *)> on_predelete;
	IntrusiveList<Node> transform_link{ this };

	std::string label() const;

	void ping();
	// Records every argument it receives, Nil ones included.
	void record_args(const Variant &p_a, const Variant &p_b, const Variant &p_c, const Variant &p_d,
			const Variant &p_e, const Variant &p_f);
	// Records the signal's argument count and the first argument's text.
	void on_signal(const Variant &p_a, const Variant &p_b);
	void on_signal_no_args();
	// The methods the tree calls on the members of "_viewports".
	void update_worlds();
	void _process_picking(const Variant &p_ignore_paused);
	void _vp_input(const Variant &p_event);
	void _vp_unhandled_input(const Variant &p_event);
	void _vp_input_text(const String &p_text);
	std::function<void(TreeProbe *)> on_input;

	int counter = 0;
	void set_counter(int p_value) { counter = p_value; }
	int get_counter() const { return counter; }

	TreeProbe() = default;
	~TreeProbe() override;
};

// A probe named p_name, created as the engine creates nodes.
TreeProbe *new_probe(const char *p_name);

// A running tree (constructed and initialised) over its own settings store and message
// queue, torn down after each test.
class SceneTreeFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;

	void SetUp() override;
	void TearDown() override;

	// A probe added under the root.
	TreeProbe *add_probe(const char *p_name, Node *p_parent = nullptr);
	// finish and free the tree early; TearDown then leaves it alone.
	void end_tree();
};

#endif // ZARVO_TEST_SCENE_TREE_PROBE_H

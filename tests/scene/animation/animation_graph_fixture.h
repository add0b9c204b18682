#ifndef ZARVO_TEST_ANIMATION_GRAPH_FIXTURE_H
#define ZARVO_TEST_ANIMATION_GRAPH_FIXTURE_H

// What the graph tests share: a probe state that records its runs and the weight it was
// given, a signal counter, and a detached tree with one track slot.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_blend_space_1d.h"
#include "scene/animation/animation_blend_space_2d.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_node_state_machine.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/resources/animation.h"

inline std::string graph_text(const String &p_text) {
	return p_text.utf8().get_data();
}

// A state that keeps its own position and records every run: time, seek and the weight it
// was given on the one track slot.
class MachineProbe : public AnimationRootNode {
	ZARVO_CLASS(MachineProbe, AnimationRootNode);

public:
	struct Run {
		float time;
		bool seek;
		float weight;
	};
	float length = 1.0f;
	bool loop = false;
	float position = 0;
	std::vector<Run> runs;

	float process(float p_time, bool p_seek) override {
		runs.push_back({ p_time, p_seek, blend_weights.empty() ? -1.0f : blend_weights[0] });
		position = p_seek ? p_time : position + p_time;
		if (loop) {
			position = std::fmod(position, length);
		} else if (position > length) {
			position = length;
		}
		return length - position;
	}
	// The weights of the runs that advanced the state, seeks left out.
	std::vector<float> step_weights() const {
		std::vector<float> w;
		for (const Run &r : runs) {
			if (!r.seek) {
				w.push_back(r.weight);
			}
		}
		return w;
	}
};

class MachineSignalCounter : public Object {
	ZARVO_CLASS(MachineSignalCounter, Object);

protected:
	static void register_methods() { ClassDB::bind_method("hit", &MachineSignalCounter::hit); }

public:
	int hits = 0;
	void hit() { hits++; }
};

inline void register_graph_classes() {
	ClassDB::register_class<Node>();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Animation>();
	ClassDB::register_class<AnimationPlayer>();
	ClassDB::register_class<Spatial>();
	ClassDB::register_class<AnimationNode>();
	ClassDB::register_class<AnimationRootNode>();
	ClassDB::register_class<AnimationNodeAnimation>();
	ClassDB::register_class<AnimationNodeBlendTree>();
	ClassDB::register_class<AnimationNodeStateMachineTransition>();
	ClassDB::register_class<AnimationNodeStateMachinePlayback>();
	ClassDB::register_class<AnimationNodeStateMachine>();
	ClassDB::register_class<AnimationTree>();
	ClassDB::register_class<MachineProbe>();
	ClassDB::register_class<MachineSignalCounter>();
	ClassDB::register_class<AnimationNodeBlendSpace1D>();
	ClassDB::register_class<AnimationNodeBlendSpace2D>();
}

// Each test file adds one to its program's environments.
class AnimationGraphClasses : public ::testing::Environment {
public:
	void SetUp() override { register_graph_classes(); }
};

inline Ref<MachineProbe> probe(float p_length = 1.0f, bool p_loop = false) {
	Ref<MachineProbe> p;
	p.create_new();
	p->length = p_length;
	p->loop = p_loop;
	return p;
}

inline Ref<AnimationNodeStateMachine> new_machine() {
	Ref<AnimationNodeStateMachine> m;
	m.create_new();
	return m;
}

// A detached tree whose player has one transform track, so that every node sees one
// track slot and its weight.
class AnimationGraphTree : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Node *parent = nullptr;
	AnimationPlayer *player = nullptr;
	AnimationTree *tree = nullptr;
	Ref<AnimationNodeStateMachine> machine;

	template <class T>
	T *add_child(const char *p_name) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		parent->add_child(node);
		return node;
	}
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		parent = new_object<Node>();
		parent->post_initialize();
		player = add_child<AnimationPlayer>("Player");
		tree = add_child<AnimationTree>("Tree");
		add_child<Spatial>("Body");
		Ref<Animation> a;
		a.create_new();
		a->set_length(1.0f);
		const int t = a->add_track(Animation::TYPE_TRANSFORM);
		a->track_set_path(t, NodePath("Body"));
		a->transform_track_insert_key(t, 0, Vector3(), Quat(), Vector3(1, 1, 1));
		player->add_animation("a", a);
		tree->set_animation_player(NodePath("../Player"));
		fresh_machine();
		tree->set_active(true);
	}
	void TearDown() override {
		machine.unref();
		free_object(parent);
		free_object(queue);
		free_object(settings);
	}
	Ref<AnimationNodeStateMachinePlayback> playback() {
		return Ref<AnimationNodeStateMachinePlayback>::from_variant(tree->get("parameters/playback"));
	}
	Ref<MachineProbe> state(const char *p_name, float p_length = 1.0f, bool p_loop = false,
			const Vector2 &p_position = Vector2()) {
		Ref<MachineProbe> p = probe(p_length, p_loop);
		machine->add_node(p_name, p, p_position);
		return p;
	}
	// A new machine as the root, with a playback of its own: parameter values outlive
	// graph changes, so the old playback would carry its state over.
	void fresh_machine() {
		machine = new_machine();
		tree->set_tree_root(machine);
		Ref<AnimationNodeStateMachinePlayback> pb;
		pb.create_new();
		tree->set("parameters/playback", pb);
	}
	void pass(float p_delta = 0.1f) { tree->advance(p_delta); }
};

#endif // ZARVO_TEST_ANIMATION_GRAPH_FIXTURE_H

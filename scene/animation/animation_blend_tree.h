#ifndef ZARVO_ANIMATION_BLEND_TREE_H
#define ZARVO_ANIMATION_BLEND_TREE_H

// The leaf that plays one animation of the tree's player, and the blend tree that holds
// named nodes wired input to output.

#include "core/map.h"
#include "scene/animation/animation_tree.h"

class AnimationNodeAnimation : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeAnimation, AnimationRootNode);

	StringName animation;
	const StringName time = "time";

protected:
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Animation"; }

	void set_animation(const StringName &p_name) { animation = p_name; }
	StringName get_animation() const { return animation; }

	AnimationNodeAnimation() {}
};

// Named nodes and the names feeding each node's inputs. A pass runs the node named
// "output" with this tree as its parent; nodes reach their inputs with blend_input.
// This holds the lookups that blending needs; the editing surface (connection checks,
// renames, the stored form) is still to come.
class AnimationNodeBlendTree : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeBlendTree, AnimationRootNode);

	struct Entry {
		Ref<AnimationNode> node;
		Vector<StringName> connections;
	};
	Map<StringName, Entry> nodes;
	const StringName output_name = "output";

public:
	void add_node(const StringName &p_name, const Ref<AnimationNode> &p_node);
	// Feeds input p_input of p_node from the node named p_from.
	void connect_node(const StringName &p_node, int p_input, const StringName &p_from);
	bool has_node(const StringName &p_name) const { return nodes.has(p_name); }
	Ref<AnimationNode> get_node(const StringName &p_name) const;
	StringName get_node_name(const Ref<AnimationNode> &p_node) const;
	Vector<StringName> get_node_connection_array(const StringName &p_name) const;

	void get_child_nodes(List<NamedChild> *r_child_nodes) override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "BlendTree"; }

	AnimationNodeBlendTree() {}
};

#endif // ZARVO_ANIMATION_BLEND_TREE_H

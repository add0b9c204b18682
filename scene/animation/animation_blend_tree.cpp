#include "scene/animation/animation_blend_tree.h"

#include <cmath>

#include "core/class_db.h"
#include "core/translation.h"
#include "scene/animation/animation_player.h"

// ---- AnimationNodeAnimation ----

void AnimationNodeAnimation::get_parameter_list(List<PropertyInfo> *r_list) const {
	// The position is play state, not configuration: neither stored nor shown.
	r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
}

float AnimationNodeAnimation::process(float p_time, bool p_seek) {
	AnimationPlayer *ap = state->player;
	ERR_FAIL_COND_V(!ap, 0);

	float t = get_parameter(time);

	if (!ap->has_animation(animation)) {
		AnimationNodeBlendTree *tree = Object::cast_to<AnimationNodeBlendTree>(parent);
		if (tree) {
			const String name = tree->get_node_name(Ref<AnimationNodeAnimation>(this));
			make_invalid(vformat(tool_tr("On BlendTree node '%s', animation not found: '%s'"), name, animation));
		} else {
			make_invalid(vformat(tool_tr("Animation not found: '%s'"), animation));
		}
		return 0;
	}

	Ref<Animation> anim = ap->get_animation(animation);

	float step;
	if (p_seek) {
		t = p_time;
		step = 0;
	} else {
		const float s = t + p_time;
		t = s < 0 ? 0 : s;
		step = p_time;
	}

	const float length = anim->get_length();
	if (!anim->has_loop()) {
		if (length < t) {
			t = length;
		}
	} else if (length != 0) {
		float r = std::fmod(t, length);
		if ((r < 0 && length > 0) || (r > 0 && length < 0)) {
			r += length;
		}
		// Also turns a negative zero into +0.
		t = r + 0.0f;
	}

	blend_animation(animation, t, step, p_seek, 1.0f);
	set_parameter(time, t);
	return length - t;
}

void AnimationNodeAnimation::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_animation", &AnimationNodeAnimation::set_animation);
	ClassDB::bind_method("get_animation", &AnimationNodeAnimation::get_animation);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "animation"), "set_animation", "get_animation");
}

// ---- AnimationNodeBlendTree ----

void AnimationNodeBlendTree::add_node(const StringName &p_name, const Ref<AnimationNode> &p_node) {
	ERR_FAIL_COND(p_node.is_null());
	ERR_FAIL_COND(nodes.has(p_name));
	Entry entry;
	entry.node = p_node;
	entry.connections.resize(p_node->get_input_count());
	nodes[p_name] = entry;
	emit_signal("tree_changed");
}

void AnimationNodeBlendTree::connect_node(const StringName &p_node, int p_input, const StringName &p_from) {
	ERR_FAIL_COND(!nodes.has(p_node));
	ERR_FAIL_COND(!nodes.has(p_from));
	Entry &entry = nodes[p_node];
	// Inputs added after the node joined the tree get their slot here.
	if (entry.connections.size() < entry.node->get_input_count()) {
		entry.connections.resize(entry.node->get_input_count());
	}
	ERR_FAIL_INDEX(p_input, entry.connections.size());
	entry.connections.set(p_input, p_from);
}

Ref<AnimationNode> AnimationNodeBlendTree::get_node(const StringName &p_name) const {
	ERR_FAIL_COND_V(!nodes.has(p_name), Ref<AnimationNode>());
	return nodes[p_name].node;
}

StringName AnimationNodeBlendTree::get_node_name(const Ref<AnimationNode> &p_node) const {
	for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		if (e->get().node == p_node) {
			return e->key();
		}
	}
	ERR_FAIL_V(StringName());
}

Vector<StringName> AnimationNodeBlendTree::get_node_connection_array(const StringName &p_name) const {
	ERR_FAIL_COND_V(!nodes.has(p_name), Vector<StringName>());
	return nodes[p_name].connections;
}

void AnimationNodeBlendTree::get_child_nodes(List<NamedChild> *r_child_nodes) {
	List<StringName> names;
	for (const Map<StringName, Entry>::Element *e = nodes.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	names.sort_custom<StringName::AlphabeticalLess>();
	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		NamedChild child;
		child.name = e->get();
		child.node = nodes[e->get()].node;
		r_child_nodes->push_back(child);
	}
}

float AnimationNodeBlendTree::process(float p_time, bool p_seek) {
	if (!nodes.has(output_name)) {
		return 0;
	}
	const Entry &entry = nodes[output_name];
	return _blend_node(output_name, entry.connections, this, entry.node, p_time, p_seek, 1.0f, FILTER_IGNORE, true);
}

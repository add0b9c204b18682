#ifndef ZARVO_ANIMATION_BLEND_SPACE_POINTS_H
#define ZARVO_ANIMATION_BLEND_SPACE_POINTS_H

// The point table both blend spaces share: up to 64 nodes at positions of type P, kept in
// the order they were added and named by the slot they occupy ("0" to "63"), so a point's
// name is always its current index. Each point's node is connected to the owner's
// "_tree_changed", counted, so a node used by several points stays connected until its
// last point goes.

#include "core/object.h"
#include "scene/animation/animation_node_state_machine.h"

template <class P>
class BlendSpacePoints {
public:
	static constexpr int MAX_BLEND_POINTS = 64;

	struct BlendPoint {
		Ref<AnimationRootNode> node;
		P position = P();
	};

	BlendPoint blend_points[MAX_BLEND_POINTS];
	int blend_points_used = 0;
	StringName slot_names[MAX_BLEND_POINTS];

	BlendSpacePoints() {
		for (int i = 0; i < MAX_BLEND_POINTS; i++) {
			slot_names[i] = String::from_int64(i);
		}
	}

	// r_slot: the slot the point took, or -1 when it was refused.
	void add_blend_point(AnimationNode *p_owner, const Ref<AnimationRootNode> &p_node, const P &p_position,
			int p_at_index, int &r_slot) {
		r_slot = -1;
		ERR_FAIL_COND(blend_points_used >= MAX_BLEND_POINTS);
		ERR_FAIL_COND(p_node.is_null());
		ERR_FAIL_COND(p_at_index < -1 || p_at_index > blend_points_used);
		// A space holding itself, or one of its holders, never ends a pass.
		ERR_FAIL_COND(animation_node_reaches(p_node, p_owner));

		int slot = blend_points_used;
		if (p_at_index != -1 && p_at_index != blend_points_used) {
			for (int i = blend_points_used - 1; i >= p_at_index; i--) {
				blend_points[i + 1] = blend_points[i];
			}
			slot = p_at_index;
		}
		blend_points[slot].node = p_node;
		blend_points[slot].position = p_position;
		p_node->connect("tree_changed", p_owner, "_tree_changed", Vector<Variant>(), Object::CONNECT_REFERENCE_COUNTED);
		blend_points_used++;
		r_slot = slot;
	}

	void set_blend_point_node(AnimationNode *p_owner, int p_point, const Ref<AnimationRootNode> &p_node,
			bool &r_done) {
		r_done = false;
		ERR_FAIL_INDEX(p_point, blend_points_used);
		ERR_FAIL_COND(p_node.is_null());
		ERR_FAIL_COND(animation_node_reaches(p_node, p_owner));
		if (blend_points[p_point].node.is_valid()) {
			blend_points[p_point].node->disconnect("tree_changed", p_owner, "_tree_changed");
		}
		blend_points[p_point].node = p_node;
		p_node->connect("tree_changed", p_owner, "_tree_changed", Vector<Variant>(), Object::CONNECT_REFERENCE_COUNTED);
		r_done = true;
	}

	void set_blend_point_position(int p_point, const P &p_position, bool &r_done) {
		r_done = false;
		ERR_FAIL_INDEX(p_point, blend_points_used);
		blend_points[p_point].position = p_position;
		r_done = true;
	}

	P get_blend_point_position(int p_point) const {
		ERR_FAIL_INDEX_V(p_point, blend_points_used, P());
		return blend_points[p_point].position;
	}

	Ref<AnimationRootNode> get_blend_point_node(int p_point) const {
		ERR_FAIL_INDEX_V(p_point, blend_points_used, Ref<AnimationRootNode>());
		return blend_points[p_point].node;
	}

	void remove_blend_point(AnimationNode *p_owner, int p_point, bool &r_done) {
		r_done = false;
		ERR_FAIL_INDEX(p_point, blend_points_used);
		ERR_FAIL_COND(blend_points[p_point].node.is_null());
		blend_points[p_point].node->disconnect("tree_changed", p_owner, "_tree_changed");
		for (int i = p_point; i < blend_points_used - 1; i++) {
			blend_points[i] = blend_points[i + 1];
		}
		blend_points_used--;
		// The freed slot no longer holds a reference.
		blend_points[blend_points_used] = BlendPoint();
		r_done = true;
	}

	void get_child_nodes(List<AnimationNode::NamedChild> *r_child_nodes) const {
		for (int i = 0; i < blend_points_used; i++) {
			AnimationNode::NamedChild child;
			child.name = slot_names[i];
			child.node = Ref<AnimationNode>(blend_points[i].node.ptr());
			r_child_nodes->push_back(child);
		}
	}

	Ref<AnimationNode> get_child_by_name(const StringName &p_name) const {
		return Ref<AnimationNode>(get_blend_point_node(String(p_name).to_int()).ptr());
	}

	// Slots without a point are neither listed nor saved.
	void validate_property(PropertyInfo &p_property) const {
		const String name = p_property.name;
		if (name.begins_with("blend_point_")) {
			const int index = name.field_at_char('/', 0).field_at_char('_', 2).to_int();
			if (index >= blend_points_used) {
				p_property.usage = 0;
			}
		}
	}
};

#endif // ZARVO_ANIMATION_BLEND_SPACE_POINTS_H

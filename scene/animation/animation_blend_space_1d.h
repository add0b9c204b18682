/*
 * Declares an animation node that blends its children along one axis. Point storage lives in the
 * BlendSpacePoints helper, while this class adds the range, the snap, the label and the choice of
 * weights in process. Edits go through the setters, which emit tree_changed when the child nodes
 * change.
 */
#ifndef ZARVO_ANIMATION_BLEND_SPACE_1D_H
#define ZARVO_ANIMATION_BLEND_SPACE_1D_H

// Nodes placed at points of a line; a pass blends the two points that enclose the blend
// position, linearly, and runs every other point at weight 0.

#include "scene/animation/animation_blend_space_points.h"

class AnimationNodeBlendSpace1D : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeBlendSpace1D, AnimationRootNode);

public:
	static constexpr int MAX_BLEND_POINTS = BlendSpacePoints<float>::MAX_BLEND_POINTS;

private:
	BlendSpacePoints<float> points;
	// Both setters keep min_space below max_space. The range does not limit the blend position:
	// process never reads it.
	float max_space = 1.0f;
	float min_space = -1.0f;
	// Kept for callers, like value_label; the blending uses neither.
	float snap = 0.1f;
	String value_label = "value";
	// Name under which process asks get_parameter for the position; the value itself is no field
	// of this class.
	const StringName blend_position = "blend_position";

protected:
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	void get_child_nodes(List<NamedChild> *r_child_nodes) override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "BlendSpace1D"; }
	Ref<AnimationNode> get_child_by_name(const StringName &p_name) override;
	void validate_property(PropertyInfo &p_property) const override;

	void add_blend_point(const Ref<AnimationRootNode> &p_node, float p_position, int p_at_index = -1);
	void set_blend_point_position(int p_point, float p_position);
	float get_blend_point_position(int p_point) const;
	void set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node);
	Ref<AnimationRootNode> get_blend_point_node(int p_point) const;
	void remove_blend_point(int p_point);
	int get_blend_point_count() const { return points.blend_points_used; }

	void set_min_space(float p_min);
	float get_min_space() const { return min_space; }
	void set_max_space(float p_max);
	float get_max_space() const { return max_space; }
	void set_snap(float p_snap) { snap = p_snap; }
	float get_snap() const { return snap; }
	void set_value_label(const String &p_label) { value_label = p_label; }
	String get_value_label() const { return value_label; }

	void _add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node);
	void _tree_changed();

	AnimationNodeBlendSpace1D() {}
};

#endif // ZARVO_ANIMATION_BLEND_SPACE_1D_H

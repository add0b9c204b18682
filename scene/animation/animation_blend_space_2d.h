#ifndef ZARVO_ANIMATION_BLEND_SPACE_2D_H
#define ZARVO_ANIMATION_BLEND_SPACE_2D_H

// Nodes placed at points of a plane, joined into triangles (made by a Delaunay
// triangulation of the positions, or given by hand). The interpolated mode blends the
// corners of the triangle that holds the blend position, or of the nearest triangle edge;
// the discrete modes run only the point nearest to it.

#include "core/pool_vector.h"
#include "scene/animation/animation_blend_space_points.h"

class AnimationNodeBlendSpace2D : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeBlendSpace2D, AnimationRootNode);

public:
	static constexpr int MAX_BLEND_POINTS = BlendSpacePoints<Vector2>::MAX_BLEND_POINTS;

	enum BlendMode : int32_t {
		BLEND_MODE_INTERPOLATED,
		BLEND_MODE_DISCRETE,
		BLEND_MODE_DISCRETE_CARRY,
	};

	struct BlendTriangle {
		int points[3] = { 0, 0, 0 };
	};

	// The weights of p in the triangle t0, t1, t2 that holds it.
	static void triangle_weights(const Vector2 &p_point, const Vector2 &p_t0, const Vector2 &p_t1, const Vector2 &p_t2,
			float r_weights[3]);
	// Whether p lies strictly inside the triangle: a point on an edge does not.
	static bool triangle_has_point(const Vector2 &p_point, const Vector2 &p_t0, const Vector2 &p_t1,
			const Vector2 &p_t2);
	static Vector2 closest_point_to_segment(const Vector2 &p_point, const Vector2 &p_s0, const Vector2 &p_s1);

private:
	BlendSpacePoints<Vector2> points;
	Vector<BlendTriangle> triangles;
	const StringName blend_position = "blend_position";
	const StringName closest = "closest";
	const StringName length_internal = "length_internal";
	Vector2 max_space = Vector2(1, 1);
	Vector2 min_space = Vector2(-1, -1);
	Vector2 snap = Vector2(0.1f, 0.1f);
	String x_label = "x";
	String y_label = "y";
	BlendMode blend_mode = BLEND_MODE_INTERPOLATED;
	bool auto_triangles = true;
	bool triangulation_pending = false;

	void _queue_triangulation();
	float _blend_point(int p_point, float p_time, bool p_seek, float p_weight);
	float _process_interpolated(const Vector2 &p_position, float p_time, bool p_seek, bool &r_blended);

protected:
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	void get_child_nodes(List<NamedChild> *r_child_nodes) override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "BlendSpace2D"; }
	Ref<AnimationNode> get_child_by_name(const StringName &p_name) override;
	void validate_property(PropertyInfo &p_property) const override;

	void add_blend_point(const Ref<AnimationRootNode> &p_node, const Vector2 &p_position, int p_at_index = -1);
	void set_blend_point_position(int p_point, const Vector2 &p_position);
	Vector2 get_blend_point_position(int p_point) const;
	void set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node);
	Ref<AnimationRootNode> get_blend_point_node(int p_point) const;
	void remove_blend_point(int p_point);
	int get_blend_point_count() const { return points.blend_points_used; }

	// The triangle that holds p_position, else the one with the nearest edge point, and
	// the weights of its corners; false without triangles. Runs a pending triangulation.
	bool find_blend_triangle(const Vector2 &p_position, int &r_triangle, float r_weights[3]);

	void add_triangle(int p_x, int p_y, int p_z, int p_at_index = -1);
	int get_triangle_point(int p_triangle, int p_point);
	void remove_triangle(int p_triangle);
	int get_triangle_count() const { return triangles.size(); }

	void set_min_space(const Vector2 &p_min);
	Vector2 get_min_space() const { return min_space; }
	void set_max_space(const Vector2 &p_max);
	Vector2 get_max_space() const { return max_space; }
	void set_snap(const Vector2 &p_snap) { snap = p_snap; }
	Vector2 get_snap() const { return snap; }
	void set_x_label(const String &p_label) { x_label = p_label; }
	String get_x_label() const { return x_label; }
	void set_y_label(const String &p_label) { y_label = p_label; }
	String get_y_label() const { return y_label; }

	void set_auto_triangles(bool p_enable);
	bool get_auto_triangles() const { return auto_triangles; }
	void set_blend_mode(BlendMode p_mode);
	BlendMode get_blend_mode() const { return blend_mode; }

	void _add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node);
	void _set_triangles(const PoolVector<int> &p_triangles);
	PoolVector<int> _get_triangles() const;
	void _tree_changed();
	void _update_triangles();

	AnimationNodeBlendSpace2D() {}
};

#endif // ZARVO_ANIMATION_BLEND_SPACE_2D_H

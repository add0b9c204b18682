#ifndef ZARVO_ROOT_MOTION_VIEW_H
#define ZARVO_ROOT_MOTION_VIEW_H

// Shows an AnimationTree's root motion as a grid of fading lines on the ground that moves
// against the motion, so that a character animated in place is seen to walk over the
// floor. The grid is drawn through the visual server's immediate geometry, redrawn only
// when the motion or a setting changed.

#include "core/color.h"
#include "core/math/transform.h"
#include "core/node_path.h"
#include "scene/3d/visual_instance.h"

class RootMotionView : public VisualInstance {
	ZARVO_CLASS(RootMotionView, VisualInstance);

	RID immediate_geometry;
	NodePath animation_path;
	float cell_size = 1.0f;
	float radius = 10.0f;
	Color color = Color(0.5f, 0.5f, 1.0f, 1.0f);
	bool needs_redraw = true;
	bool zero_y = true;
	Transform accumulated_motion;

	void _redraw(const Transform &p_motion);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_animation_path(const NodePath &p_path);
	NodePath get_animation_path() const { return animation_path; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_cell_size(float p_size);
	float get_cell_size() const { return cell_size; }
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_zero_y(bool p_zero_y) { zero_y = p_zero_y; }
	bool get_zero_y() const { return zero_y; }

	// For inspection.
	const Transform &get_accumulated_motion() const { return accumulated_motion; }
	RID get_immediate_geometry() const { return immediate_geometry; }

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	RootMotionView();
	~RootMotionView() override;
};

#endif // ZARVO_ROOT_MOTION_VIEW_H

#ifndef ZARVO_PARALLAX_LAYER_H
#define ZARVO_PARALLAX_LAYER_H

// One layer of a parallax background: placed by the background's scroll times its motion
// scale around the screen offset, and wrapped around its mirroring period.

#include "scene/2d/node_2d.h"

class ParallaxLayer : public Node2D {
	ZARVO_CLASS(ParallaxLayer, Node2D);

	Vector2 rest_position;
	Vector2 rest_scale;
	Vector2 motion_scale = Vector2(1, 1);
	Vector2 motion_offset;
	Vector2 motion_mirroring;
	Vector2 camera_screen_offset;

	void reapply_background_scroll();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The background's scroll applied to this layer with its zoom factor, or left alone
	// when the factor is zero (a mirrored zoom) and no placement exists.
	static void apply_background_scroll(ParallaxLayer *p_layer, const Vector2 &p_offset, float p_factor,
			bool p_ignore_zoom);
	void apply_scroll(const Vector2 &p_offset, float p_scale);
	void apply_mirroring();
	void set_camera_screen_offset(const Vector2 &p_offset) { camera_screen_offset = p_offset; }

	void set_motion_scale(const Vector2 &p_scale);
	Vector2 get_motion_scale() const { return motion_scale; }
	void set_motion_offset(const Vector2 &p_offset);
	Vector2 get_motion_offset() const { return motion_offset; }
	void set_mirroring(const Vector2 &p_mirroring);
	Vector2 get_mirroring() const { return motion_mirroring; }

	String get_configuration_warning() const override;
};

#endif // ZARVO_PARALLAX_LAYER_H

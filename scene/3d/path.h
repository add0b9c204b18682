#ifndef ZARVO_PATH_H
#define ZARVO_PATH_H

// A path holds a 3D curve in its own space; a follower placed as its direct child moves
// itself along that curve by distance, shifted sideways and up and turned by its mode.

#include "scene/3d/spatial.h"
#include "scene/resources/curve.h"

class Path : public Spatial {
	ZARVO_CLASS(Path, Spatial);

	Ref<Curve3D> curve;

protected:
	static void register_methods();

public:
	void _curve_changed();
	void set_curve(const Ref<Curve3D> &p_curve);
	Ref<Curve3D> get_curve() const { return curve; }

	Path();
	~Path() override;
};

class PathFollow : public Spatial {
	ZARVO_CLASS(PathFollow, Spatial);

public:
	enum RotationMode : int32_t {
		ROTATION_NONE,
		ROTATION_Y,
		ROTATION_XY,
		ROTATION_XYZ,
		ROTATION_ORIENTED
	};

private:
	float offset = 0;
	float h_offset = 0;
	float v_offset = 0;
	RotationMode rotation_mode = ROTATION_XYZ;
	bool cubic_interp = true;
	bool loop = true;
	float offset_delta = 0;
	// Set by set_offset, cleared once the step it describes has turned the node, so the
	// shift and mode setters do not turn it again by the same step.
	bool turn_pending = false;
	// The tilt last applied, taken off before the next one so tilts never add up.
	Basis applied_tilt;
	Path *path = nullptr;

	void _update_follow_transform(bool p_rotate);

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_offset(float p_offset);
	float get_offset() const { return offset; }
	void set_h_offset(float p_h_offset);
	float get_h_offset() const { return h_offset; }
	void set_v_offset(float p_v_offset);
	float get_v_offset() const { return v_offset; }
	void set_unit_offset(float p_unit_offset);
	float get_unit_offset() const;
	void set_rotation_mode(RotationMode p_mode);
	RotationMode get_rotation_mode() const { return rotation_mode; }
	void set_cubic_interpolation(bool p_enable) { cubic_interp = p_enable; }
	bool get_cubic_interpolation() const { return cubic_interp; }
	void set_loop(bool p_loop) { loop = p_loop; }
	bool has_loop() const { return loop; }

	String get_configuration_warning() const override;

	PathFollow() = default;
	~PathFollow() override = default;
};

#endif // ZARVO_PATH_H

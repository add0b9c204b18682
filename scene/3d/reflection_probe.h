/*
 * Declares a node that pairs locally stored settings with a probe on the visual server. The
 * getters read the fields alone, while the setters update the field and the server together, so a
 * field written directly would leave the two out of step.
 */
#ifndef ZARVO_REFLECTION_PROBE_H
#define ZARVO_REFLECTION_PROBE_H

// A box-shaped volume, centred on the node, from which the visual server captures
// reflections. The capture point (the origin offset) is kept 0.01 inside every face.

#include "scene/3d/visual_instance.h"
#include "servers/visual_server.h"

class ReflectionProbe : public VisualInstance {
	ZARVO_CLASS(ReflectionProbe, VisualInstance);

public:
	// The numbers are passed on to the server's own enum and follow the order of the property's
	// hint string, so a new mode has to fit both.
	enum UpdateMode : int32_t {
		UPDATE_ONCE,
		UPDATE_ALWAYS,
	};

private:
	// Owned by this node: created in the constructor and freed in the destructor.
	RID probe;
	float intensity = 1.0f;
	float max_distance = 0.0f;
	// Half the box size on each axis; set_extents keeps every component from falling below the
	// 0.01 minimum.
	Vector3 extents = Vector3(1, 1, 1);
	// Measured from the centre of the box. set_extents can change it too, when the box shrinks
	// past it.
	Vector3 origin_offset;
	bool box_projection = false;
	bool enable_shadows = false;
	// Decides whether the three ambient properties are shown; their values are kept either way.
	bool interior = false;
	Color interior_ambient = Color(0, 0, 0, 1);
	float interior_ambient_energy = 1.0f;
	float interior_ambient_probe_contribution = 0.0f;
	uint32_t cull_mask = 0xFFFFF; // the 20 render layers
	UpdateMode update_mode = UPDATE_ONCE;

	void _clamp_offset_and_send();

protected:
	static void register_methods();
	void validate_property(PropertyInfo &p_property) const override;

public:
	void set_intensity(float p_intensity);
	float get_intensity() const { return intensity; }

	void set_interior_ambient(Color p_ambient);
	Color get_interior_ambient() const { return interior_ambient; }

	void set_interior_ambient_energy(float p_energy);
	float get_interior_ambient_energy() const { return interior_ambient_energy; }

	void set_interior_ambient_probe_contribution(float p_contribution);
	float get_interior_ambient_probe_contribution() const { return interior_ambient_probe_contribution; }

	void set_max_distance(float p_distance);
	float get_max_distance() const { return max_distance; }

	void set_extents(const Vector3 &p_extents);
	Vector3 get_extents() const { return extents; }

	void set_origin_offset(const Vector3 &p_offset);
	Vector3 get_origin_offset() const { return origin_offset; }

	void set_as_interior(bool p_enable);
	bool is_set_as_interior() const { return interior; }

	void set_enable_box_projection(bool p_enable);
	bool is_box_projection_enabled() const { return box_projection; }

	void set_enable_shadows(bool p_enable);
	bool are_shadows_enabled() const { return enable_shadows; }

	void set_cull_mask(uint32_t p_layers);
	uint32_t get_cull_mask() const { return cull_mask; }

	void set_update_mode(UpdateMode p_mode);
	UpdateMode get_update_mode() const { return update_mode; }

	AABB get_aabb() const override;
	PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

	ReflectionProbe();
	~ReflectionProbe() override;
};

#endif // ZARVO_REFLECTION_PROBE_H

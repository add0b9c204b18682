#ifndef ZARVO_PARTICLES_H
#define ZARVO_PARTICLES_H

// 3D particles simulated and drawn by the visual server: the node keeps a copy of every
// setting, sends each to its server particle system, and names the meshes that draw a
// particle, one per draw pass.

#include "core/vector.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"

class Particles : public GeometryInstance {
	ZARVO_CLASS(Particles, GeometryInstance);

public:
	enum DrawOrder : int {
		DRAW_ORDER_INDEX,
		DRAW_ORDER_LIFETIME,
		DRAW_ORDER_VIEW_DEPTH,
	};
	static constexpr int MAX_DRAW_PASSES = 4;

private:
	RID particles;
	// Kept by the node as well as sent: a server that keeps no emitting state of its own
	// would otherwise answer false, and a saved scene would stop every emitter.
	bool emitting = false;
	bool one_shot = false;
	int amount = 8;
	float lifetime = 1.0f;
	float pre_process_time = 0.0f;
	float explosiveness_ratio = 0.0f;
	float randomness_ratio = 0.0f;
	float speed_scale = 1.0f;
	AABB visibility_aabb;
	bool local_coords = true;
	int fixed_fps = 0;
	bool fractional_delta = true;
	Ref<Material> process_material;
	DrawOrder draw_order = DRAW_ORDER_INDEX;
	Vector<Ref<Mesh>> draw_passes;

	bool may_process() const;

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	AABB get_aabb() const override { return AABB(); }
	PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }

	void set_emitting(bool p_emitting);
	void set_amount(int p_amount);
	void set_lifetime(float p_lifetime);
	void set_one_shot(bool p_one_shot);
	void set_pre_process_time(float p_time);
	void set_explosiveness_ratio(float p_ratio);
	void set_randomness_ratio(float p_ratio);
	void set_visibility_aabb(const AABB &p_aabb);
	void set_use_local_coordinates(bool p_enable);
	void set_fixed_fps(int p_fps);
	void set_fractional_delta(bool p_enable);
	void set_process_material(const Ref<Material> &p_material);
	void set_speed_scale(float p_scale);

	bool is_emitting() const { return emitting; }
	int get_amount() const { return amount; }
	float get_lifetime() const { return lifetime; }
	bool get_one_shot() const { return one_shot; }
	float get_pre_process_time() const { return pre_process_time; }
	float get_explosiveness_ratio() const { return explosiveness_ratio; }
	float get_randomness_ratio() const { return randomness_ratio; }
	AABB get_visibility_aabb() const { return visibility_aabb; }
	bool get_use_local_coordinates() const { return local_coords; }
	int get_fixed_fps() const { return fixed_fps; }
	bool get_fractional_delta() const { return fractional_delta; }
	Ref<Material> get_process_material() const { return process_material; }
	float get_speed_scale() const { return speed_scale; }

	void set_draw_order(DrawOrder p_order);
	DrawOrder get_draw_order() const { return draw_order; }
	void set_draw_passes(int p_count);
	int get_draw_passes() const { return draw_passes.size(); }
	void set_draw_pass_mesh(int p_pass, const Ref<Mesh> &p_mesh);
	Ref<Mesh> get_draw_pass_mesh(int p_pass) const;

	void restart();
	AABB capture_aabb() const;

	String get_configuration_warning() const override;

	Particles();
	~Particles() override;
};

#endif // ZARVO_PARTICLES_H

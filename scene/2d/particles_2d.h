#ifndef ZARVO_PARTICLES_2D_H
#define ZARVO_PARTICLES_2D_H

// 2D particles simulated by the visual server: the node mirrors every setting into one
// server particle system and draws it into its canvas item.

#include "scene/2d/node_2d.h"
#include "scene/resources/material.h"
#include "scene/resources/texture.h"

class Particles2D : public Node2D {
	ZARVO_CLASS(Particles2D, Node2D);

public:
	enum DrawOrder {
		DRAW_ORDER_INDEX,
		DRAW_ORDER_LIFETIME,
	};

private:
	RID particles_rid;
	// Kept by the node and sent to the server: a server that keeps no emitting state of
	// its own would otherwise answer false and a saved scene would stop every emitter.
	bool emitting = false;
	bool one_shot = false;
	int amount = 8;
	float lifetime = 1.0f;
	float pre_process_time = 0.0f;
	float explosiveness_ratio = 0.0f;
	float randomness_ratio = 0.0f;
	float speed_scale = 1.0f;
	Rect2 visibility_rect = Rect2(-100, -100, 200, 200);
	bool local_coords = true;
	int fixed_fps = 0;
	bool fractional_delta = true;
	Ref<Material> process_material;
	int draw_order = DRAW_ORDER_INDEX;
	Ref<Texture> texture;
	Ref<Texture> normal_map;

	void push_emission_transform();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_emitting(bool p_emitting);
	void set_amount(int p_amount);
	void set_lifetime(float p_lifetime);
	void set_one_shot(bool p_one_shot);
	void set_pre_process_time(float p_time);
	void set_explosiveness_ratio(float p_ratio);
	void set_randomness_ratio(float p_ratio);
	void set_visibility_rect(const Rect2 &p_rect);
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
	Rect2 get_visibility_rect() const { return visibility_rect; }
	bool get_use_local_coordinates() const { return local_coords; }
	int get_fixed_fps() const { return fixed_fps; }
	bool get_fractional_delta() const { return fractional_delta; }
	Ref<Material> get_process_material() const { return process_material; }
	float get_speed_scale() const { return speed_scale; }
	void set_draw_order(int p_order);
	int get_draw_order() const { return draw_order; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_normal_map(const Ref<Texture> &p_texture);
	Ref<Texture> get_normal_map() const { return normal_map; }
	Rect2 capture_rect() const;
	void restart();

	String get_configuration_warning() const override;

	Particles2D();
	~Particles2D() override;
};

#endif // ZARVO_PARTICLES_2D_H

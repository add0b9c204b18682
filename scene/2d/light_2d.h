/*
 * Declares a light whose settings sit in private fields, each setting with a setter and an inline
 * getter. The getters answer from those fields and never ask the server, so reading a setting
 * costs no server call. mode and shadow_filter have enums here, but their fields and accessors use
 * plain int.
 */
#ifndef ZARVO_LIGHT_2D_H
#define ZARVO_LIGHT_2D_H

// A 2D light: owns one canvas light of the visual server and mirrors every setting into
// it, binds it to the node's canvas while the node is in the tree, and pushes the
// node's global transform whenever it changes.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Light2D : public Node2D {
	ZARVO_CLASS(Light2D, Node2D);

public:
	// The values are implicit, 0 for MODE_ADD up to 3 for MODE_MASK, and travel as int, so
	// reordering the entries changes what an already stored number means.
	enum Mode {
		MODE_ADD,
		MODE_SUB,
		MODE_MIX,
		MODE_MASK,
	};
	// The value is an index, not the number in the name: SHADOW_FILTER_PCF13 is 5.
	enum ShadowFilter {
		SHADOW_FILTER_NONE,
		SHADOW_FILTER_PCF3,
		SHADOW_FILTER_PCF5,
		SHADOW_FILTER_PCF7,
		SHADOW_FILTER_PCF9,
		SHADOW_FILTER_PCF13,
	};

private:
	// A handle only: dropping this member does not release the light behind it, which is why the
	// class needs a destructor of its own.
	RID canvas_light;
	Ref<Texture> texture;
	bool enabled = true;
	bool editor_only = false;
	Vector2 texture_offset;
	float texture_scale = 1.0f;
	Color color = Color(1, 1, 1, 1);
	float energy = 1.0f;
	int mode = MODE_ADD;
	float height = 0.0f;
	// Each end of the range has its own setter, so a caller moving both ends does it in two calls.
	int z_min = -1024;
	int z_max = 1024;
	int layer_min = 0;
	int layer_max = 0;
	// A bit mask, where 1 means the lowest bit alone. item_shadow_mask is a separate mask with the
	// same default.
	int item_mask = 1;
	bool shadow = false;
	Color shadow_color = Color(0, 0, 0, 0);
	int shadow_buffer_size = 2048;
	float shadow_gradient_length = 0.0f;
	int shadow_filter = SHADOW_FILTER_NONE;
	float shadow_smooth = 0.0f;
	int item_shadow_mask = 1;

	void update_light_visibility();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_enabled(bool p_enabled);
	// Reports the stored switch alone, whatever the visibility of the node in the tree.
	bool is_enabled() const { return enabled; }
	void set_editor_only(bool p_editor_only);
	bool is_editor_only() const { return editor_only; }
	void set_texture(const Ref<Texture> &p_texture);
	// Hands out another reference to the same texture, not a copy.
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return texture_offset; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_height(float p_height);
	float get_height() const { return height; }
	void set_energy(float p_energy);
	float get_energy() const { return energy; }
	void set_texture_scale(float p_scale);
	float get_texture_scale() const { return texture_scale; }
	void set_z_range_min(int p_z);
	int get_z_range_min() const { return z_min; }
	void set_z_range_max(int p_z);
	int get_z_range_max() const { return z_max; }
	void set_layer_range_min(int p_layer);
	int get_layer_range_min() const { return layer_min; }
	void set_layer_range_max(int p_layer);
	int get_layer_range_max() const { return layer_max; }
	void set_item_cull_mask(int p_mask);
	int get_item_cull_mask() const { return item_mask; }
	void set_item_shadow_cull_mask(int p_mask);
	int get_item_shadow_cull_mask() const { return item_shadow_mask; }
	void set_mode(int p_mode);
	int get_mode() const { return mode; }
	void set_shadow_enabled(bool p_enabled);
	bool is_shadow_enabled() const { return shadow; }
	void set_shadow_buffer_size(int p_size);
	int get_shadow_buffer_size() const { return shadow_buffer_size; }
	void set_shadow_smooth(float p_smooth);
	float get_shadow_smooth() const { return shadow_smooth; }
	void set_shadow_gradient_length(float p_length);
	float get_shadow_gradient_length() const { return shadow_gradient_length; }
	void set_shadow_filter(int p_filter);
	int get_shadow_filter() const { return shadow_filter; }
	void set_shadow_color(const Color &p_color);
	Color get_shadow_color() const { return shadow_color; }

	Rect2 get_local_rect() const override;
	String get_configuration_warning() const override;

	Light2D();
	~Light2D() override;
};

#endif // ZARVO_LIGHT_2D_H

#ifndef ZARVO_CANVAS_ITEM_MATERIAL_H
#define ZARVO_CANVAS_ITEM_MATERIAL_H

// A material that gives a canvas item a blend mode, a lighting mode and, for 2D
// particles, a sprite-sheet animation without a shader of the user's. Its settings
// select a generated canvas-item shader, compiled once per distinct combination and
// shared by every material with the same settings. Mode changes only queue the material;
// the queued ones get their shaders once per frame, from the scene tree's idle step.

#include <atomic>
#include <map>

#include "core/intrusive_list.h"
#include "core/os/mutex.h"
#include "scene/resources/material.h"

class CanvasItemMaterial : public Material {
	ZARVO_CLASS(CanvasItemMaterial, Material);

public:
	enum BlendMode : int {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA,
	};
	enum LightMode : int {
		LIGHT_MODE_NORMAL,
		LIGHT_MODE_UNSHADED,
		LIGHT_MODE_LIGHT_ONLY,
	};
	// Bits 0-3 the blend mode, 4-7 the light mode, 8 the particle animation; 9 marks the
	// key of a material that has no shader yet, which no computed key equals.
	typedef uint32_t ShaderKey;
	static constexpr ShaderKey INVALID_KEY = 1u << 9;

private:
	struct ShaderEntry {
		RID shader;
		int users = 0;
	};
	struct ParamNames;

	ShaderKey current_key = INVALID_KEY;
	IntrusiveList<CanvasItemMaterial> pending_link{ this };
	// The modes are written under the class mutex: a flush on another thread reads them.
	BlendMode blend_mode = BLEND_MODE_MIX;
	LightMode light_mode = LIGHT_MODE_NORMAL;
	bool particles_animation = false;
	int particles_anim_h_frames = 1;
	int particles_anim_v_frames = 1;
	bool particles_anim_loop = false;

	static std::map<ShaderKey, ShaderEntry> shader_cache;
	static IntrusiveList<CanvasItemMaterial>::List *pending_materials;
	// Set (under the lock) when a material joins the list; the flush of a frame that finds it
	// clear takes no lock. Cleared by the flush that empties the list.
	static std::atomic<bool> materials_pending;
	static ParamNames *param_names;
	static Mutex canvas_material_mutex;

	ShaderKey compute_key() const;
	// With the mutex held.
	void queue_shader_update();
	void rebuild_shader();
	void release_key();
	static const ParamNames &names();

protected:
	static void register_methods();

public:
	// The generated shader text of a set of settings.
	static String shader_code(int p_blend_mode, int p_light_mode, bool p_particles_animation);

	void set_blend_mode(int p_mode);
	int get_blend_mode() const { return blend_mode; }
	void set_light_mode(int p_mode);
	int get_light_mode() const { return light_mode; }
	void set_particles_animation(bool p_enable);
	bool get_particles_animation() const { return particles_animation; }
	void set_particles_anim_h_frames(int p_frames);
	int get_particles_anim_h_frames() const { return particles_anim_h_frames; }
	void set_particles_anim_v_frames(int p_frames);
	int get_particles_anim_v_frames() const { return particles_anim_v_frames; }
	void set_particles_anim_loop(bool p_loop);
	bool get_particles_anim_loop() const { return particles_anim_loop; }

	Shader::Mode get_shader_mode() const override { return Shader::MODE_CANVAS_ITEM; }
	void validate_property(PropertyInfo &p_property) const override;

	// What the idle step runs: brings every queued material's shader up to date.
	static void flush_pending_materials();
	static void init_shared_state();
	static void finish_shared_state();
	// For tests and tools: how many materials use the shader of p_key (0 when none).
	static int get_shader_users(ShaderKey p_key);
	ShaderKey get_current_key() const { return current_key; }

	CanvasItemMaterial();
	~CanvasItemMaterial() override;
};

#endif // ZARVO_CANVAS_ITEM_MATERIAL_H

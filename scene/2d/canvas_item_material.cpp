/*
 * Turns the settings of 2D materials into generated shaders and shares each shader among the
 * materials whose settings agree. A mode setter stores the value and links the material into a
 * static pending list; flush_pending_materials() later empties that list, and each material
 * computes its key, gives up its old cache entry and takes or creates the new one. Cache, list and
 * modes are guarded by one static mutex, which the private helpers expect to be held already.
 * Frame counts and looping bypass all this and go straight to the server as shader parameters.
 */
#include "scene/2d/canvas_item_material.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

// The uniform names as ready-made StringNames, built once and shared by all materials. They must
// match the uniforms declared in shader_code(), or the values set would reach no uniform.
struct CanvasItemMaterial::ParamNames {
	StringName particles_anim_h_frames = "particles_anim_h_frames";
	StringName particles_anim_v_frames = "particles_anim_v_frames";
	StringName particles_anim_loop = "particles_anim_loop";
};

// Each entry counts the materials that use its shader, and an entry exists only while that count
// is above zero.
std::map<CanvasItemMaterial::ShaderKey, CanvasItemMaterial::ShaderEntry> CanvasItemMaterial::shader_cache;
IntrusiveList<CanvasItemMaterial>::List *CanvasItemMaterial::pending_materials = nullptr;
std::atomic<bool> CanvasItemMaterial::materials_pending{ false };
CanvasItemMaterial::ParamNames *CanvasItemMaterial::param_names = nullptr;
Mutex CanvasItemMaterial::canvas_material_mutex;

namespace {

// Indexed by BlendMode, so the order must follow the enum, and a new mode needs its word here as
// well as a new upper bound in the range checks.
const char *const blend_words[] = { "blend_mix", "blend_add", "blend_sub", "blend_mul", "blend_premul_alpha" };

} // namespace

// Creates only what is still null, so it can be called again at any time, as names() does when it
// finds no names.
void CanvasItemMaterial::init_shared_state() {
	MutexLock lock(canvas_material_mutex);
	if (!pending_materials) {
		pending_materials = new IntrusiveList<CanvasItemMaterial>::List();
	}
	if (!param_names) {
		param_names = new_object<ParamNames>();
	}
}

void CanvasItemMaterial::finish_shared_state() {
	MutexLock lock(canvas_material_mutex);
	if (pending_materials) {
		// The links are members of materials that may outlive this call, so each is taken out
		// before the list is deleted; otherwise they would still refer to a freed list.
		while (IntrusiveList<CanvasItemMaterial> *E = pending_materials->first()) {
			pending_materials->remove(E);
		}
		delete pending_materials;
		pending_materials = nullptr;
	}
	if (param_names) {
		free_object(param_names);
		param_names = nullptr;
	}
}

const CanvasItemMaterial::ParamNames &CanvasItemMaterial::names() {
	if (!param_names) {
		init_shared_state();
	}
	return *param_names;
}

// Builds the text from its arguments alone, so equal settings give equal code, which is what
// allows one shader per key.
String CanvasItemMaterial::shader_code(int p_blend_mode, int p_light_mode, bool p_particles_animation) {
	String code = "shader_type canvas_item;\nrender_mode ";
	if (p_blend_mode >= 0 && p_blend_mode <= BLEND_MODE_PREMULT_ALPHA) {
		code += blend_words[p_blend_mode];
	}
	if (p_light_mode == LIGHT_MODE_UNSHADED) {
		code += ",unshaded";
	} else if (p_light_mode == LIGHT_MODE_LIGHT_ONLY) {
		code += ",light_only";
	}
	code += ";\n";
	if (p_particles_animation) {
		// The cell of the sheet comes from the instance's custom z, scaled by the frame
		// count, held at the last frame or wrapped when looping.
		code += "uniform int particles_anim_h_frames;\n";
		code += "uniform int particles_anim_v_frames;\n";
		code += "uniform bool particles_anim_loop;\n";
		code += "void vertex() {\n";
		code += "\tfloat h_frames = float(particles_anim_h_frames);\n";
		code += "\tfloat v_frames = float(particles_anim_v_frames);\n";
		code += "\tVERTEX.xy /= vec2(h_frames, v_frames);\n";
		code += "\tfloat particle_total_frames = float(particles_anim_h_frames * particles_anim_v_frames);\n";
		// On a sheet of 4 by 2 cells there are 8 frames; a custom z of 0.7 gives floor(5.6) = 5,
		// which is column 1 of row 1 and a UV offset of (0.25, 0.5). A z of 1.25 gives 10: looping
		// wraps it to frame 2, otherwise it is held at frame 7.
		code += "\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n";
		code += "\tif (!particles_anim_loop) {\n";
		code += "\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n";
		code += "\t} else {\n";
		code += "\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n";
		code += "\t}\n";
		code += "\tUV /= vec2(h_frames, v_frames);\n";
		code += "\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor(particle_frame / h_frames) / v_frames);\n";
		code += "}\n";
	}
	return code;
}

// Additive, unshaded and animated gives 1 + 16 + 256 = 273. The frame counts and the loop flag are
// left out because they are uniforms: materials with different sheets can share a shader.
CanvasItemMaterial::ShaderKey CanvasItemMaterial::compute_key() const {
	return (uint32_t(blend_mode) & 0xF) | ((uint32_t(light_mode) & 0xF) << 4) | (uint32_t(particles_animation) << 8);
}

// Called with the mutex held, which also guards the modes the flush reads.
void CanvasItemMaterial::queue_shader_update() {
	if (!pending_materials) {
		pending_materials = new IntrusiveList<CanvasItemMaterial>::List();
	}
	// Several changes before a flush link the material once, and the flush then sees just the
	// final settings.
	if (!pending_link.in_list()) {
		pending_materials->add(&pending_link);
		materials_pending.store(true, std::memory_order_relaxed);
	}
}

// Drops this material's use of its current shader; the last user frees it. Called with
// the mutex held.
void CanvasItemMaterial::release_key() {
	// A material that has had no shader yet carries INVALID_KEY, which is never in the cache, so
	// it leaves here without touching a count.
	auto it = shader_cache.find(current_key);
	if (it == shader_cache.end()) {
		return;
	}
	if (--it->second.users == 0) {
		VisualServer::get_singleton()->free(it->second.shader);
		shader_cache.erase(it);
	}
}

void CanvasItemMaterial::rebuild_shader() {
	// Unlinking comes before the early return, because the flush keeps taking the first element
	// and would never end if a material stayed in the list.
	pending_materials->remove(&pending_link);
	const ShaderKey key = compute_key();
	// Changing from mix to add and back between two flushes ends here, with no work on the server.
	if (key == current_key) {
		return;
	}
	// Must run while current_key still holds the old key, as that is the entry it releases.
	release_key();
	current_key = key;
	VisualServer *vs = VisualServer::get_singleton();
	auto it = shader_cache.find(key);
	if (it != shader_cache.end()) {
		vs->material_set_shader(get_rid(), it->second.shader);
		it->second.users++;
		return;
	}
	ShaderEntry entry;
	entry.shader = vs->shader_create();
	vs->shader_set_code(entry.shader, shader_code(blend_mode, light_mode, particles_animation));
	entry.users = 1;
	shader_cache[key] = entry;
	vs->material_set_shader(get_rid(), entry.shader);
}

void CanvasItemMaterial::flush_pending_materials() {
	// This check is made without the lock, so a material queued just after it waits for the next
	// flush. Relaxed order is enough, since the list itself is only touched under the mutex.
	if (!materials_pending.load(std::memory_order_relaxed)) {
		return;
	}
	MutexLock lock(canvas_material_mutex);
	// Cleared with the lock held: a thread that queues a material meanwhile waits for the lock and
	// then sets the flag again, so its request isn't lost.
	materials_pending.store(false, std::memory_order_relaxed);
	if (!pending_materials) {
		return;
	}
	while (IntrusiveList<CanvasItemMaterial> *E = pending_materials->first()) {
		E->self()->rebuild_shader();
	}
}

// A queued material is counted under its old key until the flush moves it.
int CanvasItemMaterial::get_shader_users(ShaderKey p_key) {
	MutexLock lock(canvas_material_mutex);
	auto it = shader_cache.find(p_key);
	return it == shader_cache.end() ? 0 : it->second.users;
}

void CanvasItemMaterial::set_blend_mode(int p_mode) {
	// A mode without a render-mode word would make a key and a shader of no meaning.
	ERR_FAIL_INDEX(p_mode, BLEND_MODE_PREMULT_ALPHA + 1);
	MutexLock lock(canvas_material_mutex);
	blend_mode = BlendMode(p_mode);
	queue_shader_update();
}

void CanvasItemMaterial::set_light_mode(int p_mode) {
	ERR_FAIL_INDEX(p_mode, LIGHT_MODE_LIGHT_ONLY + 1);
	MutexLock lock(canvas_material_mutex);
	light_mode = LightMode(p_mode);
	queue_shader_update();
}

void CanvasItemMaterial::set_particles_animation(bool p_enable) {
	MutexLock lock(canvas_material_mutex);
	particles_animation = p_enable;
	queue_shader_update();
}

void CanvasItemMaterial::set_particles_anim_h_frames(int p_frames) {
	particles_anim_h_frames = p_frames;
	// Sent at once, without queueing, because a new value needs no other shader.
	VisualServer::get_singleton()->material_set_param(get_rid(), names().particles_anim_h_frames, p_frames);
}

void CanvasItemMaterial::set_particles_anim_v_frames(int p_frames) {
	particles_anim_v_frames = p_frames;
	VisualServer::get_singleton()->material_set_param(get_rid(), names().particles_anim_v_frames, p_frames);
}

void CanvasItemMaterial::set_particles_anim_loop(bool p_loop) {
	particles_anim_loop = p_loop;
	VisualServer::get_singleton()->material_set_param(get_rid(), names().particles_anim_loop, p_loop);
}

void CanvasItemMaterial::validate_property(PropertyInfo &p_property) const {
	Material::validate_property(p_property);
	// The trailing underscore matters: particles_animation itself doesn't match the prefix, so the
	// switch keeps its usage while the settings that depend on it lose theirs.
	if (String(p_property.name).begins_with("particles_anim_") && !particles_animation) {
		p_property.usage = 0;
	}
}

// The defaults are sent to the server first, then the material is queued, so it gets its first
// shader at the next flush and not here. The setters run before the lock is taken, as names() may
// lock the same mutex.
CanvasItemMaterial::CanvasItemMaterial() {
	set_particles_anim_h_frames(1);
	set_particles_anim_v_frames(1);
	set_particles_anim_loop(false);
	current_key = INVALID_KEY;
	MutexLock lock(canvas_material_mutex);
	queue_shader_update();
}

CanvasItemMaterial::~CanvasItemMaterial() {
	MutexLock lock(canvas_material_mutex);
	// False for a material destroyed before its first flush, which has no shader to give back.
	if (shader_cache.count(current_key)) {
		release_key();
		VisualServer::get_singleton()->material_set_shader(get_rid(), RID());
	}
	// Unlinked under the lock: a flush on another thread walks the list while holding it,
	// and must never reach a material that is being destroyed.
	pending_link.remove_from_list();
}

void CanvasItemMaterial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_blend_mode", &CanvasItemMaterial::set_blend_mode);
	ClassDB::bind_method("get_blend_mode", &CanvasItemMaterial::get_blend_mode);
	ClassDB::bind_method("set_light_mode", &CanvasItemMaterial::set_light_mode);
	ClassDB::bind_method("get_light_mode", &CanvasItemMaterial::get_light_mode);
	ClassDB::bind_method("set_particles_animation", &CanvasItemMaterial::set_particles_animation);
	ClassDB::bind_method("get_particles_animation", &CanvasItemMaterial::get_particles_animation);
	ClassDB::bind_method("set_particles_anim_h_frames", &CanvasItemMaterial::set_particles_anim_h_frames);
	ClassDB::bind_method("get_particles_anim_h_frames", &CanvasItemMaterial::get_particles_anim_h_frames);
	ClassDB::bind_method("set_particles_anim_v_frames", &CanvasItemMaterial::set_particles_anim_v_frames);
	ClassDB::bind_method("get_particles_anim_v_frames", &CanvasItemMaterial::get_particles_anim_v_frames);
	ClassDB::bind_method("set_particles_anim_loop", &CanvasItemMaterial::set_particles_anim_loop);
	ClassDB::bind_method("get_particles_anim_loop", &CanvasItemMaterial::get_particles_anim_loop);

	// The labels follow the order of the enum values, so a new mode goes at the same place in
	// both.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul,Premult Alpha"),
			"set_blend_mode", "get_blend_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "light_mode", PROPERTY_HINT_ENUM, "Normal,Unshaded,Light Only"),
			"set_light_mode", "get_light_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "particles_animation"), "set_particles_animation",
			"get_particles_animation");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "particles_anim_h_frames", PROPERTY_HINT_RANGE, "1,128,1"),
			"set_particles_anim_h_frames", "get_particles_anim_h_frames");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "particles_anim_v_frames", PROPERTY_HINT_RANGE, "1,128,1"),
			"set_particles_anim_v_frames", "get_particles_anim_v_frames");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "particles_anim_loop"), "set_particles_anim_loop",
			"get_particles_anim_loop");

	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_MIX", BLEND_MODE_MIX);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_ADD", BLEND_MODE_ADD);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_SUB", BLEND_MODE_SUB);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_MUL", BLEND_MODE_MUL);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_PREMULT_ALPHA", BLEND_MODE_PREMULT_ALPHA);
	ClassDB::bind_integer_constant(cls, "LightMode", "LIGHT_MODE_NORMAL", LIGHT_MODE_NORMAL);
	ClassDB::bind_integer_constant(cls, "LightMode", "LIGHT_MODE_UNSHADED", LIGHT_MODE_UNSHADED);
	ClassDB::bind_integer_constant(cls, "LightMode", "LIGHT_MODE_LIGHT_ONLY", LIGHT_MODE_LIGHT_ONLY);
}

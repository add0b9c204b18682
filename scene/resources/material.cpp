/*
 * Connects material objects to the rendering server: a base with pass chaining and priority, one
 * that feeds a given shader, and one that writes its own shader text. In the last, plain values go
 * straight to the server as uniforms, while settings that change the text update a bit key and put
 * the material on a shared dirty list. A flush turns each listed material's key into a cached
 * shader, so equal keys share one. One lock guards list, cache and keys. The name table and the
 * list must exist before the first material is made.
 */
#include "scene/resources/material.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/plane.h"
#include "core/math/vector2.h"
#include "core/os/mutex.h"
#include "core/project_settings.h"
#include "core/set.h"
#include "scene/resources/material_shader_cache.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

namespace {

// Null when no server exists. The code below tests the result before each use, so materials can be
// built and edited without one; values then stay in their fields.
VisualServer *server() {
	return VisualServer::get_singleton();
}

} // namespace

// ---- Material ----

void Material::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_next_pass", &Material::set_next_pass);
	ClassDB::bind_method("get_next_pass", &Material::get_next_pass);
	ClassDB::bind_method("set_render_priority", &Material::set_render_priority);
	ClassDB::bind_method("get_render_priority", &Material::get_render_priority);

	// Built from the constants that set_render_priority() checks against, so the range in the hint
	// and the accepted range cannot drift apart. The last part is the step.
	const String priority_range = String::from_int64(RENDER_PRIORITY_MIN) + "," + String::from_int64(RENDER_PRIORITY_MAX) + ",1";
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "render_priority", PROPERTY_HINT_RANGE, priority_range),
			"set_render_priority", "get_render_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "next_pass", PROPERTY_HINT_RESOURCE_TYPE, "Material"),
			"set_next_pass", "get_next_pass");

	ClassDB::bind_integer_constant(cls, StringName(), "RENDER_PRIORITY_MAX", RENDER_PRIORITY_MAX);
	ClassDB::bind_integer_constant(cls, StringName(), "RENDER_PRIORITY_MIN", RENDER_PRIORITY_MIN);
}

void Material::register_base_extension() {
	ClassDB::register_resource_extension(StringName("material"), StringName("Material"));
}

// If A's next pass is B, B.set_next_pass(A) walks A, then B, finds itself and leaves both as they
// were. A null pass ends the chain: the walk does nothing and the server gets an empty handle.
void Material::set_next_pass(const Ref<Material> &p_pass) {
	// The whole chain is checked before anything changes: a loop of passes would make
	// the server chain a material after itself.
	for (Ref<Material> pass_child = p_pass; pass_child.is_valid(); pass_child = pass_child->next_pass) {
		ERR_FAIL_COND(pass_child == this);
	}
	if (next_pass == p_pass) {
		return;
	}
	next_pass = p_pass;
	if (server()) {
		server()->material_set_next_pass(material_rid, p_pass.is_valid() ? p_pass->get_rid() : RID());
	}
}

// A value outside the limits is refused and the old priority stays, in the field and on the
// server.
void Material::set_render_priority(int p_priority) {
	ERR_FAIL_COND(p_priority < RENDER_PRIORITY_MIN);
	ERR_FAIL_COND(p_priority > RENDER_PRIORITY_MAX);
	render_priority = p_priority;
	if (server()) {
		server()->material_set_render_priority(material_rid, p_priority);
	}
}

// A usage of 0 has neither the editor bit nor the storage bit, so next_pass is neither shown nor
// saved for a material that cannot use it. ShaderMaterial answers can_do_next_pass() from its
// shader's mode.
void Material::validate_property(PropertyInfo &p_property) const {
	if (!can_do_next_pass() && p_property.name == "next_pass") {
		p_property.usage = 0;
	}
}

// Without a server the handle stays empty, and the destructor then has nothing to free.
Material::Material() {
	if (server()) {
		material_rid = server()->material_create();
	}
}

Material::~Material() {
	if (server() && material_rid.is_valid()) {
		server()->free(material_rid);
	}
}

// ---- ShaderMaterial ----

namespace {

const char *const SHADER_PARAM_PREFIX = "shader_param/";
// Must equal the length of the prefix above, "shader_param/" being 13 characters, because names
// are cut at this offset. The same holds for the shorter prefix and its 6 below.
const int SHADER_PARAM_PREFIX_LEN = 13;
const char *const PARAM_PREFIX = "param/";
const int PARAM_PREFIX_LEN = 6;

} // namespace

void ShaderMaterial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shader", &ShaderMaterial::set_shader);
	ClassDB::bind_method("get_shader", &ShaderMaterial::get_shader);
	ClassDB::bind_method("set_shader_param", &ShaderMaterial::set_shader_param);
	ClassDB::bind_method("get_shader_param", &ShaderMaterial::get_shader_param);
	ClassDB::bind_method("_shader_changed", &ShaderMaterial::_shader_changed);
	ClassDB::bind_method("property_can_revert", &ShaderMaterial::property_can_revert);
	ClassDB::bind_method("property_get_revert", &ShaderMaterial::property_get_revert);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shader", PROPERTY_HINT_RESOURCE_TYPE, "Shader"),
			"set_shader", "get_shader");
}

// Turns a property name into a shader parameter name, or returns an empty name when it is not one.
// The shader's own mapping goes first; otherwise a stored prefix is cut off, so both "param/tint"
// and "shader_param/tint" give "tint". Without a shader nothing maps, so _set() and _get() refuse
// these names until a shader is set.
StringName ShaderMaterial::_map_property(const StringName &p_name) const {
	if (shader.is_null()) {
		return StringName();
	}
	StringName param = shader->param_for_property(p_name);
	if (!param.empty()) {
		return param;
	}
	// Names the shader does not (or not yet) list: the stored forms of parameters.
	const String name = p_name;
	if (name.begins_with(PARAM_PREFIX)) {
		param = name.substr(PARAM_PREFIX_LEN, name.length() - PARAM_PREFIX_LEN);
	}
	if (name.begins_with(SHADER_PARAM_PREFIX)) {
		// The prefix is the first occurrence of itself.
		param = name.substr(SHADER_PARAM_PREFIX_LEN, name.length() - SHADER_PARAM_PREFIX_LEN);
	}
	return param;
}

// Keeps the local copy that _read_param() falls back on and from which _get_property_list() saves
// values the shader does not list.
void ShaderMaterial::_keep_param(const StringName &p_param, const Variant &p_value) {
	// Writing null gives the parameter back to the shader's default.
	if (p_value.get_type() == Variant::NIL) {
		param_values.erase(p_param);
	} else {
		param_values[p_param] = p_value;
	}
}

// The server's value wins; the local copy answers when there is no server or it has no value for
// the name. A parameter that neither knows reads as null.
Variant ShaderMaterial::_read_param(const StringName &p_param) const {
	if (server()) {
		const Variant value = server()->material_get_param(get_rid(), p_param);
		if (value.get_type() != Variant::NIL) {
			return value;
		}
	}
	const Map<StringName, Variant>::Element *e = param_values.find(p_param);
	return e ? e->get() : Variant();
}

bool ShaderMaterial::_set(const StringName &p_name, const Variant &p_value) {
	const StringName param = _map_property(p_name);
	if (param.empty()) {
		return false;
	}
	// Property writes and set_shader_param() share this path, so both reach the server and the
	// local copy.
	set_shader_param(param, p_value);
	return true;
}

bool ShaderMaterial::_get(const StringName &p_name, Variant &r_ret) const {
	const StringName param = _map_property(p_name);
	if (param.empty()) {
		return false;
	}
	r_ret = _read_param(param);
	return true;
}

void ShaderMaterial::_get_property_list(List<PropertyInfo> *p_list) const {
	if (shader.is_null()) {
		return;
	}
	List<PropertyInfo> params;
	shader->get_param_list(&params);
	// The names the shader lists, remembered so that a parameter does not appear twice: once from
	// the shader and once from the stored values.
	Set<StringName> listed;
	for (const List<PropertyInfo>::Element *e = params.front(); e; e = e->next()) {
		p_list->push_back(e->get());
		listed.insert(StringName(e->get().name));
	}

	// Values the shader does not list are still stored, so that loading and saving a
	// material keeps them; by name, so that the stored order does not depend on where
	// the names happen to live.
	std::vector<String> kept;
	for (const Map<StringName, Variant>::Element *e = param_values.front(); e; e = e->next()) {
		// Built with the prefix so that it can be compared with the shader's listed names and
		// later be read back through _map_property().
		const String name = SHADER_PARAM_PREFIX + String(e->key());
		if (!listed.has(StringName(name))) {
			kept.push_back(name);
		}
	}
	std::sort(kept.begin(), kept.end(), [](const String &a, const String &b) { return a < b; });
	for (const String &name : kept) {
		// The prefix comes off again for the lookup. The name came from this map in the loop
		// above, so the element exists. Its type is taken from the stored value because the shader
		// has no entry to give one.
		const StringName param = name.substr(SHADER_PARAM_PREFIX_LEN, name.length() - SHADER_PARAM_PREFIX_LEN);
		p_list->push_back(PropertyInfo(param_values.find(param)->get().get_type(), name, PROPERTY_HINT_NONE, "",
				PROPERTY_USAGE_STORAGE));
	}
}

// A null shader is allowed and clears the program with an empty handle. The local parameter values
// are kept across the change, so a later shader with the same parameter names still finds them
// there.
void ShaderMaterial::set_shader(const Ref<Shader> &p_shader) {
	shader = p_shader;
	// Sent every time, also for the shader already set: the server may have replaced its
	// program since.
	if (server()) {
		server()->material_set_shader(get_rid(), shader.is_valid() ? shader->get_rid() : RID());
	}
	emit_changed();
}

void ShaderMaterial::set_shader_param(const StringName &p_param, const Variant &p_value) {
	if (server()) {
		server()->material_set_param(get_rid(), p_param, p_value);
	}
	_keep_param(p_param, p_value);
}

Variant ShaderMaterial::get_shader_param(const StringName &p_param) const {
	return _read_param(p_param);
}

// True when the current value differs from the shader's default. Only names the shader itself maps
// count; the stored prefix forms that _map_property() also accepts do not. No shader, no server or
// no default means there is nothing to revert to.
bool ShaderMaterial::property_can_revert(const String &p_name) {
	if (shader.is_null()) {
		return false;
	}
	const StringName param = shader->param_for_property(p_name);
	if (param.empty() || !server()) {
		return false;
	}
	const Variant default_value = server()->material_get_param_default(get_rid(), param);
	Variant current;
	_get(p_name, current);
	if (default_value.get_type() == Variant::NIL) {
		return false;
	}
	// A value of another type counts as changed without comparing the two.
	if (default_value.get_type() != current.get_type()) {
		return true;
	}
	return default_value != current;
}

// Uses the same lookup as property_can_revert() and gives null where that one finds no shader,
// server or parameter.
Variant ShaderMaterial::property_get_revert(const String &p_name) {
	if (shader.is_null() || !server()) {
		return Variant();
	}
	const StringName param = shader->param_for_property(p_name);
	return !param.empty() ? server()->material_get_param_default(get_rid(), param) : Variant();
}

// Offers completions for the first argument of the two parameter methods only. Each name loses its
// prefix and gains quotes, so "shader_param/tint" is offered as "tint" with its quotes.
void ShaderMaterial::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	const String function = p_function;
	if ((function != "get_shader_param" && function != "set_shader_param") || p_idx != 0 || shader.is_null()) {
		return;
	}
	List<PropertyInfo> params;
	shader->get_param_list(&params);
	const String quote = String::chr('"');
	for (const List<PropertyInfo>::Element *e = params.front(); e; e = e->next()) {
		r_options->push_back(quote + e->get().name.replace_once(SHADER_PARAM_PREFIX, "") + quote);
	}
}

// Needs a real shader: get_shader_mode() reports MODE_SPATIAL for a material without one, but this
// still answers false.
bool ShaderMaterial::can_do_next_pass() const {
	return shader.is_valid() && shader->get_mode() == Shader::MODE_SPATIAL;
}

Shader::Mode ShaderMaterial::get_shader_mode() const {
	return shader.is_valid() ? shader->get_mode() : Shader::MODE_SPATIAL;
}

// The shader reference goes first; the base destructor frees the server's material after this.
ShaderMaterial::~ShaderMaterial() {
	shader.unref();
}

// ---- SpatialMaterial: class-wide state ----

SpatialMaterial::ShaderParamNames *SpatialMaterial::shader_names = nullptr;
// Null until init_shader_names() makes it; queue_shader_update() drops requests while it is null.
IntrusiveList<SpatialMaterial>::List *SpatialMaterial::dirty_materials = nullptr;
// Lets flush_dirty_materials() leave without taking the lock when nothing was queued. The code
// below writes it with the lock held.
std::atomic<bool> SpatialMaterial::materials_dirty{ false };

namespace {

// Guards the dirty list, the shader cache and every material's applied key. A
// function-local static, so it exists before the first material however early that is.
MaterialShaderCache<SpatialMaterial::ShaderKey> &spatial_shaders() {
	static MaterialShaderCache<SpatialMaterial::ShaderKey> cache;
	return cache;
}

// The cache owns the lock, so one mutex covers cache, list and keys. It has to be recursive:
// set_flag() holds it while queue_shader_update() takes it again, and get_shared_sprite_material()
// holds it while it builds a material.
Mutex &material_mutex() {
	return spatial_shaders().mutex;
}

// The channel a shader's dot product picks from a texture sample; gray averages red,
// green and blue.
const Plane &texture_channel_vector(SpatialMaterial::TextureChannel p_channel) {
	// The order follows TextureChannel, whose value is the index. There is no range check here;
	// the channel setters do it before they send. For gray, a sample of (0.3, 0.6, 0.9) gives a
	// dot product of about 0.6.
	static const Plane vectors[5] = {
		Plane(1, 0, 0, 0),
		Plane(0, 1, 0, 0),
		Plane(0, 0, 1, 0),
		Plane(0, 0, 0, 1),
		Plane(0.3333333f, 0.3333333f, 0.3333333f, 0),
	};
	return vectors[p_channel];
}

// Indexed by TextureParam, so the order must match that enumeration. Each name must also be
// spelled like the sampler that generate_shader_code() declares, or the texture is sent under a
// name the shader does not have.
const char *const texture_param_names[SpatialMaterial::TEXTURE_MAX] = {
	"texture_albedo",
	"texture_metallic",
	"texture_roughness",
	"texture_emission",
	"texture_normal",
	"texture_rim",
	"texture_clearcoat",
	"texture_flowmap",
	"texture_ambient_occlusion",
	"texture_depth",
	"texture_subsurface_scattering",
	"texture_transmission",
	"texture_refraction",
	"texture_detail_mask",
	"texture_detail_albedo",
	"texture_detail_normal",
};

bool reduced_backend() {
	// Without a server nothing is drawn at all: as reduced as a back end gets.
	return !server() || server()->is_reduced_backend();
}

} // namespace

// Has to run before the first material is made: while the names are missing, the uniform setters
// only store their values, and while the list is missing, no material can be queued for a shader.
// A second call keeps the existing name table.
void SpatialMaterial::init_shader_names() {
	MutexLock lock(material_mutex());
	make_dirty_list<SpatialMaterial>(dirty_materials);
	if (shader_names) {
		return;
	}
	shader_names = new_object<ShaderParamNames>();
	ShaderParamNames &n = *shader_names;
	// Each string must match a uniform in generate_shader_code(). Member and uniform names differ
	// in places, as in the anisotropy entry below, which maps to anisotropy_ratio.
	n.albedo = "albedo";
	n.specular = "specular";
	n.metallic = "metallic";
	n.roughness = "roughness";
	n.emission = "emission";
	n.emission_energy = "emission_energy";
	n.normal_scale = "normal_scale";
	n.rim = "rim";
	n.rim_tint = "rim_tint";
	n.clearcoat = "clearcoat";
	n.clearcoat_gloss = "clearcoat_gloss";
	n.anisotropy = "anisotropy_ratio";
	n.depth_scale = "depth_scale";
	n.subsurface_scattering_strength = "subsurface_scattering_strength";
	n.transmission = "transmission";
	n.refraction = "refraction";
	n.point_size = "point_size";
	n.uv1_scale = "uv1_scale";
	n.uv1_offset = "uv1_offset";
	n.uv2_scale = "uv2_scale";
	n.uv2_offset = "uv2_offset";
	n.particles_anim_h_frames = "particles_anim_h_frames";
	n.particles_anim_v_frames = "particles_anim_v_frames";
	n.particles_anim_loop = "particles_anim_loop";
	n.depth_min_layers = "depth_min_layers";
	n.depth_max_layers = "depth_max_layers";
	n.depth_flip = "depth_flip";
	n.uv1_blend_sharpness = "uv1_blend_sharpness";
	n.uv2_blend_sharpness = "uv2_blend_sharpness";
	n.grow = "grow";
	n.proximity_fade_distance = "proximity_fade_distance";
	n.distance_fade_min = "distance_fade_min";
	n.distance_fade_max = "distance_fade_max";
	n.ao_light_affect = "ao_light_affect";
	n.metallic_texture_channel = "metallic_texture_channel";
	n.roughness_texture_channel = "roughness_texture_channel";
	n.ao_texture_channel = "ao_texture_channel";
	n.refraction_texture_channel = "refraction_texture_channel";
	n.alpha_scissor_threshold = "alpha_scissor_threshold";
	for (int i = 0; i < TEXTURE_MAX; i++) {
		n.texture_names[i] = texture_param_names[i];
	}
}

namespace {

// One slot for each combination of seven yes or no options: 2^7 = 128.
const int SHARED_SPRITE_MATERIAL_COUNT = 128;

// Heap-held so that nothing of it runs at static destruction, after the server is gone.
Ref<SpatialMaterial> *&shared_sprite_materials() {
	// Returned as a reference to the pointer, so that the first request can fill it in and
	// finish_shared_sprite_materials() can swap it out.
	static Ref<SpatialMaterial> *materials = nullptr;
	return materials;
}

// The handle of each shared sprite material once it is made, read without the lock by
// every sprite rebuild: a slot is published (ready set last) under the lock, and cleared
// with the cache.
struct SharedSpriteSlot {
	// Tells whether rid may be read. Storing it with release after rid, and loading it with
	// acquire, makes a thread that sees true also see the finished rid.
	std::atomic<bool> ready{ false };
	RID rid;
};

SharedSpriteSlot *shared_sprite_slots() {
	static SharedSpriteSlot slots[SHARED_SPRITE_MATERIAL_COUNT];
	return slots;
}

} // namespace

// Returns the handle of one of 128 shared materials. The usual path reads the published slot
// without a lock; otherwise the material is built, kept in the cache and published under the lock.
// The caller gets a handle, not a reference: the cache keeps the material alive until
// finish_shared_sprite_materials().
RID SpatialMaterial::get_shared_sprite_material(bool p_shaded, bool p_transparent, bool p_double_sided,
		bool p_cut_alpha, bool p_opaque_prepass, bool p_billboard, bool p_billboard_y) {
	// Each option has its own bit, so no two combinations share a slot. Shaded, transparent and
	// double sided give 1 + 2 + 16 = 19; all options together give 127, the last slot.
	const int index = int(p_shaded) | (int(p_transparent) << 1) | (int(p_cut_alpha) << 2) |
			(int(p_opaque_prepass) << 3) | (int(p_double_sided) << 4) | (int(p_billboard) << 5) |
			(int(p_billboard_y) << 6);
	SharedSpriteSlot &slot = shared_sprite_slots()[index];
	if (slot.ready.load(std::memory_order_acquire)) {
		return slot.rid;
	}
	MutexLock lock(material_mutex());
	Ref<SpatialMaterial> *&cache = shared_sprite_materials();
	if (!cache) {
		cache = new Ref<SpatialMaterial>[SHARED_SPRITE_MATERIAL_COUNT];
	}
	// Another thread may have made this material while this one waited for the lock. Looking again
	// keeps one material to a slot.
	if (cache[index].is_valid()) {
		slot.rid = cache[index]->get_rid();
		slot.ready.store(true, std::memory_order_release);
		return slot.rid;
	}
	// Its constructor puts it on the dirty list, and the setters below only change the key while
	// it waits there. The lock held here keeps another thread from flushing it half set up.
	Ref<SpatialMaterial> material(new_object<SpatialMaterial>());
	material->set_flag(FLAG_UNSHADED, !p_shaded);
	material->set_feature(FEATURE_TRANSPARENT, p_transparent);
	material->set_cull_mode(p_double_sided ? CULL_DISABLED : CULL_BACK);
	material->set_depth_draw_mode(p_opaque_prepass ? DEPTH_DRAW_ALPHA_OPAQUE_PREPASS : DEPTH_DRAW_OPAQUE_ONLY);
	material->set_flag(FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
	material->set_flag(FLAG_SRGB_VERTEX_COLOR, true);
	material->set_flag(FLAG_USE_ALPHA_SCISSOR, p_cut_alpha);
	// Fixed Y wins when both billboard options are given. That combination still has a slot of its
	// own, since both bits are in the index.
	if (p_billboard || p_billboard_y) {
		material->set_flag(FLAG_BILLBOARD_KEEP_SCALE, true);
		material->set_billboard_mode(p_billboard_y ? BILLBOARD_FIXED_Y : BILLBOARD_ENABLED);
	}
	// The array holds the reference that keeps the handle valid after this function returns.
	cache[index] = material;
	// The caller copies the shader at once: generate every pending one now.
	flush_dirty_materials();
	// Published only after the flush, so a thread on the lock-free path does not get a material
	// that is still waiting for its shader.
	slot.rid = material->get_rid();
	slot.ready.store(true, std::memory_order_release);
	return slot.rid;
}

// Clears the flags before the materials go, so that a later request takes the locked path and
// builds a new cache instead of returning a freed handle.
void SpatialMaterial::finish_shared_sprite_materials() {
	Ref<SpatialMaterial> *cache = nullptr;
	{
		MutexLock lock(material_mutex());
		for (int i = 0; i < SHARED_SPRITE_MATERIAL_COUNT; i++) {
			shared_sprite_slots()[i].ready.store(false, std::memory_order_release);
		}
		// Takes the array out while the lock is held and leaves null behind. The materials are
		// then destroyed after the lock is let go, each destructor taking it for itself. If
		// nothing was cached, deleting null does nothing.
		std::swap(cache, shared_sprite_materials());
	}
	delete[] cache;
}

// The sprite materials go first, while the dirty list that may still link them exists. Afterwards,
// with the name table gone, the uniform setters only store their values.
void SpatialMaterial::finish_shader_names() {
	finish_shared_sprite_materials();
	MutexLock lock(material_mutex());
	free_dirty_list<SpatialMaterial>(dirty_materials);
	if (shader_names) {
		free_object(shader_names);
		shader_names = nullptr;
	}
}

// Gives every queued material the shader for its current settings. The list is walked under the
// lock, so one flush runs at a time and structural changes on other threads wait until it is done.
void SpatialMaterial::flush_dirty_materials() {
	// Read without the lock and without ordering: if a change queued on another thread is not seen
	// yet, the flag stays set and a later call picks it up.
	if (!materials_dirty.load(std::memory_order_relaxed)) {
		return;
	}
	MutexLock lock(material_mutex());
	// Cleared before the walk while the lock keeps queue_shader_update() out, so a request that
	// comes after the flush sets it again.
	materials_dirty.store(false, std::memory_order_relaxed);
	// Most frames have nothing to refresh, and asking for the back end costs more than that.
	if (!dirty_materials || dirty_materials->empty()) {
		return;
	}
	// The back end does not change in the middle of a flush: asked once.
	const bool reduced = reduced_backend();
	// refresh_shader() unlinks the material before anything else, on every path, which is what
	// makes this loop end.
	while (!dirty_materials->empty()) {
		dirty_materials->first()->self()->refresh_shader(reduced);
	}
}

// Marks the material for one refresh however many settings change before the next flush, because a
// linked material is not added again. While the list does not exist the request is dropped.
void SpatialMaterial::queue_shader_update() {
	MutexLock lock(material_mutex());
	if (dirty_materials && !dirty_link.in_list()) {
		dirty_materials->add(&dirty_link);
		materials_dirty.store(true, std::memory_order_relaxed);
	}
}

// Locked because a flush on another thread may be writing the key.
SpatialMaterial::ShaderKey SpatialMaterial::get_applied_key() const {
	MutexLock lock(material_mutex());
	return applied_key;
}

bool SpatialMaterial::is_queued() const {
	MutexLock lock(material_mutex());
	return dirty_link.in_list();
}

int SpatialMaterial::get_cached_users(ShaderKey p_key) {
	MutexLock lock(material_mutex());
	return spatial_shaders().users(p_key);
}

int SpatialMaterial::get_cache_size() {
	MutexLock lock(material_mutex());
	return spatial_shaders().size();
}

// ---- SpatialMaterial: shader key and text ----

SpatialMaterial::ShaderKey SpatialMaterial::_compute_key(bool p_reduced) const {
	// Bit 58 lies above the settings bits, the highest of which is 57, so the reduced and full
	// versions of the same settings have different keys and do not share a shader text.
	return settings_key | (ShaderKey(p_reduced) << 58);
}

// Called under the material lock once the material can be queued: another thread's flush
// reads the key and the settings behind it.
void SpatialMaterial::_set_key_field(int p_shift, int p_width, uint64_t p_value) {
	// Clears the field, then writes the value cut to its width. For the blend mode, shift 13 and
	// width 2 give the mask 3 << 13 = 24576. A value too wide loses its upper bits, 5 becoming 1
	// in two bits, so the range has to be checked before the call.
	const ShaderKey mask = ((ShaderKey(1) << p_width) - 1) << p_shift;
	settings_key = (settings_key & ~mask) | ((ShaderKey(p_value) << p_shift) & mask);
}

// Writes the whole shader in order: render modes, uniforms, vertex function, fragment function.
// Materials with equal keys share the result, so every setting that changes the text must have
// bits in the key, and plain numbers and colours must stay uniforms. A new branch on a setting
// needs a new key field. With p_reduced the parallax block and the dithered fades are left out.
String SpatialMaterial::generate_shader_code(bool p_reduced) const {
	// Triplanar mapping replaces the UV for a whole layer. These two decide below which variables
	// exist: base_uv is declared only when t1 is false, so text that uses it may be written only
	// then.
	const bool t1 = flags[FLAG_UV1_USE_TRIPLANAR];
	const bool t2 = flags[FLAG_UV2_USE_TRIPLANAR];
	// The project setting read at construction forces vertex lighting whatever the flag says.
	const bool vertex_lighting = flags[FLAG_USE_VERTEX_LIGHTING] || force_vertex_shading;
	const bool refraction_on = features[FEATURE_REFRACTION];
	std::string code;
	// Room for the longest text there is (every feature on: about 9 KB).
	code.reserve(12288);
	// Appends the UV1 sample of a texture: triplanar or by base_uv.
	auto uv1_sample = [t1, &code](const char *p_texture) {
		// Yields for example "texture(texture_rim,base_uv)", or the triplanar call with the first
		// layer's weights and position. There is no semicolon, so callers can add a swizzle or
		// wrap the sample in dot().
		code += t1 ? "triplanar_texture(" : "texture(";
		code += p_texture;
		code += t1 ? ",uv1_power_normal,uv1_triplanar_pos)" : ",base_uv)";
	};

	// Header and render modes.
	code += "shader_type spatial;\nrender_mode ";
	// The tables here are indexed by the mode's value and must follow the order of the
	// enumerations. The masks and comparisons keep the index inside its table.
	static const char *const blend_names[4] = { "blend_mix", "blend_add", "blend_sub", "blend_mul" };
	code += blend_names[blend_mode & 3];
	static const char *const depth_names[4] = { ",depth_draw_opaque", ",depth_draw_always", ",depth_draw_never",
		",depth_draw_alpha_prepass" };
	// Refraction reads the screen behind the surface, which must then be in the depth buffer.
	code += refraction_on ? ",depth_draw_always" : depth_names[depth_draw_mode & 3];
	static const char *const cull_names[3] = { ",cull_back", ",cull_front", ",cull_disabled" };
	code += cull_names[cull_mode < 3 ? cull_mode : 0];
	static const char *const diffuse_names[5] = { ",diffuse_burley", ",diffuse_lambert", ",diffuse_lambert_wrap",
		",diffuse_oren_nayar", ",diffuse_toon" };
	code += diffuse_names[diffuse_mode < 5 ? diffuse_mode : 0];
	static const char *const specular_names[5] = { ",specular_schlick_ggx", ",specular_blinn", ",specular_phong",
		",specular_toon", ",specular_disabled" };
	code += specular_names[specular_mode < 5 ? specular_mode : 0];
	if (flags[FLAG_UNSHADED]) {
		code += ",unshaded";
	}
	if (flags[FLAG_DISABLE_DEPTH_TEST]) {
		code += ",depth_test_disable";
	}
	if (vertex_lighting) {
		code += ",vertex_lighting";
	}
	// Without a triplanar layer the flag changes nothing in the text, though it still gives the
	// material a different key.
	if (flags[FLAG_TRIPLANAR_USE_WORLD] && (t1 || t2)) {
		code += ",world_vertex_coords";
	}
	if (flags[FLAG_DONT_RECEIVE_SHADOWS]) {
		code += ",shadows_disabled";
	}
	if (flags[FLAG_DISABLE_AMBIENT_LIGHT]) {
		code += ",ambient_light_disabled";
	}
	if (flags[FLAG_ENSURE_CORRECT_NORMALS]) {
		code += ",ensure_correct_normals";
	}
	if (flags[FLAG_USE_SHADOW_TO_OPACITY]) {
		code += ",shadow_to_opacity";
	}
	code += ";\n";

	// Uniforms and varyings.
	code += "uniform vec4 albedo : hint_color;\n";
	// Uniform names are the link to the setters, which send values under the names held in
	// shader_names. A rename has to be made here and in init_shader_names() or
	// texture_param_names.
	code += "uniform sampler2D texture_albedo : hint_albedo;\n";
	code += "uniform float specular;\n";
	code += "uniform float metallic;\n";
	// An optional uniform has to be declared in every case in which the code further down reads
	// it, so the two conditions must be changed together.
	if (grow_enabled) {
		code += "uniform float grow;\n";
	}
	if (proximity_fade_enabled) {
		code += "uniform float proximity_fade_distance;\n";
	}
	if (distance_fade != DISTANCE_FADE_DISABLED) {
		code += "uniform float distance_fade_min;\n";
		code += "uniform float distance_fade_max;\n";
	}
	if (flags[FLAG_USE_ALPHA_SCISSOR]) {
		code += "uniform float alpha_scissor_threshold;\n";
	}
	code += "uniform float roughness : hint_range(0,1);\n";
	code += "uniform float point_size : hint_range(0,128);\n";
	// Only these two textures change the text by being set or not, which is why set_texture()
	// gives them key bits 55 and 56. Without one the shader uses the plain value and declares no
	// sampler.
	const bool has_metallic_texture = textures[TEXTURE_METALLIC].is_valid();
	const bool has_roughness_texture = textures[TEXTURE_ROUGHNESS].is_valid();
	if (has_metallic_texture) {
		code += "uniform sampler2D texture_metallic : hint_white;\n";
		code += "uniform vec4 metallic_texture_channel;\n";
	}
	if (has_roughness_texture) {
		code += "uniform sampler2D texture_roughness : hint_white;\n";
		code += "uniform vec4 roughness_texture_channel;\n";
	}
	if (billboard_mode == BILLBOARD_PARTICLES) {
		code += "uniform int particles_anim_h_frames;\n";
		code += "uniform int particles_anim_v_frames;\n";
		code += "uniform bool particles_anim_loop;\n";
	}
	if (features[FEATURE_EMISSION]) {
		code += "uniform sampler2D texture_emission : hint_black_albedo;\n";
		code += "uniform vec4 emission : hint_color;\n";
		code += "uniform float emission_energy;\n";
	}
	if (refraction_on) {
		code += "uniform sampler2D texture_refraction;\n";
		code += "uniform float refraction : hint_range(-16,16);\n";
		code += "uniform vec4 refraction_texture_channel;\n";
	}
	if (features[FEATURE_NORMAL_MAPPING]) {
		code += "uniform sampler2D texture_normal : hint_normal;\n";
		code += "uniform float normal_scale : hint_range(-16,16);\n";
	}
	if (features[FEATURE_RIM]) {
		code += "uniform float rim : hint_range(0,1);\n";
		code += "uniform float rim_tint : hint_range(0,1);\n";
		code += "uniform sampler2D texture_rim : hint_white;\n";
	}
	if (features[FEATURE_CLEARCOAT]) {
		code += "uniform float clearcoat : hint_range(0,1);\n";
		code += "uniform float clearcoat_gloss : hint_range(0,1);\n";
		code += "uniform sampler2D texture_clearcoat : hint_white;\n";
	}
	if (features[FEATURE_ANISOTROPY]) {
		code += "uniform float anisotropy_ratio : hint_range(0,256);\n";
		code += "uniform sampler2D texture_flowmap : hint_aniso;\n";
	}
	if (features[FEATURE_AMBIENT_OCCLUSION]) {
		code += "uniform sampler2D texture_ambient_occlusion : hint_white;\n";
		code += "uniform vec4 ao_texture_channel;\n";
		code += "uniform float ao_light_affect;\n";
	}
	if (features[FEATURE_DETAIL]) {
		code += "uniform sampler2D texture_detail_albedo : hint_albedo;\n";
		code += "uniform sampler2D texture_detail_normal : hint_normal;\n";
		code += "uniform sampler2D texture_detail_mask : hint_white;\n";
	}
	if (features[FEATURE_SUBSURACE_SCATTERING]) {
		code += "uniform float subsurface_scattering_strength : hint_range(0,1);\n";
		code += "uniform sampler2D texture_subsurface_scattering : hint_white;\n";
	}
	if (features[FEATURE_TRANSMISSION]) {
		code += "uniform vec4 transmission : hint_color;\n";
		code += "uniform sampler2D texture_transmission : hint_black;\n";
	}
	if (features[FEATURE_DEPTH_MAPPING]) {
		code += "uniform sampler2D texture_depth : hint_black;\n";
		code += "uniform float depth_scale;\n";
		code += "uniform int depth_min_layers;\n";
		code += "uniform int depth_max_layers;\n";
		code += "uniform vec2 depth_flip;\n";
	}
	if (t1) {
		// The triplanar position and weights are computed in vertex() and reach fragment() as
		// varyings.
		code += "varying vec3 uv1_triplanar_pos;\n";
	}
	if (t2) {
		code += "varying vec3 uv2_triplanar_pos;\n";
	}
	if (t1) {
		code += "uniform float uv1_blend_sharpness;\n";
		code += "varying vec3 uv1_power_normal;\n";
	}
	if (t2) {
		code += "uniform float uv2_blend_sharpness;\n";
		code += "varying vec3 uv2_power_normal;\n";
	}
	code += "uniform vec3 uv1_scale;\n";
	code += "uniform vec3 uv1_offset;\n";
	code += "uniform vec3 uv2_scale;\n";
	code += "uniform vec3 uv2_offset;\n";
	code += "\n\n";

	// Vertex function.
	code += "void vertex() {\n";
	// Converts vertex colours from sRGB to linear unless the output itself is sRGB: small values
	// are divided by 12.92, others go through the 2.4 power curve. A channel of 0.5 becomes about
	// 0.214.
	if (flags[FLAG_SRGB_VERTEX_COLOR]) {
		code += "\tif (!OUTPUT_IS_SRGB) {\n";
		code += "\t\tCOLOR.rgb = mix(pow((COLOR.rgb + vec3(0.055)) * (1.0 / (1.0 + 0.055)), vec3(2.4)), COLOR.rgb * (1.0 / 12.92), lessThan(COLOR.rgb, vec3(0.04045)));\n";
		code += "\t}\n";
	}
	if (flags[FLAG_USE_POINT_SIZE]) {
		code += "\tPOINT_SIZE=point_size;\n";
	}
	// Vertex lighting is computed at this stage, so the roughness has to be known here; fragment()
	// writes it again.
	if (vertex_lighting) {
		code += "\tROUGHNESS=roughness;\n";
	}
	// Scale and offset of the first layer are applied once, either to UV here or to the triplanar
	// position further down.
	if (!t1) {
		code += "\tUV=UV*uv1_scale.xy+uv1_offset.xy;\n";
	}
	// The billboard modes replace MODELVIEW_MATRIX, keeping the object's position from column 3 of
	// WORLD_MATRIX and taking axes from the camera. The disabled mode falls to the default and
	// leaves the matrix alone.
	switch (billboard_mode) {
		case BILLBOARD_ENABLED: {
			code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat4(CAMERA_MATRIX[0],CAMERA_MATRIX[1],CAMERA_MATRIX[2],WORLD_MATRIX[3]);\n";
			// The camera axes carry nothing of the object's scale, so the lengths of its three
			// world axes are put back as a diagonal matrix.
			if (flags[FLAG_BILLBOARD_KEEP_SCALE]) {
				code += "\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(length(WORLD_MATRIX[0].xyz), 0.0, 0.0, 0.0),vec4(0.0, length(WORLD_MATRIX[1].xyz), 0.0, 0.0),vec4(0.0, 0.0, length(WORLD_MATRIX[2].xyz), 0.0),vec4(0.0, 0.0, 0.0, 1.0));\n";
			}
		} break;
		case BILLBOARD_FIXED_Y: {
			code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat4(CAMERA_MATRIX[0],WORLD_MATRIX[1],vec4(normalize(cross(CAMERA_MATRIX[0].xyz,WORLD_MATRIX[1].xyz)), 0.0),WORLD_MATRIX[3]);\n";
			// This mode keeps the object's own Y axis, which already carries its scale. Keeping
			// the scale therefore restores X and Z only, and dropping it divides Y by its length:
			// an object scaled by 2 in Y gets a factor of 1/2.
			if (flags[FLAG_BILLBOARD_KEEP_SCALE]) {
				code += "\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(length(WORLD_MATRIX[0].xyz), 0.0, 0.0, 0.0),vec4(0.0, 1.0, 0.0, 0.0),vec4(0.0, 0.0, length(WORLD_MATRIX[2].xyz), 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n";
			} else {
				code += "\tMODELVIEW_MATRIX = MODELVIEW_MATRIX * mat4(vec4(1.0, 0.0, 0.0, 0.0),vec4(0.0, 1.0/length(WORLD_MATRIX[1].xyz), 0.0, 0.0), vec4(0.0, 0.0, 1.0, 0.0),vec4(0.0, 0.0, 0.0 ,1.0));\n";
			}
		} break;
		case BILLBOARD_PARTICLES: {
			code += "\tmat4 mat_world = mat4(normalize(CAMERA_MATRIX[0])*length(WORLD_MATRIX[0]),normalize(CAMERA_MATRIX[1])*length(WORLD_MATRIX[0]),normalize(CAMERA_MATRIX[2])*length(WORLD_MATRIX[2]),WORLD_MATRIX[3]);\n";
			// INSTANCE_CUSTOM.x turns the particle in its own plane. The rotation is multiplied on
			// the right, so it acts before the camera-facing axes do.
			code += "\tmat_world = mat_world * mat4( vec4(cos(INSTANCE_CUSTOM.x),-sin(INSTANCE_CUSTOM.x), 0.0, 0.0), vec4(sin(INSTANCE_CUSTOM.x), cos(INSTANCE_CUSTOM.x), 0.0, 0.0),vec4(0.0, 0.0, 1.0, 0.0),vec4(0.0, 0.0, 0.0, 1.0));\n";
			code += "\tMODELVIEW_MATRIX = INV_CAMERA_MATRIX * mat_world;\n";
			code += "\tfloat h_frames = float(particles_anim_h_frames);\n";
			code += "\tfloat v_frames = float(particles_anim_v_frames);\n";
			code += "\tfloat particle_total_frames = float(particles_anim_h_frames * particles_anim_v_frames);\n";
			// INSTANCE_CUSTOM.z is the share of the animation that has passed. On a sheet of 4 by
			// 2 frames, 0.7 gives floor(5.6) = frame 5, and the UV moves by (1/4, 1/2) to the
			// second column of the second row. At 1.0 the frame is 8, which is held at 7 without
			// looping and wraps to 0 with it.
			code += "\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n";
			code += "\tif (!particles_anim_loop) {\n";
			code += "\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n";
			code += "\t} else {\n";
			code += "\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n";
			code += "\t}";
			code += "\tUV /= vec2(h_frames, v_frames);\n";
			code += "\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor(particle_frame / h_frames) / v_frames);\n";
		} break;
		default:
			break;
	}
	if (flags[FLAG_FIXED_SIZE]) {
		// A non-zero last element marks an orthogonal projection. There the visible size depends
		// on the view height and not on distance, so the axes are scaled by 1 /
		// PROJECTION_MATRIX[1][1]; an element of 0.1 gives 10.
		code += "\tif (PROJECTION_MATRIX[3][3] != 0.0) {\n";
		code += "\t\tfloat h = abs(1.0 / (2.0 * PROJECTION_MATRIX[1][1]));\n";
		code += "\t\tfloat sc = (h * 2.0); //consistent with Y-fov\n";
		code += "\t\tMODELVIEW_MATRIX[0]*=sc;\n";
		code += "\t\tMODELVIEW_MATRIX[1]*=sc;\n";
		code += "\t\tMODELVIEW_MATRIX[2]*=sc;\n";
		code += "\t} else {\n";
		// In a perspective view things shrink with distance, so scaling by the distance cancels
		// it: an object 10 units in front of the camera is made 10 times larger.
		code += "\t\tfloat sc = -(MODELVIEW_MATRIX)[3].z;\n";
		code += "\t\tMODELVIEW_MATRIX[0]*=sc;\n";
		code += "\t\tMODELVIEW_MATRIX[1]*=sc;\n";
		code += "\t\tMODELVIEW_MATRIX[2]*=sc;\n";
		code += "\t}\n";
	}
	// With a triplanar second layer the scale and offset go into uv2_triplanar_pos instead.
	if (detail_uv == DETAIL_UV_2 && !t2) {
		code += "\tUV2=UV2*uv2_scale.xy+uv2_offset.xy;\n";
	}
	if (t1 || t2) {
		// Builds tangents from the normal alone, because the texture directions no longer follow
		// the mesh's UVs. A normal of (0, 1, 0) gives the tangent (1, 0, 0) and the binormal (0,
		// 0, 1); slanted normals get a normalised blend.
		code += "\tTANGENT = vec3(0.0,0.0,-1.0) * abs(NORMAL.x);\n";
		code += "\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.y);\n";
		code += "\tTANGENT+= vec3(1.0,0.0,0.0) * abs(NORMAL.z);\n";
		code += "\tTANGENT = normalize(TANGENT);\n";
		code += "\tBINORMAL = vec3(0.0,-1.0,0.0) * abs(NORMAL.x);\n";
		code += "\tBINORMAL+= vec3(0.0,0.0,1.0) * abs(NORMAL.y);\n";
		code += "\tBINORMAL+= vec3(0.0,-1.0,0.0) * abs(NORMAL.z);\n";
		code += "\tBINORMAL = normalize(BINORMAL);\n";
		if (t1) {
			// The blend weights are |NORMAL| raised to the sharpness and divided by their sum, so
			// they add up to 1. For (0.6, 0.8, 0) sharpness 1 gives about 0.43 and 0.57, sharpness
			// 2 gives 0.36 and 0.64: higher values narrow the transition.
			code += "\tuv1_power_normal=pow(abs(NORMAL),vec3(uv1_blend_sharpness));\n";
			code += "\tuv1_power_normal/=dot(uv1_power_normal,vec3(1.0));\n";
			code += "\tuv1_triplanar_pos = VERTEX * uv1_scale + uv1_offset;\n";
			code += "\tuv1_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n";
		}
		if (t2) {
			code += "\tuv2_power_normal=pow(abs(NORMAL), vec3(uv2_blend_sharpness));\n";
			code += "\tuv2_power_normal/=dot(uv2_power_normal,vec3(1.0));\n";
			code += "\tuv2_triplanar_pos = VERTEX * uv2_scale + uv2_offset;\n";
			code += "\tuv2_triplanar_pos *= vec3(1.0,-1.0, 1.0);\n";
		}
	}
	// Comes after the triplanar positions are taken, so growing the surface does not shift its
	// texture.
	if (grow_enabled) {
		code += "\tVERTEX+=NORMAL*grow;\n";
	}
	code += "}\n";
	code += "\n\n";
	if (t1 || t2) {
		// Samples the texture once along each axis and mixes by the weights: the XY plane faces Z
		// and so takes weight z, and likewise for the other two. It is written only if a layer
		// needs it.
		code += "vec4 triplanar_texture(sampler2D p_sampler,vec3 p_weights,vec3 p_triplanar_pos) {\n";
		code += "\tvec4 samp=vec4(0.0);\n";
		code += "\tsamp+= texture(p_sampler,p_triplanar_pos.xy) * p_weights.z;\n";
		code += "\tsamp+= texture(p_sampler,p_triplanar_pos.xz) * p_weights.y;\n";
		code += "\tsamp+= texture(p_sampler,p_triplanar_pos.zy * vec2(-1.0,1.0)) * p_weights.x;\n";
		code += "\treturn samp;\n";
		code += "}\n";
	}
	code += "\n\n";

	// Fragment function.
	code += "void fragment() {\n";
	if (!t1) {
		code += "\tvec2 base_uv = UV;\n";
	}
	// Declared when one of three features reads the second layer; a new reader of base_uv2 has to
	// be added to this condition.
	if ((features[FEATURE_DETAIL] && detail_uv == DETAIL_UV_2) ||
			(features[FEATURE_AMBIENT_OCCLUSION] && flags[FLAG_AO_ON_UV2]) ||
			(features[FEATURE_EMISSION] && flags[FLAG_EMISSION_ON_UV2])) {
		code += "\tvec2 base_uv2 = UV2;\n";
	}
	// Parallax works by moving base_uv, so it needs a first layer that is not triplanar, and it
	// must come before the samples below for them to use the moved coordinates.
	if (!p_reduced && features[FEATURE_DEPTH_MAPPING] && !t1) {
		code += "\t{\n";
		// Puts the view direction into tangent space, with the signs from _send_depth_flip()
		// applied to the two axes.
		code += "\t\tvec3 view_dir = normalize(normalize(-VERTEX)*mat3(TANGENT*depth_flip.x,-BINORMAL*depth_flip.y,NORMAL));\n";
		if (deep_parallax) {
			// Slanted views get more steps. With 8 and 32 layers, looking straight on gives 8, and
			// a view_dir.z of 0.5 gives mix(32, 8, 0.5) = 20.
			code += "\t\tfloat num_layers = mix(float(depth_max_layers),float(depth_min_layers), abs(dot(vec3(0.0, 0.0, 1.0), view_dir)));\n";
			code += "\t\tfloat layer_depth = 1.0 / num_layers;\n";
			code += "\t\tfloat current_layer_depth = 0.0;\n";
			code += "\t\tvec2 P = view_dir.xy * depth_scale;\n";
			code += "\t\tvec2 delta = P / num_layers;\n";
			code += "\t\tvec2  ofs = base_uv;\n";
			code += "\t\tfloat depth = textureLod(texture_depth, ofs,0.0).r;\n";
			code += "\t\tfloat current_depth = 0.0;\n";
			// Follows the view ray one layer at a time, moving the UV by delta, until the ray's
			// depth reaches the depth in the texture.
			code += "\t\twhile(current_depth < depth) {\n";
			code += "\t\t\tofs -= delta;\n";
			code += "\t\t\tdepth = textureLod(texture_depth, ofs,0.0).r;\n";
			code += "\t\t\tcurrent_depth += layer_depth;\n";
			code += "\t\t}\n";
			// The surface lies between the last two steps, so the hit is interpolated from how far
			// each was off. With after_depth -0.05 and before_depth 0.075 the weight is 0.4, that
			// is 40 percent of the way back to prev_ofs.
			code += "\t\tvec2 prev_ofs = ofs + delta;\n";
			code += "\t\tfloat after_depth  = depth - current_depth;\n";
			code += "\t\tfloat before_depth = textureLod(texture_depth, prev_ofs, 0.0).r - current_depth + layer_depth;\n";
			code += "\t\tfloat weight = after_depth / (after_depth - before_depth);\n";
			code += "\t\tofs = mix(ofs,prev_ofs,weight);\n";
		} else {
			// One sample and one shift, without a search. A depth of 0.5 at scale 0.05 moves the
			// UV by 0.025 times view_dir.xy / view_dir.z.
			code += "\t\tfloat depth = texture(texture_depth, base_uv).r;\n";
			code += "\t\tvec2 ofs = base_uv - view_dir.xy / view_dir.z * (depth * depth_scale);\n";
		}
		code += "\t\tbase_uv=ofs;\n";
		if (features[FEATURE_DETAIL] && detail_uv == DETAIL_UV_2) {
			code += "\t\tbase_uv2-=ofs;\n";
		}
		code += "\t}\n";
	}
	// Drawn points have their own coordinates across the point, so the albedo comes from
	// POINT_COORD. The other textures still use the first layer.
	if (flags[FLAG_USE_POINT_SIZE]) {
		code += "\tvec4 albedo_tex = texture(texture_albedo,POINT_COORD);\n";
	} else {
		code += "\tvec4 albedo_tex = ";
		uv1_sample("texture_albedo");
		code += ";\n";
	}
	// The same curve as for vertex colours, but without the OUTPUT_IS_SRGB test. It comes before
	// COLOR is multiplied in, as that has its own conversion in vertex().
	if (flags[FLAG_ALBEDO_TEXTURE_FORCE_SRGB]) {
		code += "\talbedo_tex.rgb = mix(pow((albedo_tex.rgb + vec3(0.055)) * (1.0 / (1.0 + 0.055)),vec3(2.4)),albedo_tex.rgb.rgb * (1.0 / 12.92),lessThan(albedo_tex.rgb,vec3(0.04045)));\n";
	}
	if (flags[FLAG_ALBEDO_FROM_VERTEX_COLOR]) {
		code += "\talbedo_tex *= COLOR;\n";
	}
	code += "\tALBEDO = albedo.rgb * albedo_tex.rgb;\n";
	if (has_metallic_texture) {
		// The dot product with the channel vector picks one channel from the sample, or averages
		// three for gray, and the result is scaled by the plain value.
		code += "\tfloat metallic_tex = dot(";
		uv1_sample("texture_metallic");
		code += ",metallic_texture_channel);\n";
		code += "\tMETALLIC = metallic_tex * metallic;\n";
	} else {
		code += "\tMETALLIC = metallic;\n";
	}
	if (has_roughness_texture) {
		code += "\tfloat roughness_tex = dot(";
		uv1_sample("texture_roughness");
		code += ",roughness_texture_channel);\n";
		code += "\tROUGHNESS = roughness_tex * roughness;\n";
	} else {
		code += "\tROUGHNESS = roughness;\n";
	}
	code += "\tSPECULAR = specular;\n";
	// Written before refraction and detail, which both read NORMALMAP further down.
	if (features[FEATURE_NORMAL_MAPPING]) {
		code += "\tNORMALMAP = ";
		uv1_sample("texture_normal");
		code += ".rgb;\n";
		code += "\tNORMALMAP_DEPTH = normal_scale;\n";
	}
	if (features[FEATURE_EMISSION]) {
		// The second layer has its own triplanar names, so uv1_sample cannot be used here. The
		// occlusion texture below is handled the same way.
		if (flags[FLAG_EMISSION_ON_UV2]) {
			code += t2 ? "\tvec3 emission_tex = triplanar_texture(texture_emission,uv2_power_normal,uv2_triplanar_pos).rgb;\n" : "\tvec3 emission_tex = texture(texture_emission,base_uv2).rgb;\n";
		} else {
			code += "\tvec3 emission_tex = ";
			uv1_sample("texture_emission");
			code += ".rgb;\n";
		}
		// With colour 0.5 and texture 0.4 at energy 2, Add gives 1.8 and Multiply gives 0.4.
		code += emission_op == EMISSION_OP_MULTIPLY ? "\tEMISSION = (emission.rgb*emission_tex)*emission_energy;\n" : "\tEMISSION = (emission.rgb+emission_tex)*emission_energy;\n";
	}
	if (refraction_on) {
		if (features[FEATURE_NORMAL_MAPPING]) {
			// The map stores x and y in 0 to 1, so they are first spread to -1 to 1, and z follows
			// from the unit length. Stored (0.8, 0.5) becomes (0.6, 0), and z is 0.8.
			code += "\tvec3 unpacked_normal = NORMALMAP;\n";
			code += "\tunpacked_normal.xy = unpacked_normal.xy * 2.0 - 1.0;\n";
			code += "\tunpacked_normal.z = sqrt(max(0.0, 1.0 - dot(unpacked_normal.xy, unpacked_normal.xy)));\n";
			code += "\tvec3 ref_normal = normalize( mix(NORMAL,TANGENT * unpacked_normal.x + BINORMAL * unpacked_normal.y + NORMAL * unpacked_normal.z,NORMALMAP_DEPTH) );\n";
		} else {
			code += "\tvec3 ref_normal = NORMAL;\n";
		}
		code += "\tvec2 ref_ofs = SCREEN_UV - ref_normal.xy * dot(";
		uv1_sample("texture_refraction");
		code += ",refraction_texture_channel) * refraction;\n";
		// The blend with the background is done in the shader itself, so ALPHA ends at 1. An alpha
		// of 0.25 gives ref_amount 0.75: three quarters of the screen colour go into EMISSION and
		// a quarter of ALBEDO stays.
		code += "\tfloat ref_amount = 1.0 - albedo.a * albedo_tex.a;\n";
		// Rougher surfaces read a higher mip level of the screen, up to level 8 at roughness 1,
		// which blurs what shows through.
		code += "\tEMISSION += textureLod(SCREEN_TEXTURE,ref_ofs,ROUGHNESS * 8.0).rgb * ref_amount;\n";
		code += "\tALBEDO *= 1.0 - ref_amount;\n";
		code += "\tALPHA = 1.0;\n";
	} else if (features[FEATURE_TRANSPARENT] || flags[FLAG_USE_ALPHA_SCISSOR] || flags[FLAG_USE_SHADOW_TO_OPACITY] ||
			distance_fade == DISTANCE_FADE_PIXEL_ALPHA || proximity_fade_enabled) {
		// The two fades below that multiply into ALPHA are part of this condition, so ALPHA has a
		// value before they run. When none of these settings is on, the shader does not write
		// ALPHA.
		code += "\tALPHA = albedo.a * albedo_tex.a;\n";
	}
	if (proximity_fade_enabled) {
		// Rebuilds the view-space position of what the depth buffer holds at this pixel: UV and
		// depth go from 0 to 1 into -1 to 1, then through the inverse projection, and the division
		// by w completes it. Despite its name, world_pos is in the same space as VERTEX, which is
		// why their z values can be compared.
		code += "\tfloat depth_tex = textureLod(DEPTH_TEXTURE,SCREEN_UV,0.0).r;\n";
		code += "\tvec4 world_pos = INV_PROJECTION_MATRIX * vec4(SCREEN_UV*2.0-1.0,depth_tex*2.0-1.0,1.0);\n";
		code += "\tworld_pos.xyz/=world_pos.w;\n";
		code += "\tALPHA*=clamp(1.0-smoothstep(world_pos.z+proximity_fade_distance,world_pos.z,VERTEX.z),0.0,1.0);\n";
	}
	if (distance_fade == DISTANCE_FADE_PIXEL_ALPHA) {
		// VERTEX.z is negative in front of the camera, so -VERTEX.z is the distance. The surface
		// is invisible up to distance_fade_min and fully visible from distance_fade_max on; with 0
		// and 10 a pixel at 5 gets 0.5.
		code += "\tALPHA*=clamp(smoothstep(distance_fade_min,distance_fade_max,-VERTEX.z),0.0,1.0);\n";
	} else if ((distance_fade == DISTANCE_FADE_PIXEL_DITHER || distance_fade == DISTANCE_FADE_OBJECT_DITHER) && !p_reduced) {
		code += "\t{\n";
		// Object mode measures to the object's origin, so all its pixels fade together; pixel mode
		// measures each pixel on its own.
		if (distance_fade == DISTANCE_FADE_OBJECT_DITHER) {
			code += "\t\tfloat fade_distance = abs((INV_CAMERA_MATRIX * WORLD_MATRIX[3]).z);\n";
		} else {
			code += "\t\tfloat fade_distance=-VERTEX.z;\n";
		}
		code += "\t\tfloat fade=clamp(smoothstep(distance_fade_min,distance_fade_max,fade_distance),0.0,1.0);\n";
		code += "\t\tint x = int(FRAGCOORD.x) % 4;\n";
		code += "\t\tint y = int(FRAGCOORD.y) % 4;\n";
		code += "\t\tint index = x + y * 4;\n";
		code += "\t\tfloat limit = 0.0;\n\n";
		code += "\t\tif (x < 8) {\n";
		// The limits are the sixteenths from 1/16 to 16/16, each used once over a 4 by 4 pixel
		// block, so the share of pixels kept follows fade. At 0.5 the eight pixels with a limit
		// above 0.5 are discarded; at 1 none are, at 0 all are.
		static const char *const limits[16] = {
			"\t\t\tif (index == 0) limit = 0.0625;\n",
			"\t\t\tif (index == 1) limit = 0.5625;\n",
			"\t\t\tif (index == 2) limit = 0.1875;\n",
			"\t\t\tif (index == 3) limit = 0.6875;\n",
			"\t\t\tif (index == 4) limit = 0.8125;\n",
			"\t\t\tif (index == 5) limit = 0.3125;\n",
			"\t\t\tif (index == 6) limit = 0.9375;\n",
			"\t\t\tif (index == 7) limit = 0.4375;\n",
			"\t\t\tif (index == 8) limit = 0.25;\n",
			"\t\t\tif (index == 9) limit = 0.75;\n",
			"\t\t\tif (index == 10) limit = 0.125;\n",
			"\t\t\tif (index == 11) limit = 0.625;\n",
			"\t\t\tif (index == 12) limit = 1.0;\n",
			"\t\t\tif (index == 13) limit = 0.5;\n",
			"\t\t\tif (index == 14) limit = 0.875;\n",
			"\t\t\tif (index == 15) limit = 0.375;\n",
		};
		for (int i = 0; i < 16; i++) {
			code += limits[i];
		}
		code += "\t\t}\n\n";
		code += "\tif (fade < limit)\n";
		code += "\t\tdiscard;\n";
		code += "\t}\n\n";
	}
	// The sample's x scales the strength and its y the tint, so one texture drives both. Clearcoat
	// below packs strength and gloss the same way.
	if (features[FEATURE_RIM]) {
		code += "\tvec2 rim_tex = ";
		uv1_sample("texture_rim");
		code += ".xy;\n";
		code += "\tRIM = rim*rim_tex.x;";
		code += "\tRIM_TINT = rim_tint*rim_tex.y;\n";
	}
	if (features[FEATURE_CLEARCOAT]) {
		code += "\tvec2 clearcoat_tex = ";
		uv1_sample("texture_clearcoat");
		code += ".xy;\n";
		code += "\tCLEARCOAT = clearcoat*clearcoat_tex.x;";
		code += "\tCLEARCOAT_GLOSS = clearcoat_gloss*clearcoat_tex.y;\n";
	}
	if (features[FEATURE_ANISOTROPY]) {
		// The swizzle moves the alpha channel into b, so b scales the strength, and rg is the flow
		// direction, spread from 0 to 1 into -1 to 1.
		code += "\tvec3 anisotropy_tex = ";
		uv1_sample("texture_flowmap");
		code += ".rga;\n";
		code += "\tANISOTROPY = anisotropy_ratio*anisotropy_tex.b;\n";
		code += "\tANISOTROPY_FLOW = anisotropy_tex.rg*2.0-1.0;\n";
	}
	if (features[FEATURE_AMBIENT_OCCLUSION]) {
		if (flags[FLAG_AO_ON_UV2]) {
			code += t2 ? "\tAO = dot(triplanar_texture(texture_ambient_occlusion,uv2_power_normal,uv2_triplanar_pos),ao_texture_channel);\n" : "\tAO = dot(texture(texture_ambient_occlusion,base_uv2),ao_texture_channel);\n";
		} else {
			code += "\tAO = dot(";
			uv1_sample("texture_ambient_occlusion");
			code += ",ao_texture_channel);\n";
		}
		code += "\tAO_LIGHT_AFFECT = ao_light_affect;\n";
	}
	if (features[FEATURE_SUBSURACE_SCATTERING]) {
		code += "\tfloat sss_tex = ";
		uv1_sample("texture_subsurface_scattering");
		code += ".r;\n";
		code += "\tSSS_STRENGTH=subsurface_scattering_strength*sss_tex;\n";
	}
	if (features[FEATURE_TRANSMISSION]) {
		code += "\tvec3 transmission_tex = ";
		uv1_sample("texture_transmission");
		code += ".rgb;\n";
		code += "\tTRANSMISSION = (transmission.rgb+transmission_tex);\n";
	}
	if (features[FEATURE_DETAIL]) {
		// Triplanar only if the layer the detail uses is itself triplanar. In the other case that
		// layer's plain coordinates exist: base_uv because t1 is then false, or base_uv2 through
		// the condition at the start of fragment().
		const bool triplanar_detail = (detail_uv == DETAIL_UV_1 && t1) || (detail_uv == DETAIL_UV_2 && t2);
		if (triplanar_detail) {
			const char *prefix = detail_uv == DETAIL_UV_1 ? "uv1" : "uv2";
			for (const char *texture : { "\tvec4 detail_tex = triplanar_texture(texture_detail_albedo,",
						 "\tvec4 detail_norm_tex = triplanar_texture(texture_detail_normal," }) {
				code += texture;
				code += prefix;
				code += "_power_normal,";
				code += prefix;
				code += "_triplanar_pos);\n";
			}
		} else {
			const char *uv = detail_uv == DETAIL_UV_1 ? "base_uv" : "base_uv2";
			code += "\tvec4 detail_tex = texture(texture_detail_albedo,";
			code += uv;
			code += ");\n";
			code += "\tvec4 detail_norm_tex = texture(texture_detail_normal,";
			code += uv;
			code += ");\n";
		}
		// The mask uses the first layer whatever detail_uv says.
		code += "\tvec4 detail_mask_tex = ";
		uv1_sample("texture_detail_mask");
		code += ";\n";
		// Each blend is weighted by the detail texture's own alpha, then the mask's red channel
		// decides how much of the outcome reaches ALBEDO and NORMALMAP. With alpha 1 and mask 0.5,
		// half of the blend shows.
		static const char *const detail_blends[4] = {
			"\tvec3 detail = mix(ALBEDO.rgb,detail_tex.rgb,detail_tex.a);\n",
			"\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb+detail_tex.rgb,detail_tex.a);\n",
			"\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb-detail_tex.rgb,detail_tex.a);\n",
			"\tvec3 detail = mix(ALBEDO.rgb,ALBEDO.rgb*detail_tex.rgb,detail_tex.a);\n",
		};
		code += detail_blends[detail_blend_mode & 3];
		code += "\tvec3 detail_norm = mix(NORMALMAP,detail_norm_tex.rgb,detail_tex.a);\n";
		code += "\tNORMALMAP = mix(NORMALMAP,detail_norm,detail_mask_tex.r);\n";
		code += "\tALBEDO.rgb = mix(ALBEDO.rgb,detail,detail_mask_tex.r);\n";
	}
	if (flags[FLAG_USE_ALPHA_SCISSOR]) {
		code += "\tALPHA_SCISSOR=alpha_scissor_threshold;\n";
	}
	code += "}\n";
	return String(code.c_str());
}

// Moves the material from the shader of its old key to that of its current one. It expects the
// material lock to be held, as flush_dirty_materials() does.
void SpatialMaterial::refresh_shader(bool p_reduced) {
	dirty_materials->remove(&dirty_link);

	const ShaderKey key = _compute_key(p_reduced);
	// Settings may have been changed and changed back, or only a texture swapped; the same key
	// means the same text, so the bound shader stays.
	if (key == applied_key) {
		return;
	}
	// The old entry goes first: when this was its last user, the server shader is freed
	// before a new one may be made.
	spatial_shaders().release(applied_key);
	applied_key = key;
	// flush_rid is the handle taken in the constructor. The text comes as a function, so the cache
	// can leave it uncalled when another material already made the shader for this key.
	spatial_shaders().bind(key, flush_rid, [this, p_reduced]() { return generate_shader_code(p_reduced); });
}

// ---- SpatialMaterial: life ----

SpatialMaterial::SpatialMaterial() :
		dirty_link(this),
		flush_rid(get_rid()) {
	// These setters fill the field and send the value, so the server starts with the same numbers
	// as the object. They do not touch the key or the dirty list, which makes them usable on a
	// half-built material.
	set_albedo(Color(1.0, 1.0, 1.0, 1.0));
	set_specular(0.5);
	set_roughness(1.0);
	set_metallic(0.0);
	set_emission(Color(0, 0, 0));
	set_emission_energy(1.0);
	set_normal_scale(1);
	set_rim(1.0);
	set_rim_tint(0.5);
	set_clearcoat(1);
	set_clearcoat_gloss(0.5);
	set_anisotropy(0);
	set_depth_scale(0.05);
	set_subsurface_scattering_strength(0);
	set_transmission(Color(0, 0, 0));
	set_refraction(0.05);
	set_line_width(1);
	set_point_size(1);
	set_uv1_offset(Vector3(0, 0, 0));
	set_uv1_scale(Vector3(1, 1, 1));
	set_uv1_triplanar_blend_sharpness(1);
	set_uv2_offset(Vector3(0, 0, 0));
	set_uv2_scale(Vector3(1, 1, 1));
	set_uv2_triplanar_blend_sharpness(1);
	// Stored, not set: the setter would link the half-built material on the dirty list,
	// where a flush on another thread could give it a shader that the store of the
	// invalid key below then forgets (a cache user and a server shader never released).
	// The material is queued once it is complete.
	billboard_mode = BILLBOARD_DISABLED;
	set_particles_anim_h_frames(1);
	set_particles_anim_v_frames(1);
	set_particles_anim_loop(false);
	set_alpha_scissor_threshold(0.98f);
	// Set directly like the billboard mode above, as are the switches and modes that follow. No
	// key field is written for them, so the starting key must already stand for these defaults; a
	// different default here has to be put into the key as well.
	emission_op = EMISSION_OP_ADD;

	proximity_fade_enabled = false;
	distance_fade = DISTANCE_FADE_DISABLED;
	set_proximity_fade_distance(1);
	set_distance_fade_min_distance(0);
	set_distance_fade_max_distance(10);

	set_ao_light_affect(0.0);

	set_metallic_texture_channel(TEXTURE_CHANNEL_RED);
	set_roughness_texture_channel(TEXTURE_CHANNEL_RED);
	set_ao_texture_channel(TEXTURE_CHANNEL_RED);
	set_refraction_texture_channel(TEXTURE_CHANNEL_RED);

	grow_enabled = false;
	set_grow(0.0);

	deep_parallax = false;
	depth_parallax_flip_tangent = false;
	depth_parallax_flip_binormal = false;
	set_depth_deep_parallax_min_layers(8);
	set_depth_deep_parallax_max_layers(32);
	set_depth_deep_parallax_flip_tangent(false); // Sends both flips.

	detail_uv = DETAIL_UV_1;
	blend_mode = BLEND_MODE_MIX;
	detail_blend_mode = BLEND_MODE_MIX;
	depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
	cull_mode = CULL_BACK;
	for (int i = 0; i < FLAG_MAX; i++) {
		flags[i] = false;
	}

	// Read once: the material keeps the shading it was made with.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// Missing project settings or a missing entry mean false.
	force_vertex_shading = settings && settings->has_setting("rendering/quality/shading/force_vertex_shading") &&
			settings->get_setting("rendering/quality/shading/force_vertex_shading").truth_value();
	// Part of the key because the generator reads it: materials made under different settings must
	// not share a text.
	_set_key_field(57, 1, force_vertex_shading);

	specular_mode = SPECULAR_SCHLICK_GGX;
	diffuse_mode = DIFFUSE_BURLEY;
	for (int i = 0; i < FEATURE_MAX; i++) {
		features[i] = false;
	}

	{
		MutexLock lock(material_mutex());
		// Starting from the invalid key makes the first refresh see a difference and bind a
		// shader.
		applied_key = INVALID_KEY;
	}
	queue_shader_update();
}

SpatialMaterial::~SpatialMaterial() {
	// Held through the whole body, so no flush can run between giving up the shader and leaving
	// the list.
	MutexLock lock(material_mutex());

	// Done while the server material still exists; the base destructor frees it afterwards.
	spatial_shaders().unbind(applied_key, get_rid());
	for (int i = TEXTURE_MAX - 1; i >= 0; i--) {
		textures[i].unref();
	}
	// Unlinked under the lock: a flush on another thread walks the list while holding it,
	// and must never reach a material that is being destroyed.
	dirty_link.remove_from_list();
}

// ---- SpatialMaterial: parameters ----

#define SPATIAL_PARAM(m_name, m_value)                                              \
	do {                                                                            \
		if (server() && shader_names) {                                             \
			server()->material_set_param(get_rid(), shader_names->m_name, m_value); \
		}                                                                           \
	} while (0)

// This and the plain setters below only store the value and send it as a uniform; the shader text
// and the key stay as they are, so nothing is queued. Without a server or the name table only the
// field changes.
void SpatialMaterial::set_albedo(const Color &p_albedo) {
	albedo = p_albedo;
	SPATIAL_PARAM(albedo, p_albedo);
}

void SpatialMaterial::set_specular(float p_specular) {
	specular = p_specular;
	SPATIAL_PARAM(specular, p_specular);
}

void SpatialMaterial::set_metallic(float p_metallic) {
	metallic = p_metallic;
	SPATIAL_PARAM(metallic, p_metallic);
}

void SpatialMaterial::set_roughness(float p_roughness) {
	roughness = p_roughness;
	SPATIAL_PARAM(roughness, p_roughness);
}

void SpatialMaterial::set_emission(const Color &p_emission) {
	emission = p_emission;
	SPATIAL_PARAM(emission, p_emission);
}

void SpatialMaterial::set_emission_energy(float p_emission_energy) {
	emission_energy = p_emission_energy;
	SPATIAL_PARAM(emission_energy, p_emission_energy);
}

void SpatialMaterial::set_normal_scale(float p_normal_scale) {
	normal_scale = p_normal_scale;
	SPATIAL_PARAM(normal_scale, p_normal_scale);
}

void SpatialMaterial::set_rim(float p_rim) {
	rim = p_rim;
	SPATIAL_PARAM(rim, p_rim);
}

void SpatialMaterial::set_rim_tint(float p_rim_tint) {
	rim_tint = p_rim_tint;
	SPATIAL_PARAM(rim_tint, p_rim_tint);
}

void SpatialMaterial::set_clearcoat(float p_clearcoat) {
	clearcoat = p_clearcoat;
	SPATIAL_PARAM(clearcoat, p_clearcoat);
}

void SpatialMaterial::set_clearcoat_gloss(float p_clearcoat_gloss) {
	clearcoat_gloss = p_clearcoat_gloss;
	SPATIAL_PARAM(clearcoat_gloss, p_clearcoat_gloss);
}

// Sent under the uniform name anisotropy_ratio, as set up in init_shader_names().
void SpatialMaterial::set_anisotropy(float p_anisotropy) {
	anisotropy = p_anisotropy;
	SPATIAL_PARAM(anisotropy, p_anisotropy);
}

void SpatialMaterial::set_depth_scale(float p_depth_scale) {
	depth_scale = p_depth_scale;
	SPATIAL_PARAM(depth_scale, p_depth_scale);
}

void SpatialMaterial::set_subsurface_scattering_strength(float p_subsurface_scattering_strength) {
	subsurface_scattering_strength = p_subsurface_scattering_strength;
	SPATIAL_PARAM(subsurface_scattering_strength, p_subsurface_scattering_strength);
}

void SpatialMaterial::set_transmission(const Color &p_transmission) {
	transmission = p_transmission;
	SPATIAL_PARAM(transmission, p_transmission);
}

void SpatialMaterial::set_refraction(float p_refraction) {
	refraction = p_refraction;
	SPATIAL_PARAM(refraction, p_refraction);
}

// Not a uniform: the width has its own server call and so does not need the name table.
void SpatialMaterial::set_line_width(float p_line_width) {
	line_width = p_line_width;
	if (server()) {
		server()->material_set_line_width(get_rid(), line_width);
	}
}

void SpatialMaterial::set_point_size(float p_point_size) {
	point_size = p_point_size;
	SPATIAL_PARAM(point_size, p_point_size);
}

void SpatialMaterial::set_uv1_scale(const Vector3 &p_scale) {
	uv1_scale = p_scale;
	SPATIAL_PARAM(uv1_scale, p_scale);
}

void SpatialMaterial::set_uv1_offset(const Vector3 &p_offset) {
	uv1_offset = p_offset;
	SPATIAL_PARAM(uv1_offset, p_offset);
}

// The shader declares this uniform only while the first layer is triplanar.
void SpatialMaterial::set_uv1_triplanar_blend_sharpness(float p_sharpness) {
	uv1_triplanar_sharpness = p_sharpness;
	SPATIAL_PARAM(uv1_blend_sharpness, p_sharpness);
}

void SpatialMaterial::set_uv2_scale(const Vector3 &p_scale) {
	uv2_scale = p_scale;
	SPATIAL_PARAM(uv2_scale, p_scale);
}

void SpatialMaterial::set_uv2_offset(const Vector3 &p_offset) {
	uv2_offset = p_offset;
	SPATIAL_PARAM(uv2_offset, p_offset);
}

void SpatialMaterial::set_uv2_triplanar_blend_sharpness(float p_sharpness) {
	uv2_triplanar_sharpness = p_sharpness;
	SPATIAL_PARAM(uv2_blend_sharpness, p_sharpness);
}

// Has to be at least 1, as the particle code divides the UV by it; the property hint offers 1 to
// 128.
void SpatialMaterial::set_particles_anim_h_frames(int p_frames) {
	particles_anim_h_frames = p_frames;
	SPATIAL_PARAM(particles_anim_h_frames, p_frames);
}

void SpatialMaterial::set_particles_anim_v_frames(int p_frames) {
	particles_anim_v_frames = p_frames;
	SPATIAL_PARAM(particles_anim_v_frames, p_frames);
}

void SpatialMaterial::set_particles_anim_loop(bool p_loop) {
	particles_anim_loop = p_loop;
	SPATIAL_PARAM(particles_anim_loop, p_loop);
}

// The number of steps for a straight-on view; the maximum below is for grazing ones. Both are used
// only with deep parallax on.
void SpatialMaterial::set_depth_deep_parallax_min_layers(int p_layers) {
	deep_parallax_min_layers = p_layers;
	SPATIAL_PARAM(depth_min_layers, p_layers);
}

void SpatialMaterial::set_depth_deep_parallax_max_layers(int p_layers) {
	deep_parallax_max_layers = p_layers;
	SPATIAL_PARAM(depth_max_layers, p_layers);
}

void SpatialMaterial::_send_depth_flip() {
	// Both flips travel in one vector, x for the tangent and y for the binormal, so either setter
	// resends the pair. Flipping only the tangent gives (-1, 1).
	SPATIAL_PARAM(depth_flip,
			Vector2(depth_parallax_flip_tangent ? -1.0f : 1.0f, depth_parallax_flip_binormal ? -1.0f : 1.0f));
}

void SpatialMaterial::set_depth_deep_parallax_flip_tangent(bool p_flip) {
	depth_parallax_flip_tangent = p_flip;
	_send_depth_flip();
}

void SpatialMaterial::set_depth_deep_parallax_flip_binormal(bool p_flip) {
	depth_parallax_flip_binormal = p_flip;
	_send_depth_flip();
}

// Sends only the amount. Whether the shader has the grow step at all is decided by
// set_grow_enabled().
void SpatialMaterial::set_grow(float p_grow) {
	grow = p_grow;
	SPATIAL_PARAM(grow, p_grow);
}

void SpatialMaterial::set_ao_light_affect(float p_ao_light_affect) {
	ao_light_affect = p_ao_light_affect;
	SPATIAL_PARAM(ao_light_affect, p_ao_light_affect);
}

// Read by the shader only with FLAG_USE_ALPHA_SCISSOR on.
void SpatialMaterial::set_alpha_scissor_threshold(float p_threshold) {
	alpha_scissor_threshold = p_threshold;
	SPATIAL_PARAM(alpha_scissor_threshold, p_threshold);
}

void SpatialMaterial::set_proximity_fade_distance(float p_distance) {
	proximity_fade_distance = p_distance;
	SPATIAL_PARAM(proximity_fade_distance, p_distance);
}

// The shader's smoothstep() needs this to be above the minimum set below.
void SpatialMaterial::set_distance_fade_max_distance(float p_distance) {
	distance_fade_max_distance = p_distance;
	SPATIAL_PARAM(distance_fade_max, p_distance);
}

void SpatialMaterial::set_distance_fade_min_distance(float p_distance) {
	distance_fade_min_distance = p_distance;
	SPATIAL_PARAM(distance_fade_min, p_distance);
}

// ---- SpatialMaterial: texture channels ----

void SpatialMaterial::_send_channel(const StringName &p_param, TextureChannel p_channel) {
	// Indexes the channel table without a check, so p_channel must already be in range; the
	// setters made by the macro below see to that.
	if (server()) {
		server()->material_set_param(get_rid(), p_param, texture_channel_vector(p_channel));
	}
}

// Makes one setter for a texture channel. m_field names both the member and the entry in
// ShaderParamNames, so the two must be spelled alike. The channel goes out as a uniform, so
// changing it needs no new shader.
#define SPATIAL_CHANNEL_SETTER(m_setter, m_field)              \
	void SpatialMaterial::m_setter(TextureChannel p_channel) { \
		ERR_FAIL_INDEX(p_channel, 5);                          \
		m_field = p_channel;                                   \
		if (shader_names) {                                    \
			_send_channel(shader_names->m_field, p_channel);   \
		}                                                      \
	}

SPATIAL_CHANNEL_SETTER(set_metallic_texture_channel, metallic_texture_channel)
SPATIAL_CHANNEL_SETTER(set_roughness_texture_channel, roughness_texture_channel)
SPATIAL_CHANNEL_SETTER(set_ao_texture_channel, ao_texture_channel)
SPATIAL_CHANNEL_SETTER(set_refraction_texture_channel, refraction_texture_channel)

#undef SPATIAL_CHANNEL_SETTER
#undef SPATIAL_PARAM

// ---- SpatialMaterial: structural settings ----

// The modes are refused outside their enumerations, like the channels: a value the
// generator has no text for would give a broken render mode line, and a masked one would
// share the key of another mode.
#define SPATIAL_MODE_SETTER(m_setter, m_type, m_field, m_count, m_early, m_shift, m_width) \
	void SpatialMaterial::m_setter(m_type p_mode) {                                        \
		ERR_FAIL_INDEX(p_mode, m_count);                                                   \
		if (m_early && m_field == p_mode) {                                                \
			return;                                                                        \
		}                                                                                  \
		MutexLock lock(material_mutex());                                                  \
		m_field = p_mode;                                                                  \
		_set_key_field(m_shift, m_width, uint64_t(p_mode));                                \
		queue_shader_update();                                                             \
	}

SPATIAL_MODE_SETTER(set_detail_uv, DetailUV, detail_uv, 2, true, 12, 1)
SPATIAL_MODE_SETTER(set_blend_mode, BlendMode, blend_mode, 4, true, 13, 2)
SPATIAL_MODE_SETTER(set_detail_blend_mode, BlendMode, detail_blend_mode, 4, false, 38, 2)
SPATIAL_MODE_SETTER(set_depth_draw_mode, DepthDrawMode, depth_draw_mode, 4, true, 15, 2)
SPATIAL_MODE_SETTER(set_cull_mode, CullMode, cull_mode, 3, true, 17, 2)
SPATIAL_MODE_SETTER(set_diffuse_mode, DiffuseMode, diffuse_mode, 5, true, 40, 3)
SPATIAL_MODE_SETTER(set_specular_mode, SpecularMode, specular_mode, 5, true, 43, 3)
SPATIAL_MODE_SETTER(set_billboard_mode, BillboardMode, billboard_mode, 4, false, 48, 2)
SPATIAL_MODE_SETTER(set_emission_operator, EmissionOperator, emission_op, 2, true, 54, 1)
SPATIAL_MODE_SETTER(set_distance_fade, DistanceFadeMode, distance_fade, 4, false, 52, 2)

#undef SPATIAL_MODE_SETTER

void SpatialMaterial::set_flag(Flags p_flag, bool p_enabled) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	// An unchanged flag returns before the lock, so setting the same value again causes no
	// refresh.
	if (flags[p_flag] == p_enabled) {
		return;
	}
	// Held from the change to the queueing, so a flush on another thread sees the flag and its key
	// bit change together.
	MutexLock lock(material_mutex());
	flags[p_flag] = p_enabled;
	// Flags take the bits from 19 on, and detail_blend_mode starts at bit 38, which leaves room
	// for 19 flags; one more would overlap it. The flag with value 3 uses bit 22.
	_set_key_field(19 + p_flag, 1, p_enabled);
	queue_shader_update();
}

bool SpatialMaterial::get_flag(Flags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void SpatialMaterial::set_feature(Feature p_feature, bool p_enabled) {
	ERR_FAIL_INDEX(p_feature, FEATURE_MAX);
	if (features[p_feature] == p_enabled) {
		return;
	}
	MutexLock lock(material_mutex());
	features[p_feature] = p_enabled;
	// Features fill the lowest bits, each at its own value. detail_uv sits at bit 12, so there is
	// room for 12.
	_set_key_field(p_feature, 1, p_enabled);
	queue_shader_update();
}

bool SpatialMaterial::get_feature(Feature p_feature) const {
	ERR_FAIL_INDEX_V(p_feature, FEATURE_MAX, false);
	return features[p_feature];
}

void SpatialMaterial::set_texture(TextureParam p_param, const Ref<Texture> &p_texture) {
	ERR_FAIL_INDEX(p_param, TEXTURE_MAX);
	// The texture it replaces is let go after the lock.
	Ref<Texture> replaced;
	{
		// Locked because a flush on another thread reads textures[] to decide which samplers to
		// declare.
		MutexLock lock(material_mutex());
		replaced = textures[p_param];
		textures[p_param] = p_texture;
		// Whether a metallic or roughness texture is set is part of the key.
		if (p_param == TEXTURE_METALLIC || p_param == TEXTURE_ROUGHNESS) {
			_set_key_field(p_param == TEXTURE_METALLIC ? 55 : 56, 1, p_texture.is_valid());
		}
	}
	// Sent after the lock is let go, as neither the key nor the list is involved. A null texture
	// goes out as an empty handle.
	if (server() && shader_names) {
		server()->material_set_param(get_rid(), shader_names->texture_names[p_param],
				p_texture.is_valid() ? p_texture->get_rid() : RID());
	}
	// Queued for every texture; for those without a key bit refresh_shader() normally finds the
	// same key and does no more than unlink the material.
	queue_shader_update();
}

Ref<Texture> SpatialMaterial::get_texture(TextureParam p_param) const {
	ERR_FAIL_INDEX_V(p_param, TEXTURE_MAX, Ref<Texture>());
	return textures[p_param];
}

// There is no early return for an unchanged value: the material is queued anyway, and
// refresh_shader() drops out when the key is the same. The next two switches work alike.
void SpatialMaterial::set_grow_enabled(bool p_enable) {
	MutexLock lock(material_mutex());
	grow_enabled = p_enable;
	_set_key_field(50, 1, p_enable);
	queue_shader_update();
}

void SpatialMaterial::set_proximity_fade(bool p_enable) {
	MutexLock lock(material_mutex());
	proximity_fade_enabled = p_enable;
	_set_key_field(51, 1, p_enable);
	queue_shader_update();
}

// Chooses between the layered search and the single shift in the parallax code;
// FEATURE_DEPTH_MAPPING turns that code on as a whole.
void SpatialMaterial::set_depth_deep_parallax(bool p_enable) {
	MutexLock lock(material_mutex());
	deep_parallax = p_enable;
	_set_key_field(47, 1, p_enable);
	queue_shader_update();
}

// ---- SpatialMaterial: property list ----

void SpatialMaterial::validate_property(PropertyInfo &p_property) const {
	// A usage bit with no name of its own among the script-visible flags: it marks the
	// groups of the features a reduced back end leaves out.
	static const uint32_t HIGH_END_MARK = 4194304;
	const String &name = p_property.name;

	// A feature's group is hidden while it is off, all but its switch.
	static const struct {
		const char *prefix;
		// The one property that stays visible, so that the feature can be turned on again.
		const char *switch_name;
		Feature feature;
	} feature_groups[] = {
		{ "normal", "normal_enabled", FEATURE_NORMAL_MAPPING },
		{ "emission", "emission_enabled", FEATURE_EMISSION },
		{ "rim", "rim_enabled", FEATURE_RIM },
		{ "clearcoat", "clearcoat_enabled", FEATURE_CLEARCOAT },
		{ "anisotropy", "anisotropy_enabled", FEATURE_ANISOTROPY },
		{ "ao", "ao_enabled", FEATURE_AMBIENT_OCCLUSION },
		{ "depth", "depth_enabled", FEATURE_DEPTH_MAPPING },
		{ "subsurf_scatter", "subsurf_scatter_enabled", FEATURE_SUBSURACE_SCATTERING },
		{ "transmission", "transmission_enabled", FEATURE_TRANSMISSION },
		{ "refraction", "refraction_enabled", FEATURE_REFRACTION },
		{ "detail", "detail_enabled", FEATURE_DETAIL },
	};
	// With rim off, "rim", "rim_tint" and "rim_texture" get usage 0 and "rim_enabled" stays. As
	// the match is by prefix, a new property whose name starts with one of these words is hidden
	// along with that group.
	for (const auto &group : feature_groups) {
		if (name.begins_with(group.prefix) && name != group.switch_name && !features[group.feature]) {
			p_property.usage = 0;
		}
	}

	static const char *const marked_prefixes[] = { "refraction", "subsurf_scatter", "anisotropy", "clearcoat", "depth" };
	// Runs after the hiding and adds its bit even to a usage of 0, so the mark does not depend on
	// the feature being on. The tests further down may still clear it.
	for (const char *prefix : marked_prefixes) {
		if (name.begins_with(prefix)) {
			p_property.usage |= HIGH_END_MARK;
		}
	}

	// From here on each test ties a value to the switch or mode that makes the shader read it. A
	// usage of 0 also lacks the storage bit, so such a value is not listed for saving while its
	// switch is off.
	if (name.begins_with("particles_anim_") && billboard_mode != BILLBOARD_PARTICLES) {
		p_property.usage = 0;
	}
	if (name == "params_grow_amount" && !grow_enabled) {
		p_property.usage = 0;
	}
	if (name == "proximity_fade_distance" && !proximity_fade_enabled) {
		p_property.usage = 0;
	}
	if ((name == "distance_fade_max_distance" || name == "distance_fade_min_distance") &&
			distance_fade == DISTANCE_FADE_DISABLED) {
		p_property.usage = 0;
	}
	if (name == "params_alpha_scissor_threshold" && !flags[FLAG_USE_ALPHA_SCISSOR]) {
		p_property.usage = 0;
	}
	// Only the layer counts depend on deep parallax; the scale and the flips also serve the
	// single-sample version.
	if ((name == "depth_min_layers" || name == "depth_max_layers") && !deep_parallax) {
		p_property.usage = 0;
	}

	// Unshaded surfaces take no light: everything that only shapes the lighting goes.
	if (flags[FLAG_UNSHADED]) {
		// Whole groups go here, switches included, unlike in the feature loop above:
		// "emission_enabled" disappears too. The prefix "metallic" takes metallic_specular with
		// it.
		static const char *const lighting_prefixes[] = { "anisotropy", "ao", "clearcoat", "emission", "metallic",
			"normal", "rim", "roughness", "subsurf_scatter", "transmission" };
		for (const char *prefix : lighting_prefixes) {
			if (name.begins_with(prefix)) {
				p_property.usage = 0;
			}
		}
	}
}

// ---- SpatialMaterial: registration ----

void SpatialMaterial::register_methods() {
	const StringName cls = get_class_static();

	// The property table further down names its accessors by string, so each setter and getter it
	// uses must be bound here under the same name.
	ClassDB::bind_method("set_albedo", &SpatialMaterial::set_albedo);
	ClassDB::bind_method("get_albedo", &SpatialMaterial::get_albedo);
	ClassDB::bind_method("set_specular", &SpatialMaterial::set_specular);
	ClassDB::bind_method("get_specular", &SpatialMaterial::get_specular);
	ClassDB::bind_method("set_metallic", &SpatialMaterial::set_metallic);
	ClassDB::bind_method("get_metallic", &SpatialMaterial::get_metallic);
	ClassDB::bind_method("set_roughness", &SpatialMaterial::set_roughness);
	ClassDB::bind_method("get_roughness", &SpatialMaterial::get_roughness);
	ClassDB::bind_method("set_emission", &SpatialMaterial::set_emission);
	ClassDB::bind_method("get_emission", &SpatialMaterial::get_emission);
	ClassDB::bind_method("set_emission_energy", &SpatialMaterial::set_emission_energy);
	ClassDB::bind_method("get_emission_energy", &SpatialMaterial::get_emission_energy);
	ClassDB::bind_method("set_normal_scale", &SpatialMaterial::set_normal_scale);
	ClassDB::bind_method("get_normal_scale", &SpatialMaterial::get_normal_scale);
	ClassDB::bind_method("set_rim", &SpatialMaterial::set_rim);
	ClassDB::bind_method("get_rim", &SpatialMaterial::get_rim);
	ClassDB::bind_method("set_rim_tint", &SpatialMaterial::set_rim_tint);
	ClassDB::bind_method("get_rim_tint", &SpatialMaterial::get_rim_tint);
	ClassDB::bind_method("set_clearcoat", &SpatialMaterial::set_clearcoat);
	ClassDB::bind_method("get_clearcoat", &SpatialMaterial::get_clearcoat);
	ClassDB::bind_method("set_clearcoat_gloss", &SpatialMaterial::set_clearcoat_gloss);
	ClassDB::bind_method("get_clearcoat_gloss", &SpatialMaterial::get_clearcoat_gloss);
	ClassDB::bind_method("set_anisotropy", &SpatialMaterial::set_anisotropy);
	ClassDB::bind_method("get_anisotropy", &SpatialMaterial::get_anisotropy);
	ClassDB::bind_method("set_depth_scale", &SpatialMaterial::set_depth_scale);
	ClassDB::bind_method("get_depth_scale", &SpatialMaterial::get_depth_scale);
	ClassDB::bind_method("set_subsurface_scattering_strength", &SpatialMaterial::set_subsurface_scattering_strength);
	ClassDB::bind_method("get_subsurface_scattering_strength", &SpatialMaterial::get_subsurface_scattering_strength);
	ClassDB::bind_method("set_transmission", &SpatialMaterial::set_transmission);
	ClassDB::bind_method("get_transmission", &SpatialMaterial::get_transmission);
	ClassDB::bind_method("set_refraction", &SpatialMaterial::set_refraction);
	ClassDB::bind_method("get_refraction", &SpatialMaterial::get_refraction);
	ClassDB::bind_method("set_line_width", &SpatialMaterial::set_line_width);
	ClassDB::bind_method("get_line_width", &SpatialMaterial::get_line_width);
	ClassDB::bind_method("set_point_size", &SpatialMaterial::set_point_size);
	ClassDB::bind_method("get_point_size", &SpatialMaterial::get_point_size);
	ClassDB::bind_method("set_detail_uv", &SpatialMaterial::set_detail_uv);
	ClassDB::bind_method("get_detail_uv", &SpatialMaterial::get_detail_uv);
	ClassDB::bind_method("set_blend_mode", &SpatialMaterial::set_blend_mode);
	ClassDB::bind_method("get_blend_mode", &SpatialMaterial::get_blend_mode);
	ClassDB::bind_method("set_depth_draw_mode", &SpatialMaterial::set_depth_draw_mode);
	ClassDB::bind_method("get_depth_draw_mode", &SpatialMaterial::get_depth_draw_mode);
	ClassDB::bind_method("set_cull_mode", &SpatialMaterial::set_cull_mode);
	ClassDB::bind_method("get_cull_mode", &SpatialMaterial::get_cull_mode);
	ClassDB::bind_method("set_diffuse_mode", &SpatialMaterial::set_diffuse_mode);
	ClassDB::bind_method("get_diffuse_mode", &SpatialMaterial::get_diffuse_mode);
	ClassDB::bind_method("set_specular_mode", &SpatialMaterial::set_specular_mode);
	ClassDB::bind_method("get_specular_mode", &SpatialMaterial::get_specular_mode);
	ClassDB::bind_method("set_flag", &SpatialMaterial::set_flag);
	ClassDB::bind_method("get_flag", &SpatialMaterial::get_flag);
	ClassDB::bind_method("set_feature", &SpatialMaterial::set_feature);
	ClassDB::bind_method("get_feature", &SpatialMaterial::get_feature);
	ClassDB::bind_method("set_texture", &SpatialMaterial::set_texture);
	ClassDB::bind_method("get_texture", &SpatialMaterial::get_texture);
	ClassDB::bind_method("set_detail_blend_mode", &SpatialMaterial::set_detail_blend_mode);
	ClassDB::bind_method("get_detail_blend_mode", &SpatialMaterial::get_detail_blend_mode);
	ClassDB::bind_method("set_uv1_scale", &SpatialMaterial::set_uv1_scale);
	ClassDB::bind_method("get_uv1_scale", &SpatialMaterial::get_uv1_scale);
	ClassDB::bind_method("set_uv1_offset", &SpatialMaterial::set_uv1_offset);
	ClassDB::bind_method("get_uv1_offset", &SpatialMaterial::get_uv1_offset);
	ClassDB::bind_method("set_uv1_triplanar_blend_sharpness", &SpatialMaterial::set_uv1_triplanar_blend_sharpness);
	ClassDB::bind_method("get_uv1_triplanar_blend_sharpness", &SpatialMaterial::get_uv1_triplanar_blend_sharpness);
	ClassDB::bind_method("set_uv2_scale", &SpatialMaterial::set_uv2_scale);
	ClassDB::bind_method("get_uv2_scale", &SpatialMaterial::get_uv2_scale);
	ClassDB::bind_method("set_uv2_offset", &SpatialMaterial::set_uv2_offset);
	ClassDB::bind_method("get_uv2_offset", &SpatialMaterial::get_uv2_offset);
	ClassDB::bind_method("set_uv2_triplanar_blend_sharpness", &SpatialMaterial::set_uv2_triplanar_blend_sharpness);
	ClassDB::bind_method("get_uv2_triplanar_blend_sharpness", &SpatialMaterial::get_uv2_triplanar_blend_sharpness);
	ClassDB::bind_method("set_billboard_mode", &SpatialMaterial::set_billboard_mode);
	ClassDB::bind_method("get_billboard_mode", &SpatialMaterial::get_billboard_mode);
	ClassDB::bind_method("set_particles_anim_h_frames", &SpatialMaterial::set_particles_anim_h_frames);
	ClassDB::bind_method("get_particles_anim_h_frames", &SpatialMaterial::get_particles_anim_h_frames);
	ClassDB::bind_method("set_particles_anim_v_frames", &SpatialMaterial::set_particles_anim_v_frames);
	ClassDB::bind_method("get_particles_anim_v_frames", &SpatialMaterial::get_particles_anim_v_frames);
	ClassDB::bind_method("set_particles_anim_loop", &SpatialMaterial::set_particles_anim_loop);
	ClassDB::bind_method("get_particles_anim_loop", &SpatialMaterial::get_particles_anim_loop);
	ClassDB::bind_method("set_depth_deep_parallax", &SpatialMaterial::set_depth_deep_parallax);
	ClassDB::bind_method("is_depth_deep_parallax_enabled", &SpatialMaterial::is_depth_deep_parallax_enabled);
	ClassDB::bind_method("set_depth_deep_parallax_min_layers", &SpatialMaterial::set_depth_deep_parallax_min_layers);
	ClassDB::bind_method("get_depth_deep_parallax_min_layers", &SpatialMaterial::get_depth_deep_parallax_min_layers);
	ClassDB::bind_method("set_depth_deep_parallax_max_layers", &SpatialMaterial::set_depth_deep_parallax_max_layers);
	ClassDB::bind_method("get_depth_deep_parallax_max_layers", &SpatialMaterial::get_depth_deep_parallax_max_layers);
	ClassDB::bind_method("set_depth_deep_parallax_flip_tangent", &SpatialMaterial::set_depth_deep_parallax_flip_tangent);
	ClassDB::bind_method("get_depth_deep_parallax_flip_tangent", &SpatialMaterial::get_depth_deep_parallax_flip_tangent);
	ClassDB::bind_method("set_depth_deep_parallax_flip_binormal", &SpatialMaterial::set_depth_deep_parallax_flip_binormal);
	ClassDB::bind_method("get_depth_deep_parallax_flip_binormal", &SpatialMaterial::get_depth_deep_parallax_flip_binormal);
	ClassDB::bind_method("set_grow", &SpatialMaterial::set_grow);
	ClassDB::bind_method("get_grow", &SpatialMaterial::get_grow);
	ClassDB::bind_method("set_emission_operator", &SpatialMaterial::set_emission_operator);
	ClassDB::bind_method("get_emission_operator", &SpatialMaterial::get_emission_operator);
	ClassDB::bind_method("set_ao_light_affect", &SpatialMaterial::set_ao_light_affect);
	ClassDB::bind_method("get_ao_light_affect", &SpatialMaterial::get_ao_light_affect);
	ClassDB::bind_method("set_alpha_scissor_threshold", &SpatialMaterial::set_alpha_scissor_threshold);
	ClassDB::bind_method("get_alpha_scissor_threshold", &SpatialMaterial::get_alpha_scissor_threshold);
	ClassDB::bind_method("set_grow_enabled", &SpatialMaterial::set_grow_enabled);
	ClassDB::bind_method("is_grow_enabled", &SpatialMaterial::is_grow_enabled);
	ClassDB::bind_method("set_metallic_texture_channel", &SpatialMaterial::set_metallic_texture_channel);
	ClassDB::bind_method("get_metallic_texture_channel", &SpatialMaterial::get_metallic_texture_channel);
	ClassDB::bind_method("set_roughness_texture_channel", &SpatialMaterial::set_roughness_texture_channel);
	ClassDB::bind_method("get_roughness_texture_channel", &SpatialMaterial::get_roughness_texture_channel);
	ClassDB::bind_method("set_ao_texture_channel", &SpatialMaterial::set_ao_texture_channel);
	ClassDB::bind_method("get_ao_texture_channel", &SpatialMaterial::get_ao_texture_channel);
	ClassDB::bind_method("set_refraction_texture_channel", &SpatialMaterial::set_refraction_texture_channel);
	ClassDB::bind_method("get_refraction_texture_channel", &SpatialMaterial::get_refraction_texture_channel);
	ClassDB::bind_method("set_proximity_fade", &SpatialMaterial::set_proximity_fade);
	ClassDB::bind_method("is_proximity_fade_enabled", &SpatialMaterial::is_proximity_fade_enabled);
	ClassDB::bind_method("set_proximity_fade_distance", &SpatialMaterial::set_proximity_fade_distance);
	ClassDB::bind_method("get_proximity_fade_distance", &SpatialMaterial::get_proximity_fade_distance);
	ClassDB::bind_method("set_distance_fade", &SpatialMaterial::set_distance_fade);
	ClassDB::bind_method("get_distance_fade", &SpatialMaterial::get_distance_fade);
	ClassDB::bind_method("set_distance_fade_max_distance", &SpatialMaterial::set_distance_fade_max_distance);
	ClassDB::bind_method("get_distance_fade_max_distance", &SpatialMaterial::get_distance_fade_max_distance);
	ClassDB::bind_method("set_distance_fade_min_distance", &SpatialMaterial::set_distance_fade_min_distance);
	ClassDB::bind_method("get_distance_fade_min_distance", &SpatialMaterial::get_distance_fade_min_distance);

	// One row of the table below, whose order is the order in which the properties are registered.
	struct Property {
		Variant::Type type;
		const char *name; // nullptr: the next group marker
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		// Passed to accessors shared by several properties, such as set_flag(), to say which flag,
		// feature or texture is meant; -1 for accessors that serve one property.
		int index;
	};
	struct Group {
		const char *name;
		const char *prefix;
	};
	const PropertyHint none = PROPERTY_HINT_NONE;
	const PropertyHint range = PROPERTY_HINT_RANGE;
	const PropertyHint enumeration = PROPERTY_HINT_ENUM;
	const PropertyHint texture = PROPERTY_HINT_RESOURCE_TYPE;
	// In the order of TextureChannel, since the entries of an enumeration hint stand for the
	// values from 0 up. The other enumeration hints below have to follow their enums in the same
	// way.
	const char *const channels = "Red,Green,Blue,Alpha,Gray";
	const Property group_start = { Variant::NIL, nullptr, none, "", nullptr, nullptr, -1 };
	// Taken in order, one for each group_start row in the properties table. Adding or moving a
	// group means changing both: there are 22 names here and 22 such rows.
	const Group groups[] = { { "Flags", "flags_" }, { "Vertex Color", "vertex_color" }, { "Parameters", "params_" },
		{ "Particles Anim", "particles_anim_" }, { "Albedo", "albedo_" }, { "Metallic", "metallic_" },
		{ "Roughness", "roughness_" }, { "Emission", "emission_" }, { "NormalMap", "normal_" }, { "Rim", "rim_" },
		{ "Clearcoat", "clearcoat_" }, { "Anisotropy", "anisotropy_" }, { "Ambient Occlusion", "ao_" },
		{ "Depth", "depth_" }, { "Subsurf Scatter", "subsurf_scatter_" }, { "Transmission", "transmission_" },
		{ "Refraction", "refraction_" }, { "Detail", "detail_" }, { "UV1", "uv1_" }, { "UV2", "uv2_" },
		{ "Proximity Fade", "proximity_fade_" }, { "Distance Fade", "distance_fade_" } };
	// Names matter beyond display: validate_property() hides and marks rows by how they begin.
	// flags_transparent stands among the flags but sets a feature, hence its different accessors.
	const Property properties[] = {
		group_start,
		{ Variant::BOOL, "flags_transparent", none, "", "set_feature", "get_feature", FEATURE_TRANSPARENT },
		{ Variant::BOOL, "flags_use_shadow_to_opacity", none, "", "set_flag", "get_flag", FLAG_USE_SHADOW_TO_OPACITY },
		{ Variant::BOOL, "flags_unshaded", none, "", "set_flag", "get_flag", FLAG_UNSHADED },
		{ Variant::BOOL, "flags_vertex_lighting", none, "", "set_flag", "get_flag", FLAG_USE_VERTEX_LIGHTING },
		{ Variant::BOOL, "flags_no_depth_test", none, "", "set_flag", "get_flag", FLAG_DISABLE_DEPTH_TEST },
		{ Variant::BOOL, "flags_use_point_size", none, "", "set_flag", "get_flag", FLAG_USE_POINT_SIZE },
		{ Variant::BOOL, "flags_world_triplanar", none, "", "set_flag", "get_flag", FLAG_TRIPLANAR_USE_WORLD },
		{ Variant::BOOL, "flags_fixed_size", none, "", "set_flag", "get_flag", FLAG_FIXED_SIZE },
		{ Variant::BOOL, "flags_albedo_tex_force_srgb", none, "", "set_flag", "get_flag", FLAG_ALBEDO_TEXTURE_FORCE_SRGB },
		{ Variant::BOOL, "flags_do_not_receive_shadows", none, "", "set_flag", "get_flag", FLAG_DONT_RECEIVE_SHADOWS },
		{ Variant::BOOL, "flags_disable_ambient_light", none, "", "set_flag", "get_flag", FLAG_DISABLE_AMBIENT_LIGHT },
		{ Variant::BOOL, "flags_ensure_correct_normals", none, "", "set_flag", "get_flag", FLAG_ENSURE_CORRECT_NORMALS },
		group_start,
		{ Variant::BOOL, "vertex_color_use_as_albedo", none, "", "set_flag", "get_flag", FLAG_ALBEDO_FROM_VERTEX_COLOR },
		{ Variant::BOOL, "vertex_color_is_srgb", none, "", "set_flag", "get_flag", FLAG_SRGB_VERTEX_COLOR },
		group_start,
		{ Variant::INT, "params_diffuse_mode", enumeration, "Burley,Lambert,Lambert Wrap,Oren Nayar,Toon", "set_diffuse_mode", "get_diffuse_mode", -1 },
		{ Variant::INT, "params_specular_mode", enumeration, "SchlickGGX,Blinn,Phong,Toon,Disabled", "set_specular_mode", "get_specular_mode", -1 },
		{ Variant::INT, "params_blend_mode", enumeration, "Mix,Add,Sub,Mul", "set_blend_mode", "get_blend_mode", -1 },
		{ Variant::INT, "params_cull_mode", enumeration, "Back,Front,Disabled", "set_cull_mode", "get_cull_mode", -1 },
		{ Variant::INT, "params_depth_draw_mode", enumeration, "Opaque Only,Always,Never,Opaque Pre-Pass", "set_depth_draw_mode", "get_depth_draw_mode", -1 },
		{ Variant::REAL, "params_line_width", range, "0.1,128,0.1", "set_line_width", "get_line_width", -1 },
		{ Variant::REAL, "params_point_size", range, "0.1,128,0.1", "set_point_size", "get_point_size", -1 },
		{ Variant::INT, "params_billboard_mode", enumeration, "Disabled,Enabled,Y-Billboard,Particle Billboard", "set_billboard_mode", "get_billboard_mode", -1 },
		{ Variant::BOOL, "params_billboard_keep_scale", none, "", "set_flag", "get_flag", FLAG_BILLBOARD_KEEP_SCALE },
		{ Variant::BOOL, "params_grow", none, "", "set_grow_enabled", "is_grow_enabled", -1 },
		{ Variant::REAL, "params_grow_amount", range, "-16,16,0.001", "set_grow", "get_grow", -1 },
		{ Variant::BOOL, "params_use_alpha_scissor", none, "", "set_flag", "get_flag", FLAG_USE_ALPHA_SCISSOR },
		{ Variant::REAL, "params_alpha_scissor_threshold", range, "0,1,0.01", "set_alpha_scissor_threshold", "get_alpha_scissor_threshold", -1 },
		group_start,
		{ Variant::INT, "particles_anim_h_frames", range, "1,128,1", "set_particles_anim_h_frames", "get_particles_anim_h_frames", -1 },
		{ Variant::INT, "particles_anim_v_frames", range, "1,128,1", "set_particles_anim_v_frames", "get_particles_anim_v_frames", -1 },
		{ Variant::BOOL, "particles_anim_loop", none, "", "set_particles_anim_loop", "get_particles_anim_loop", -1 },
		group_start,
		{ Variant::COLOR, "albedo_color", none, "", "set_albedo", "get_albedo", -1 },
		{ Variant::OBJECT, "albedo_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_ALBEDO },
		group_start,
		{ Variant::REAL, "metallic", range, "0,1,0.01", "set_metallic", "get_metallic", -1 },
		{ Variant::REAL, "metallic_specular", range, "0,1,0.01", "set_specular", "get_specular", -1 },
		{ Variant::OBJECT, "metallic_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_METALLIC },
		{ Variant::INT, "metallic_texture_channel", enumeration, channels, "set_metallic_texture_channel", "get_metallic_texture_channel", -1 },
		group_start,
		{ Variant::REAL, "roughness", range, "0,1,0.01", "set_roughness", "get_roughness", -1 },
		{ Variant::OBJECT, "roughness_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_ROUGHNESS },
		{ Variant::INT, "roughness_texture_channel", enumeration, channels, "set_roughness_texture_channel", "get_roughness_texture_channel", -1 },
		group_start,
		{ Variant::BOOL, "emission_enabled", none, "", "set_feature", "get_feature", FEATURE_EMISSION },
		{ Variant::COLOR, "emission", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_emission", "get_emission", -1 },
		{ Variant::REAL, "emission_energy", range, "0,16,0.01,or_greater", "set_emission_energy", "get_emission_energy", -1 },
		{ Variant::INT, "emission_operator", enumeration, "Add,Multiply", "set_emission_operator", "get_emission_operator", -1 },
		{ Variant::BOOL, "emission_on_uv2", none, "", "set_flag", "get_flag", FLAG_EMISSION_ON_UV2 },
		{ Variant::OBJECT, "emission_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_EMISSION },
		group_start,
		{ Variant::BOOL, "normal_enabled", none, "", "set_feature", "get_feature", FEATURE_NORMAL_MAPPING },
		{ Variant::REAL, "normal_scale", range, "-16,16,0.01", "set_normal_scale", "get_normal_scale", -1 },
		{ Variant::OBJECT, "normal_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_NORMAL },
		group_start,
		{ Variant::BOOL, "rim_enabled", none, "", "set_feature", "get_feature", FEATURE_RIM },
		{ Variant::REAL, "rim", range, "0,1,0.01", "set_rim", "get_rim", -1 },
		{ Variant::REAL, "rim_tint", range, "0,1,0.01", "set_rim_tint", "get_rim_tint", -1 },
		{ Variant::OBJECT, "rim_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_RIM },
		group_start,
		{ Variant::BOOL, "clearcoat_enabled", none, "", "set_feature", "get_feature", FEATURE_CLEARCOAT },
		{ Variant::REAL, "clearcoat", range, "0,1,0.01", "set_clearcoat", "get_clearcoat", -1 },
		{ Variant::REAL, "clearcoat_gloss", range, "0,1,0.01", "set_clearcoat_gloss", "get_clearcoat_gloss", -1 },
		{ Variant::OBJECT, "clearcoat_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_CLEARCOAT },
		group_start,
		{ Variant::BOOL, "anisotropy_enabled", none, "", "set_feature", "get_feature", FEATURE_ANISOTROPY },
		{ Variant::REAL, "anisotropy", range, "-1,1,0.01", "set_anisotropy", "get_anisotropy", -1 },
		{ Variant::OBJECT, "anisotropy_flowmap", texture, "Texture", "set_texture", "get_texture", TEXTURE_FLOWMAP },
		group_start,
		{ Variant::BOOL, "ao_enabled", none, "", "set_feature", "get_feature", FEATURE_AMBIENT_OCCLUSION },
		{ Variant::REAL, "ao_light_affect", range, "0,1,0.01", "set_ao_light_affect", "get_ao_light_affect", -1 },
		{ Variant::OBJECT, "ao_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_AMBIENT_OCCLUSION },
		{ Variant::BOOL, "ao_on_uv2", none, "", "set_flag", "get_flag", FLAG_AO_ON_UV2 },
		{ Variant::INT, "ao_texture_channel", enumeration, channels, "set_ao_texture_channel", "get_ao_texture_channel", -1 },
		group_start,
		{ Variant::BOOL, "depth_enabled", none, "", "set_feature", "get_feature", FEATURE_DEPTH_MAPPING },
		{ Variant::REAL, "depth_scale", range, "-16,16,0.001", "set_depth_scale", "get_depth_scale", -1 },
		{ Variant::BOOL, "depth_deep_parallax", none, "", "set_depth_deep_parallax", "is_depth_deep_parallax_enabled", -1 },
		{ Variant::INT, "depth_min_layers", range, "1,64,1", "set_depth_deep_parallax_min_layers", "get_depth_deep_parallax_min_layers", -1 },
		{ Variant::INT, "depth_max_layers", range, "1,64,1", "set_depth_deep_parallax_max_layers", "get_depth_deep_parallax_max_layers", -1 },
		{ Variant::BOOL, "depth_flip_tangent", none, "", "set_depth_deep_parallax_flip_tangent", "get_depth_deep_parallax_flip_tangent", -1 },
		{ Variant::BOOL, "depth_flip_binormal", none, "", "set_depth_deep_parallax_flip_binormal", "get_depth_deep_parallax_flip_binormal", -1 },
		{ Variant::OBJECT, "depth_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_DEPTH },
		group_start,
		{ Variant::BOOL, "subsurf_scatter_enabled", none, "", "set_feature", "get_feature", FEATURE_SUBSURACE_SCATTERING },
		{ Variant::REAL, "subsurf_scatter_strength", range, "0,1,0.01", "set_subsurface_scattering_strength", "get_subsurface_scattering_strength", -1 },
		{ Variant::OBJECT, "subsurf_scatter_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_SUBSURFACE_SCATTERING },
		group_start,
		{ Variant::BOOL, "transmission_enabled", none, "", "set_feature", "get_feature", FEATURE_TRANSMISSION },
		{ Variant::COLOR, "transmission", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_transmission", "get_transmission", -1 },
		{ Variant::OBJECT, "transmission_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_TRANSMISSION },
		group_start,
		{ Variant::BOOL, "refraction_enabled", none, "", "set_feature", "get_feature", FEATURE_REFRACTION },
		{ Variant::REAL, "refraction_scale", range, "-1,1,0.01", "set_refraction", "get_refraction", -1 },
		{ Variant::OBJECT, "refraction_texture", texture, "Texture", "set_texture", "get_texture", TEXTURE_REFRACTION },
		{ Variant::INT, "refraction_texture_channel", enumeration, channels, "set_refraction_texture_channel", "get_refraction_texture_channel", -1 },
		group_start,
		{ Variant::BOOL, "detail_enabled", none, "", "set_feature", "get_feature", FEATURE_DETAIL },
		{ Variant::OBJECT, "detail_mask", texture, "Texture", "set_texture", "get_texture", TEXTURE_DETAIL_MASK },
		{ Variant::INT, "detail_blend_mode", enumeration, "Mix,Add,Sub,Mul", "set_detail_blend_mode", "get_detail_blend_mode", -1 },
		{ Variant::INT, "detail_uv_layer", enumeration, "UV1,UV2", "set_detail_uv", "get_detail_uv", -1 },
		{ Variant::OBJECT, "detail_albedo", texture, "Texture", "set_texture", "get_texture", TEXTURE_DETAIL_ALBEDO },
		{ Variant::OBJECT, "detail_normal", texture, "Texture", "set_texture", "get_texture", TEXTURE_DETAIL_NORMAL },
		group_start,
		{ Variant::VECTOR3, "uv1_scale", none, "", "set_uv1_scale", "get_uv1_scale", -1 },
		{ Variant::VECTOR3, "uv1_offset", none, "", "set_uv1_offset", "get_uv1_offset", -1 },
		{ Variant::BOOL, "uv1_triplanar", none, "", "set_flag", "get_flag", FLAG_UV1_USE_TRIPLANAR },
		{ Variant::REAL, "uv1_triplanar_sharpness", PROPERTY_HINT_EXP_EASING, "", "set_uv1_triplanar_blend_sharpness", "get_uv1_triplanar_blend_sharpness", -1 },
		group_start,
		{ Variant::VECTOR3, "uv2_scale", none, "", "set_uv2_scale", "get_uv2_scale", -1 },
		{ Variant::VECTOR3, "uv2_offset", none, "", "set_uv2_offset", "get_uv2_offset", -1 },
		{ Variant::BOOL, "uv2_triplanar", none, "", "set_flag", "get_flag", FLAG_UV2_USE_TRIPLANAR },
		{ Variant::REAL, "uv2_triplanar_sharpness", PROPERTY_HINT_EXP_EASING, "", "set_uv2_triplanar_blend_sharpness", "get_uv2_triplanar_blend_sharpness", -1 },
		group_start,
		{ Variant::BOOL, "proximity_fade_enable", none, "", "set_proximity_fade", "is_proximity_fade_enabled", -1 },
		{ Variant::REAL, "proximity_fade_distance", range, "0,4096,0.01", "set_proximity_fade_distance", "get_proximity_fade_distance", -1 },
		group_start,
		{ Variant::INT, "distance_fade_mode", enumeration, "Disabled,PixelAlpha,PixelDither,ObjectDither", "set_distance_fade", "get_distance_fade", -1 },
		{ Variant::REAL, "distance_fade_min_distance", range, "0,4096,0.01", "set_distance_fade_min_distance", "get_distance_fade_min_distance", -1 },
		{ Variant::REAL, "distance_fade_max_distance", range, "0,4096,0.01", "set_distance_fade_max_distance", "get_distance_fade_max_distance", -1 },
	};
	int group = 0;
	// The first row is a marker and registers "Flags"; the rows after it belong to that group
	// until the next marker takes "Vertex Color".
	for (const Property &p : properties) {
		if (!p.name) {
			ClassDB::add_property_group(cls, groups[group].name, groups[group].prefix);
			group++;
			continue;
		}
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter, p.index);
	}

	// The constants visible to scripts. The name is written out beside the value, so a new
	// enumerator does not appear there until a row is added.
	static const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "TEXTURE_ALBEDO", TEXTURE_ALBEDO },
		{ "TEXTURE_METALLIC", TEXTURE_METALLIC },
		{ "TEXTURE_ROUGHNESS", TEXTURE_ROUGHNESS },
		{ "TEXTURE_EMISSION", TEXTURE_EMISSION },
		{ "TEXTURE_NORMAL", TEXTURE_NORMAL },
		{ "TEXTURE_RIM", TEXTURE_RIM },
		{ "TEXTURE_CLEARCOAT", TEXTURE_CLEARCOAT },
		{ "TEXTURE_FLOWMAP", TEXTURE_FLOWMAP },
		{ "TEXTURE_AMBIENT_OCCLUSION", TEXTURE_AMBIENT_OCCLUSION },
		{ "TEXTURE_DEPTH", TEXTURE_DEPTH },
		{ "TEXTURE_SUBSURFACE_SCATTERING", TEXTURE_SUBSURFACE_SCATTERING },
		{ "TEXTURE_TRANSMISSION", TEXTURE_TRANSMISSION },
		{ "TEXTURE_REFRACTION", TEXTURE_REFRACTION },
		{ "TEXTURE_DETAIL_MASK", TEXTURE_DETAIL_MASK },
		{ "TEXTURE_DETAIL_ALBEDO", TEXTURE_DETAIL_ALBEDO },
		{ "TEXTURE_DETAIL_NORMAL", TEXTURE_DETAIL_NORMAL },
		{ "TEXTURE_MAX", TEXTURE_MAX },
		{ "DETAIL_UV_1", DETAIL_UV_1 },
		{ "DETAIL_UV_2", DETAIL_UV_2 },
		{ "FEATURE_TRANSPARENT", FEATURE_TRANSPARENT },
		{ "FEATURE_EMISSION", FEATURE_EMISSION },
		{ "FEATURE_NORMAL_MAPPING", FEATURE_NORMAL_MAPPING },
		{ "FEATURE_RIM", FEATURE_RIM },
		{ "FEATURE_CLEARCOAT", FEATURE_CLEARCOAT },
		{ "FEATURE_ANISOTROPY", FEATURE_ANISOTROPY },
		{ "FEATURE_AMBIENT_OCCLUSION", FEATURE_AMBIENT_OCCLUSION },
		{ "FEATURE_DEPTH_MAPPING", FEATURE_DEPTH_MAPPING },
		{ "FEATURE_SUBSURACE_SCATTERING", FEATURE_SUBSURACE_SCATTERING },
		{ "FEATURE_TRANSMISSION", FEATURE_TRANSMISSION },
		{ "FEATURE_REFRACTION", FEATURE_REFRACTION },
		{ "FEATURE_DETAIL", FEATURE_DETAIL },
		{ "FEATURE_MAX", FEATURE_MAX },
		{ "BLEND_MODE_MIX", BLEND_MODE_MIX },
		{ "BLEND_MODE_ADD", BLEND_MODE_ADD },
		{ "BLEND_MODE_SUB", BLEND_MODE_SUB },
		{ "BLEND_MODE_MUL", BLEND_MODE_MUL },
		{ "DEPTH_DRAW_OPAQUE_ONLY", DEPTH_DRAW_OPAQUE_ONLY },
		{ "DEPTH_DRAW_ALWAYS", DEPTH_DRAW_ALWAYS },
		{ "DEPTH_DRAW_DISABLED", DEPTH_DRAW_DISABLED },
		{ "DEPTH_DRAW_ALPHA_OPAQUE_PREPASS", DEPTH_DRAW_ALPHA_OPAQUE_PREPASS },
		{ "CULL_BACK", CULL_BACK },
		{ "CULL_FRONT", CULL_FRONT },
		{ "CULL_DISABLED", CULL_DISABLED },
		{ "FLAG_UNSHADED", FLAG_UNSHADED },
		{ "FLAG_USE_VERTEX_LIGHTING", FLAG_USE_VERTEX_LIGHTING },
		{ "FLAG_DISABLE_DEPTH_TEST", FLAG_DISABLE_DEPTH_TEST },
		{ "FLAG_ALBEDO_FROM_VERTEX_COLOR", FLAG_ALBEDO_FROM_VERTEX_COLOR },
		{ "FLAG_SRGB_VERTEX_COLOR", FLAG_SRGB_VERTEX_COLOR },
		{ "FLAG_USE_POINT_SIZE", FLAG_USE_POINT_SIZE },
		{ "FLAG_FIXED_SIZE", FLAG_FIXED_SIZE },
		{ "FLAG_BILLBOARD_KEEP_SCALE", FLAG_BILLBOARD_KEEP_SCALE },
		{ "FLAG_UV1_USE_TRIPLANAR", FLAG_UV1_USE_TRIPLANAR },
		{ "FLAG_UV2_USE_TRIPLANAR", FLAG_UV2_USE_TRIPLANAR },
		{ "FLAG_AO_ON_UV2", FLAG_AO_ON_UV2 },
		{ "FLAG_EMISSION_ON_UV2", FLAG_EMISSION_ON_UV2 },
		{ "FLAG_USE_ALPHA_SCISSOR", FLAG_USE_ALPHA_SCISSOR },
		{ "FLAG_TRIPLANAR_USE_WORLD", FLAG_TRIPLANAR_USE_WORLD },
		{ "FLAG_ALBEDO_TEXTURE_FORCE_SRGB", FLAG_ALBEDO_TEXTURE_FORCE_SRGB },
		{ "FLAG_DONT_RECEIVE_SHADOWS", FLAG_DONT_RECEIVE_SHADOWS },
		{ "FLAG_DISABLE_AMBIENT_LIGHT", FLAG_DISABLE_AMBIENT_LIGHT },
		{ "FLAG_ENSURE_CORRECT_NORMALS", FLAG_ENSURE_CORRECT_NORMALS },
		{ "FLAG_USE_SHADOW_TO_OPACITY", FLAG_USE_SHADOW_TO_OPACITY },
		{ "FLAG_MAX", FLAG_MAX },
		{ "DIFFUSE_BURLEY", DIFFUSE_BURLEY },
		{ "DIFFUSE_LAMBERT", DIFFUSE_LAMBERT },
		{ "DIFFUSE_LAMBERT_WRAP", DIFFUSE_LAMBERT_WRAP },
		{ "DIFFUSE_OREN_NAYAR", DIFFUSE_OREN_NAYAR },
		{ "DIFFUSE_TOON", DIFFUSE_TOON },
		{ "SPECULAR_SCHLICK_GGX", SPECULAR_SCHLICK_GGX },
		{ "SPECULAR_BLINN", SPECULAR_BLINN },
		{ "SPECULAR_PHONG", SPECULAR_PHONG },
		{ "SPECULAR_TOON", SPECULAR_TOON },
		{ "SPECULAR_DISABLED", SPECULAR_DISABLED },
		{ "BILLBOARD_DISABLED", BILLBOARD_DISABLED },
		{ "BILLBOARD_ENABLED", BILLBOARD_ENABLED },
		{ "BILLBOARD_FIXED_Y", BILLBOARD_FIXED_Y },
		{ "BILLBOARD_PARTICLES", BILLBOARD_PARTICLES },
		{ "TEXTURE_CHANNEL_RED", TEXTURE_CHANNEL_RED },
		{ "TEXTURE_CHANNEL_GREEN", TEXTURE_CHANNEL_GREEN },
		{ "TEXTURE_CHANNEL_BLUE", TEXTURE_CHANNEL_BLUE },
		{ "TEXTURE_CHANNEL_ALPHA", TEXTURE_CHANNEL_ALPHA },
		{ "TEXTURE_CHANNEL_GRAYSCALE", TEXTURE_CHANNEL_GRAYSCALE },
		{ "EMISSION_OP_ADD", EMISSION_OP_ADD },
		{ "EMISSION_OP_MULTIPLY", EMISSION_OP_MULTIPLY },
		{ "DISTANCE_FADE_DISABLED", DISTANCE_FADE_DISABLED },
		{ "DISTANCE_FADE_PIXEL_ALPHA", DISTANCE_FADE_PIXEL_ALPHA },
		{ "DISTANCE_FADE_PIXEL_DITHER", DISTANCE_FADE_PIXEL_DITHER },
		{ "DISTANCE_FADE_OBJECT_DITHER", DISTANCE_FADE_OBJECT_DITHER },
	};
	for (const auto &constant : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), constant.name, constant.value);
	}
}

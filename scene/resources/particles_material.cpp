/*
 * Turns the settings of a particle material into a particle shader and its parameters, with one
 * server shader shared between materials whose settings call for the same text. A setter stores
 * its value and sends it as a shader parameter; when the value changes the text itself, the setter
 * also writes bits of a settings key and queues the material. flush_dirty_materials later walks
 * the queue, compares keys, and binds materials whose key has changed through a shared cache that
 * calls generate_shader_code. One mutex guards the queue, the cache, the flush records and the
 * fields the text is generated from. init_shader_names has to run before values can be sent or
 * materials queued, and finish_shader_names ends that period.
 */
#include "scene/resources/particles_material.h"

#include <cstddef>
#include <string>
#include <type_traits>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/material_shader_cache.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

#define PARTICLES_FILE ParticlesMaterial::ERROR_SOURCE

// Null before init_shader_names and after finish_shader_names. Setters test it before sending, so
// a material changed outside that period stores its value without passing it to the server.
ParticlesMaterial::ShaderParamNames *ParticlesMaterial::shader_names = nullptr;
IntrusiveList<ParticlesMaterial>::List *ParticlesMaterial::dirty_materials = nullptr;
// A hint that can be read without the lock, so a flush with nothing to do costs one atomic load.
// It is written with the material mutex held, and the list itself remains the truth.
std::atomic<bool> ParticlesMaterial::materials_dirty{ false };

namespace {

// Fetched anew on each use and tested for null by the setters, so a material can be made and
// changed while there is no server.
VisualServer *server() {
	return VisualServer::get_singleton();
}

// Guards the dirty list, the shader cache and every material's applied key. A
// function-local static, so it exists before the first material however early.
MaterialShaderCache<ParticlesMaterial::ShaderKey> &particles_shaders() {
	static MaterialShaderCache<ParticlesMaterial::ShaderKey> cache;
	return cache;
}

// The mutex lives inside the cache object, so one lock covers the cache and the state kept beside
// it. Code here closes its lock scope before calling queue_shader_update, which takes the same
// mutex itself.
Mutex &material_mutex() {
	return particles_shaders().mutex;
}

// One row per Parameter, indexed by the enum value, so the rows must stay in enum order. The
// texture name serves twice: init_shader_names makes the sent parameter name from it and
// generate_shader_code declares the uniform with it, which keeps the two in step.
struct ParamNames {
	const char *value;
	const char *randomness;
	const char *texture;
	// The value range of the curve a bare CurveTexture gets; none when min > max.
	float curve_min;
	float curve_max;
};

// The initial velocity's curve is sent as the shader declares it, so the texture the
// shader samples is the one the material holds.
const ParamNames param_names[ParticlesMaterial::PARAM_MAX] = {
	{ "initial_linear_velocity", "initial_linear_velocity_random", "linear_velocity_texture", 1, 0 },
	{ "angular_velocity", "angular_velocity_random", "angular_velocity_texture", -360, 360 },
	{ "orbit_velocity", "orbit_velocity_random", "orbit_velocity_texture", -500, 500 },
	{ "linear_accel", "linear_accel_random", "linear_accel_texture", -200, 200 },
	{ "radial_accel", "radial_accel_random", "radial_accel_texture", -200, 200 },
	{ "tangent_accel", "tangent_accel_random", "tangent_accel_texture", -200, 200 },
	{ "damping", "damping_random", "damping_texture", 0, 100 },
	{ "initial_angle", "initial_angle_random", "angle_texture", -360, 360 },
	{ "scale", "scale_random", "scale_texture", 0, 1 },
	{ "hue_variation", "hue_variation_random", "hue_variation_texture", -1, 1 },
	{ "anim_speed", "anim_speed_random", "anim_speed_texture", 0, 200 },
	{ "anim_offset", "anim_offset_random", "anim_offset_texture", 1, 0 },
};

// Returns a reference to a lasting object, so that PARTICLES_NAME can yield a reference in both of
// its cases and _set_texture can take the name without a copy.
const StringName &empty_name() {
	static const StringName name;
	return name;
}

} // namespace

// The flush records of every material, in chunks handed out in order and reused last
// freed first, so the records of materials made together lie together. Guarded by the
// material mutex. The chunks go when the last record does, so nothing stays behind
// once every material is gone, whenever that is.
class ParticlesMaterial::FlushRecords {
	// The first 1024 records share one chunk; the 1025th, if no slot has been given back by then,
	// opens a second one.
	static constexpr int CHUNK_RECORDS = 1024;
	struct Chunk {
		Chunk *next = nullptr;
		alignas(FlushRecord) unsigned char slots[CHUNK_RECORDS * sizeof(FlushRecord)];
		// Provided, so a new chunk's slots are not cleared.
		Chunk() {}
	};
	// What a free slot holds instead of a record.
	struct FreeSlot {
		// The list of free slots is threaded through the slots themselves, so it needs no memory
		// of its own.
		FreeSlot *next;
	};
	// give_back builds a FreeSlot over the bytes of a destroyed record, so the slot must be large
	// enough and aligned for both types.
	static_assert(sizeof(FlushRecord) >= sizeof(FreeSlot) && alignof(FlushRecord) >= alignof(FreeSlot),
			"a free slot holds the next free slot");
	// The flush reaches a record from its link.
	static_assert(std::is_standard_layout<FlushRecord>::value && offsetof(FlushRecord, dirty_link) == 0,
			"dirty_link opens its record");

	Chunk *chunks = nullptr; // the newest first
	// Starts as if a newest chunk were full, so the first take() allocates one without a separate
	// test for an empty pool.
	int used_in_newest = CHUNK_RECORDS;
	FreeSlot *free_slots = nullptr;
	// Records handed out and not yet given back. Reaching zero is what lets give_back free the
	// chunks, so each take() must be matched by exactly one give_back().
	size_t live = 0;

public:
	// The pool holds plain pointers and counts, so it has no destructor that could run at exit
	// ahead of a material that still has to give its record back.
	static FlushRecords &get() {
		static FlushRecords records;
		return records;
	}

	// Takes the slot freed last, or else the next unused slot of the newest chunk, and builds the
	// record in it. The caller holds the material mutex, since nothing here locks.
	FlushRecord *take(ParticlesMaterial *p_owner, RID p_rid) {
		void *slot;
		if (free_slots) {
			slot = free_slots;
			// The next pointer is read before the new record is built, because the record
			// overwrites the bytes that hold it.
			free_slots = free_slots->next;
		} else {
			// Only the newest chunk can have slots that were never used; older chunks were filled
			// before a newer one was added, so their free slots are reachable through free_slots
			// alone.
			if (used_in_newest == CHUNK_RECORDS) {
				Chunk *chunk = new_object<Chunk>();
				chunk->next = chunks;
				chunks = chunk;
				used_in_newest = 0;
			}
			slot = chunks->slots + size_t(used_in_newest++) * sizeof(FlushRecord);
		}
		live++;
		return new (slot) FlushRecord(p_owner, p_rid);
	}

	// The record must already be out of the dirty list: its bytes, the link among them, are
	// overwritten here or freed with their chunk.
	void give_back(FlushRecord *p_record) {
		p_record->~FlushRecord();
		// The initializer reads the old head before the assignment replaces it, so the freed slot
		// becomes the new head and points to the former one.
		free_slots = new (static_cast<void *>(p_record)) FreeSlot{ free_slots };
		if (--live > 0) {
			return;
		}
		// No record is left in use, so each chunk can go. The next pointer is saved first because
		// it lies in the chunk being freed.
		while (chunks) {
			Chunk *next = chunks->next;
			free_object(chunks);
			chunks = next;
		}
		// Both values go back to their starting state. The free slots lay inside the freed chunks,
		// so keeping the list would hand out dead memory, and the full count makes the next take()
		// allocate a chunk.
		used_in_newest = CHUNK_RECORDS;
		free_slots = nullptr;
	}
};

// ---- class-wide state ----

void ParticlesMaterial::init_shader_names() {
	MutexLock lock(material_mutex());
	// Runs before the early return, so a repeated call still passes through here and then leaves
	// the existing name table as it is.
	make_dirty_list<ParticlesMaterial>(dirty_materials);
	if (shader_names) {
		return;
	}
	shader_names = new_object<ShaderParamNames>();
	ShaderParamNames &n = *shader_names;
	n.direction = "direction";
	n.spread = "spread";
	n.flatness = "flatness";
	// Turns the rows of param_names into StringNames once, so that a setter can send by reference.
	// Row i must describe Parameter i, or values would go to the wrong uniform.
	for (int i = 0; i < PARAM_MAX; i++) {
		n.param_names[i] = param_names[i].value;
		n.param_randomness_names[i] = param_names[i].randomness;
		n.param_texture_names[i] = param_names[i].texture;
	}
	// The uniform is called color_value while the property is called color: the names in this
	// table must match the uniforms that generate_shader_code declares, not the property names.
	n.color = "color_value";
	n.color_ramp = "color_ramp";
	n.emission_sphere_radius = "emission_sphere_radius";
	n.emission_box_extents = "emission_box_extents";
	n.emission_texture_points = "emission_texture_points";
	n.emission_texture_normal = "emission_texture_normal";
	n.emission_texture_color = "emission_texture_color";
	n.emission_texture_point_count = "emission_texture_point_count";
	n.ring_radius = "ring_radius";
	n.ring_inner_radius = "ring_inner_radius";
	n.ring_height = "ring_height";
	n.ring_axis = "ring_axis";
	n.trail_divisor = "trail_divisor";
	n.trail_size_modifier = "trail_size_modifier";
	n.trail_color_modifier = "trail_color_modifier";
	n.gravity = "gravity";
	n.lifetime_randomness = "lifetime_randomness";
}

// Takes down the dirty list, the names and the cached shaders under one lock, so a flush on
// another thread sees either the whole state or none of it. Setters that run afterwards still
// store their values.
void ParticlesMaterial::finish_shader_names() {
	MutexLock lock(material_mutex());
	free_dirty_list<ParticlesMaterial>(dirty_materials);
	if (shader_names) {
		free_object(shader_names);
		shader_names = nullptr;
	}
	// Nothing of the cache outlives the scene classes: the server shaders go now, and a
	// material that still holds a key finds no entry to release.
	particles_shaders().clear();
}

void ParticlesMaterial::flush_dirty_materials() {
	// The read is relaxed and outside the lock, so a change queued at this very moment on another
	// thread may be missed here. It stays on the list with the flag set, and a later flush takes
	// it.
	if (!materials_dirty.load(std::memory_order_relaxed)) {
		return;
	}
	MutexLock lock(material_mutex());
	// Cleared under the lock and before the list is drained. queue_shader_update sets it under the
	// same lock, so a material queued after this flush raises it again and is not lost.
	materials_dirty.store(false, std::memory_order_relaxed);
	if (!dirty_materials) {
		return;
	}
	MaterialShaderCache<ShaderKey> &cache = particles_shaders();
	// The loop has no step of its own: it ends because refresh_shader unlinks the record before
	// doing anything else, even when the shader turns out to need no change.
	while (!dirty_materials->empty()) {
		// The first member of its record: the material itself is not read.
		IntrusiveList<ParticlesMaterial> *link = dirty_materials->first();
		link->self()->refresh_shader(*reinterpret_cast<FlushRecord *>(link), cache);
	}
}

// Called after a setting that takes part in the key has changed. It does nothing while there is no
// dirty list, and a material already linked is not linked twice, so ten setter calls between two
// flushes lead to one refresh.
void ParticlesMaterial::queue_shader_update() {
	MutexLock lock(material_mutex());
	if (dirty_materials && !flush_record->dirty_link.in_list()) {
		dirty_materials->add(&flush_record->dirty_link);
		materials_dirty.store(true, std::memory_order_relaxed);
	}
}

// The key of the shader now bound, or the invalid mark before the first flush has reached this
// material. It is read under the lock because a flush on another thread may be replacing it.
ParticlesMaterial::ShaderKey ParticlesMaterial::get_applied_key() const {
	MutexLock lock(material_mutex());
	return flush_record->applied_key;
}

bool ParticlesMaterial::is_queued() const {
	MutexLock lock(material_mutex());
	return flush_record->dirty_link.in_list();
}

int ParticlesMaterial::get_cached_users(ShaderKey p_key) {
	MutexLock lock(material_mutex());
	return particles_shaders().users(p_key);
}

int ParticlesMaterial::get_cache_size() {
	MutexLock lock(material_mutex());
	return particles_shaders().size();
}

namespace {

// This bit exists in the settings key alone. It remembers that a colour texture is set whatever
// the emission shape is, and _key_of_settings turns it into bit 27 of the shader key.
const int EMISSION_COLOR_TEXTURE_BIT = 31;

} // namespace

// Makes the shader key from the stored settings. Bits 0 to 11 say which parameters have a curve
// texture, 16 a color ramp, 17 to 19 are the flags, 21 to 23 the emission shape, 24 and 25 the
// trail modifiers. Those pass through unchanged; only the colour texture bit depends on another
// setting.
ParticlesMaterial::ShaderKey ParticlesMaterial::_key_of_settings(ShaderKey p_settings) {
	const ShaderKey color_texture = ShaderKey(1) << EMISSION_COLOR_TEXTURE_BIT;
	ShaderKey key = p_settings & ~color_texture;
	const ShaderKey shape = (p_settings >> 21) & 7;
	// The colour texture counts from shape 3 upwards. With the points shape, 3, settings
	// 0x80600000 give key 0x08600000; with the box shape, 2, settings 0x80400000 give 0x00400000,
	// the same key as a box without the texture, so setting one there leads to no new shader.
	if ((p_settings & color_texture) && shape >= ShaderKey(EMISSION_SHAPE_POINTS)) {
		key |= ShaderKey(1) << 27;
	}
	return key;
}

// The key the present settings call for. It can differ from get_applied_key until the next flush
// has handled this material.
ParticlesMaterial::ShaderKey ParticlesMaterial::compute_shader_key() const {
	return _key_of_settings(flush_record->settings_key);
}

// With the material mutex held: a flush on another thread reads the key of every dirty
// material, and the fields its shader text is generated from.
void ParticlesMaterial::_set_key_bits(int p_shift, int p_width, uint32_t p_value) {
	// Replaces one field and leaves the other bits alone. For the emission shape, shift 21 and
	// width 3 give mask 0xE00000, and directed points, 4, are stored as 0x800000. The final mask
	// keeps a value too wide for its field from spilling into its neighbours.
	const ShaderKey mask = ((ShaderKey(1) << p_width) - 1) << p_shift;
	ShaderKey &settings = flush_record->settings_key;
	settings = (settings & ~mask) | ((ShaderKey(p_value) << p_shift) & mask);
}

// Runs with the material mutex held by flush_dirty_materials and does not lock by itself. Both
// keys are read from the record, so a material whose key has not changed is finished without its
// own fields being read.
void ParticlesMaterial::refresh_shader(FlushRecord &p_record, MaterialShaderCache<ShaderKey> &r_cache) {
	dirty_materials->remove(&p_record.dirty_link);

	const ShaderKey key = _key_of_settings(p_record.settings_key);
	// Settings changed and changed back between two flushes end here, as does one texture replaced
	// by another, since the key records that a texture is present and not which one.
	if (key == p_record.applied_key) {
		return;
	}
	// The old entry goes first: when this was its last user, the server shader is freed
	// before a new one may be made. A computed key never has the invalid mark, so the
	// cache holds no entry for a material that never had a shader.
	if (!(p_record.applied_key & INVALID_KEY)) {
		r_cache.release(p_record.applied_key);
	}
	// The callback reads the material's fields while the flush still holds the mutex. The setters
	// change those fields and their key bits under the same mutex, so the text agrees with the key
	// it is stored under.
	p_record.applied_key = key;
	r_cache.bind(key, p_record.rid, [this]() { return generate_shader_code(); });
}

// ---- shader text ----

namespace {

// The text being generated. Its fixed pieces go in with their length known when
// compiling, so none is measured again on every generation; other texts go through add().
struct ShaderText {
	std::string text;

	// N counts the terminating zero of a literal, so N - 1 characters are appended: the piece
	// "}\n" has N = 3 and adds two. Text known only through a pointer has no such length and goes
	// through add().
	template <size_t N>
	void operator+=(const char (&p_piece)[N]) { text.append(p_piece, N - 1); }
	void add(const char *p_piece) { text += p_piece; }
};

} // namespace

// Builds the shader text from the settings held in the key. Materials with equal keys share one
// shader, so whatever this function branches on must have its bits in the key; a new branch
// without one would give some materials a shader made for other settings. Plain numbers such as
// spread or damping are uniforms instead and can change without new text.
String ParticlesMaterial::generate_shader_code() const {
	const bool is_2d = flag_states[FLAG_DISABLE_Z];
	const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
	auto has = [this](Parameter p_param) { return param_textures[p_param].is_valid(); };
	ShaderText code;
	// Room for the longest text there is (every texture, ring and trails: about 10 KB).
	code.text.reserve(12288);
	// A curve sample at p_at when the parameter has a curve, else the line that stands for it.
	auto sample = [&](Parameter p_param, const char *p_var, const char *p_texture, const char *p_at, const char *p_none) {
		code += "\t\tfloat ";
		code.add(p_var);
		// Both branches declare the variable, so later formulas can use it without asking whether
		// a curve exists. For the angle without a curve the result is "float tex_angle = 0.0;",
		// which adds nothing to the value it is summed with.
		if (has(p_param)) {
			code += " = textureLod(";
			code.add(p_texture);
			code += ", vec2(";
			code.add(p_at);
			code += ", 0.0), 0.0).r;\n";
		} else {
			code += " = ";
			code.add(p_none);
			code += ";\n";
		}
	};

	code += "shader_type particles;\n";
	// These uniforms are declared for every material, even where the chosen settings leave one
	// unread, so they need no bits in the key.
	code += "uniform vec3 direction;\n";
	code += "uniform float spread;\n";
	code += "uniform float flatness;\n";
	code += "uniform float initial_linear_velocity;\n";
	code += "uniform float initial_angle;\n";
	code += "uniform float angular_velocity;\n";
	code += "uniform float orbit_velocity;\n";
	code += "uniform float linear_accel;\n";
	code += "uniform float radial_accel;\n";
	code += "uniform float tangent_accel;\n";
	code += "uniform float damping;\n";
	code += "uniform float scale;\n";
	code += "uniform float hue_variation;\n";
	code += "uniform float anim_speed;\n";
	code += "uniform float anim_offset;\n";
	code += "uniform float initial_linear_velocity_random;\n";
	code += "uniform float initial_angle_random;\n";
	code += "uniform float angular_velocity_random;\n";
	code += "uniform float orbit_velocity_random;\n";
	code += "uniform float linear_accel_random;\n";
	code += "uniform float radial_accel_random;\n";
	code += "uniform float tangent_accel_random;\n";
	code += "uniform float damping_random;\n";
	code += "uniform float scale_random;\n";
	code += "uniform float hue_variation_random;\n";
	code += "uniform float anim_speed_random;\n";
	code += "uniform float anim_offset_random;\n";
	code += "uniform float lifetime_randomness;\n";

	// Uniforms for one shape are declared under that shape alone, and the spawn code further down
	// switches on the same value. A uniform added here must be matched by its use there and by a
	// name in init_shader_names.
	switch (emission_shape) {
		case EMISSION_SHAPE_SPHERE:
			code += "uniform float emission_sphere_radius;\n";
			break;
		case EMISSION_SHAPE_BOX:
			code += "uniform vec3 emission_box_extents;\n";
			break;
		// Directed points need the point texture and count as well as the normals, so this case
		// falls through into the one for points.
		case EMISSION_SHAPE_DIRECTED_POINTS:
			code += "uniform sampler2D emission_texture_normal : hint_black;\n";
			[[fallthrough]];
		case EMISSION_SHAPE_POINTS:
			code += "uniform sampler2D emission_texture_points : hint_black;\n";
			code += "uniform int emission_texture_point_count;\n";
			if (emission_color_texture.is_valid()) {
				code += "uniform sampler2D emission_texture_color : hint_white;\n";
			}
			break;
		case EMISSION_SHAPE_RING:
			code += "uniform float ring_radius = 2.0;\n";
			code += "uniform float ring_height = 1.0;\n";
			code += "uniform float ring_inner_radius = 0.0;\n";
			code += "uniform vec3 ring_axis = vec3(0.0, 0.0, 1.0);\n";
			break;
		default:
			break;
	}

	code += "uniform vec4 color_value : hint_color;\n";
	code += "uniform int trail_divisor;\n";
	code += "uniform vec3 gravity;\n";

	if (color_ramp.is_valid()) {
		code += "uniform sampler2D color_ramp;\n";
	}
	static const Parameter texture_order[] = { PARAM_INITIAL_LINEAR_VELOCITY, PARAM_ORBIT_VELOCITY,
		PARAM_ANGULAR_VELOCITY, PARAM_LINEAR_ACCEL, PARAM_RADIAL_ACCEL, PARAM_TANGENTIAL_ACCEL, PARAM_DAMPING,
		PARAM_ANGLE, PARAM_SCALE, PARAM_HUE_VARIATION, PARAM_ANIM_SPEED, PARAM_ANIM_OFFSET };
	for (Parameter p : texture_order) {
		if (has(p)) {
			code += "uniform sampler2D ";
			// Taken from the table that also supplies the sent parameter name. For the tangential
			// acceleration both are tangent_accel_texture, although the property is called
			// tangential_accel_curve.
			code.add(param_names[p].texture);
			code += ";\n";
		}
	}
	if (trail_size_modifier.is_valid()) {
		code += "uniform sampler2D trail_size_modifier;\n";
	}
	if (trail_color_modifier.is_valid()) {
		code += "uniform sampler2D trail_color_modifier;\n";
	}

	code += "\n\n";
	// Advances the seed in place and returns a value from 0 to 1, both ends included. For a
	// positive s the split through k yields 16807 * s modulo 2147483647 without leaving the range
	// of a 32-bit int; a seed of 1 becomes 16807.
	code += "float rand_from_seed(inout uint seed) {\n";
	code += "\tint k;\n";
	code += "\tint s = int(seed);\n";
	// Zero would map to zero for ever and make each draw the same, so it is replaced by another
	// starting value.
	code += "\tif (s == 0)\n";
	code += "\ts = 305420679;\n";
	code += "\tk = s / 127773;\n";
	code += "\ts = 16807 * (s - k * 127773) - 2836 * k;\n";
	code += "\tif (s < 0)\n";
	code += "\t\ts += 2147483647;\n";
	code += "\tseed = uint(s);\n";
	code += "\treturn float(seed % uint(65536)) / 65535.0;\n";
	code += "}\n";
	code += "\n";
	code += "float rand_from_seed_m1_p1(inout uint seed) {\n";
	code += "\treturn rand_from_seed(seed) * 2.0 - 1.0;\n";
	code += "}\n";
	code += "\n";
	code += "uint hash(uint x) {\n";
	code += "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n";
	code += "\tx = ((x >> uint(16)) ^ x) * uint(73244475);\n";
	code += "\tx = (x >> uint(16)) ^ x;\n";
	code += "\treturn x;\n";
	code += "}\n";
	code += "\n";

	code += "void vertex() {\n";
	// Particles of one trail share their random numbers: with trail_divisor 4, particles 0 to 3
	// all have base_number 0 and so the same seed. The divisor must not be zero.
	code += "\tuint base_number = NUMBER / uint(trail_divisor);\n";
	// The seed is derived afresh on each run of vertex(), not stored, so a particle gets the same
	// four draws below in each frame while RANDOM_SEED stays the same. Adding a draw before them
	// would shift their values and the ones that follow.
	code += "\tuint alt_seed = hash(base_number + uint(1) + RANDOM_SEED);\n";
	code += "\tfloat angle_rand = rand_from_seed(alt_seed);\n";
	code += "\tfloat scale_rand = rand_from_seed(alt_seed);\n";
	code += "\tfloat hue_rot_rand = rand_from_seed(alt_seed);\n";
	code += "\tfloat anim_offset_rand = rand_from_seed(alt_seed);\n";
	code += "\tfloat pi = 3.14159;\n";
	code += "\tfloat degree_to_rad = pi / 180.0;\n";
	code += "\n";

	if (points) {
		// A draw of exactly 1.0 would select one point too many: with 10 points it gives 10, and
		// min() brings it back to 9.
		code += "\tint point = min(emission_texture_point_count - 1, int(rand_from_seed(alt_seed) * float(emission_texture_point_count)));\n";
		code += "\tivec2 emission_tex_size = textureSize(emission_texture_points, 0);\n";
		// Points are laid out in the texture row by row. Point 9 in a texture 4 texels wide is
		// read from column 1, row 2.
		code += "\tivec2 emission_tex_ofs = ivec2(point % emission_tex_size.x, point / emission_tex_size.x);\n";
	}

	code += "\tbool restart = false;\n";
	code += "\tfloat tv = 0.0;\n";
	// CUSTOM carries the particle's state from frame to frame: x is the angle in radians, y the
	// part of LIFETIME used up, z the animation offset, and w the value of y at which this
	// particle's life ends.
	code += "\tif (CUSTOM.y > CUSTOM.w) {\n";
	code += "\t\trestart = true;\n";
	code += "\t\ttv = 1.0;\n";
	code += "\t}\n\n";
	code += "\tif (RESTART || restart) {\n";

	// At spawn the curves are read at their start, 0.0. The update block declares the same
	// variable names again at tv, which works because each block has its own scope.
	sample(PARAM_INITIAL_LINEAR_VELOCITY, "tex_linear_velocity", "linear_velocity_texture", "0.0", "0.0");
	sample(PARAM_ANGLE, "tex_angle", "angle_texture", "0.0", "0.0");
	sample(PARAM_ANIM_OFFSET, "tex_anim_offset", "anim_offset_texture", "0.0", "0.0");
	code += "\t\tfloat spread_rad = spread * degree_to_rad;\n";

	if (is_2d) {
		code += "\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad;\n";
		// The two-argument atan is avoided when x is zero. A direction of (0, -1, 0) takes the
		// other branch and gives -pi / 2, straight along negative Y.
		code += "\t\tangle1_rad += direction.x != 0.0 ? atan(direction.y, direction.x) : sign(direction.y) * (pi / 2.0);\n";
		code += "\t\tvec3 rot = vec3(cos(angle1_rad), sin(angle1_rad), 0.0);\n";
		// The mix() form used for randomness here recurs below: 0 keeps the full value and 1
		// multiplies it by the draw. A velocity of 10 with randomness 0.5 and a draw of 0.2 gives
		// 10 * 0.6 = 6.
		code += "\t\tVELOCITY = rot * initial_linear_velocity * mix(1.0, rand_from_seed(alt_seed), initial_linear_velocity_random);\n";
	} else {
		code += "\t\tfloat angle1_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad;\n";
		// Flatness narrows the second angle alone. At 1 that angle is zero, so the directions fan
		// out within one plane; at 0 both angles use the full spread.
		code += "\t\tfloat angle2_rad = rand_from_seed_m1_p1(alt_seed) * spread_rad * (1.0 - flatness);\n";
		code += "\t\tvec3 direction_xz = vec3(sin(angle1_rad), 0.0, cos(angle1_rad));\n";
		code += "\t\tvec3 direction_yz = vec3(0.0, sin(angle2_rad), cos(angle2_rad));\n";
		code += "\t\tdirection_yz.z = direction_yz.z / max(0.0001,sqrt(abs(direction_yz.z))); // better uniform distribution\n";
		code += "\t\tvec3 spread_direction = vec3(direction_xz.x * direction_yz.z, direction_yz.y, direction_xz.z * direction_yz.z);\n";
		code += "\t\tvec3 direction_nrm = normalize(direction);\n";
		code += "\t\t// rotate spread to direction\n";
		code += "\t\tvec3 binormal = cross(vec3(0.0, 1.0, 0.0), direction_nrm);\n";
		code += "\t\tif (length(binormal) < 0.0001) {\n";
		code += "\t\t\t// direction is parallel to Y. Choose Z as the binormal.\n";
		code += "\t\t\tbinormal = vec3(0.0, 0.0, 1.0);\n";
		code += "\t\t}\n";
		code += "\t\tbinormal = normalize(binormal);\n";
		code += "\t\tvec3 normal = cross(binormal, direction_nrm);\n";
		code += "\t\tspread_direction = binormal * spread_direction.x + normal * spread_direction.y + direction_nrm * spread_direction.z;\n";
		code += "\t\tVELOCITY = spread_direction * initial_linear_velocity * mix(1.0, rand_from_seed(alt_seed), initial_linear_velocity_random);\n";
	}

	code += "\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n";
	code += "\t\tCUSTOM.x = base_angle * degree_to_rad;\n";
	code += "\t\tCUSTOM.y = 0.0;\n";
	// With lifetime_randomness 0.5 and a draw of 0.4 the particle ends at 0.8 of LIFETIME. With
	// randomness 0 the limit is 1.0 for each particle.
	code += "\t\tCUSTOM.w = (1.0 - lifetime_randomness * rand_from_seed(alt_seed));\n";
	code += "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random);\n";

	switch (emission_shape) {
		case EMISSION_SHAPE_SPHERE:
			// Picks a height s between -1 and 1 and then a point on the circle at that height, so
			// particles start on the surface of the sphere, not inside it. For radius 1 and s =
			// 0.6 the circle has radius 0.8 and z is 0.6.
			code += "\t\tfloat s = rand_from_seed(alt_seed) * 2.0 - 1.0;\n";
			code += "\t\tfloat t = rand_from_seed(alt_seed) * 2.0 * pi;\n";
			code += "\t\tfloat radius = emission_sphere_radius * sqrt(1.0 - s * s);\n";
			code += "\t\tTRANSFORM[3].xyz = vec3(radius * cos(t), radius * sin(t), emission_sphere_radius * s);\n";
			break;
		case EMISSION_SHAPE_BOX:
			// Each draw is stretched to -1..1 before scaling, so the extents are half sizes:
			// extents of (1, 1, 1) span a box two units wide around the origin.
			code += "\t\tTRANSFORM[3].xyz = vec3(rand_from_seed(alt_seed) * 2.0 - 1.0, rand_from_seed(alt_seed) * 2.0 - 1.0, rand_from_seed(alt_seed) * 2.0 - 1.0) * emission_box_extents;\n";
			break;
		case EMISSION_SHAPE_POINTS:
		case EMISSION_SHAPE_DIRECTED_POINTS:
			code += "\t\tTRANSFORM[3].xyz = texelFetch(emission_texture_points, emission_tex_ofs, 0).xyz;\n";
			if (emission_shape == EMISSION_SHAPE_DIRECTED_POINTS) {
				// Turns the velocity already computed into the frame of the point's normal. In 2D
				// the velocity's X axis is laid along the normal, in 3D its Z axis, so the
				// material's direction is understood relative to each point.
				if (is_2d) {
					code += "\t\tmat2 rotm;";
					code += "\t\trotm[0] = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xy;\n";
					code += "\t\trotm[1] = rotm[0].yx * vec2(1.0, -1.0);\n";
					code += "\t\tVELOCITY.xy = rotm * VELOCITY.xy;\n";
				} else {
					code += "\t\tvec3 normal = texelFetch(emission_texture_normal, emission_tex_ofs, 0).xyz;\n";
					// The helper vector switches to Y when the normal lies almost along Z, because
					// the cross product of parallel vectors is zero and could not be normalized.
					code += "\t\tvec3 v0 = abs(normal.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);\n";
					code += "\t\tvec3 tangent = normalize(cross(v0, normal));\n";
					code += "\t\tvec3 bitangent = normalize(cross(tangent, normal));\n";
					code += "\t\tVELOCITY = mat3(tangent, bitangent, normal) * VELOCITY;\n";
				}
			}
			break;
		case EMISSION_SHAPE_RING:
			code += "\t\tfloat ring_spawn_angle = rand_from_seed(alt_seed) * 2.0 * pi;\n";
			// Interpolates between the inner and outer radius. With ring_radius 2, inner radius 0
			// and a draw of 0.25 the particle starts 0.5 from the axis.
			code += "\t\tfloat ring_random_radius = rand_from_seed(alt_seed) * (ring_radius - ring_inner_radius) + ring_inner_radius;\n";
			code += "\t\tvec3 axis = normalize(ring_axis);\n";
			code += "\t\tvec3 ortho_axis = vec3(0.0);\n";
			code += "\t\tif (axis == vec3(1.0, 0.0, 0.0)) {\n";
			code += "\t\t\tortho_axis = cross(axis, vec3(0.0, 1.0, 0.0));\n";
			code += "\t\t} else {\n";
			code += " \t\t\tortho_axis = cross(axis, vec3(1.0, 0.0, 0.0));\n";
			code += "\t\t}\n";
			code += "\t\tortho_axis = normalize(ortho_axis);\n";
			code += "\t\tfloat s = sin(ring_spawn_angle);\n";
			code += "\t\tfloat c = cos(ring_spawn_angle);\n";
			code += "\t\tfloat oc = 1.0 - c;\n";
			code += "\t\tortho_axis = mat3(\n";
			code += "\t\t\tvec3(c + axis.x * axis.x * oc, axis.x * axis.y * oc - axis.z * s, axis.x * axis.z *oc + axis.y * s),\n";
			code += "\t\t\tvec3(axis.x * axis.y * oc + s * axis.z, c + axis.y * axis.y * oc, axis.y * axis.z * oc - axis.x * s),\n";
			code += "\t\t\tvec3(axis.z * axis.x * oc - axis.y * s, axis.z * axis.y * oc + axis.x * s, c + axis.z * axis.z * oc)\n";
			code += "\t\t\t) * ortho_axis;\n";
			code += "\t\tortho_axis = normalize(ortho_axis);\n";
			// The height is centred on the origin: ring_height 1 spreads particles from -0.5 to
			// 0.5 along the axis.
			code += "\t\tTRANSFORM[3].xyz = ortho_axis * ring_random_radius + (rand_from_seed(alt_seed) * ring_height - ring_height / 2.0) * axis;\n";
			break;
		default:
			break;
	}

	// The w of 0 leaves the emitter's translation out of the velocity, while the position on the
	// next line receives the whole transform. Both steps must follow the shape code, which works
	// in the emitter's local space.
	code += "\t\tVELOCITY = (EMISSION_TRANSFORM * vec4(VELOCITY, 0.0)).xyz;\n";
	code += "\t\tTRANSFORM = EMISSION_TRANSFORM * TRANSFORM;\n";
	// Cleared after the emission transform, since that transform may itself bring in a z
	// component.
	if (is_2d) {
		code += "\t\tVELOCITY.z = 0.0;\n";
		code += "\t\tTRANSFORM[3].z = 0.0;\n";
	}
	code += "\t} else {\n";
	// The phase grows from 0 by the share of LIFETIME that has passed, and tv rescales it to this
	// particle's own life. With a limit of 0.8, a phase of 0.4 gives tv 0.5, so a shorter life
	// still runs through the whole curve.
	code += "\t\tCUSTOM.y += DELTA / LIFETIME;\n";
	code += "\t\ttv = CUSTOM.y / CUSTOM.w;\n";

	sample(PARAM_INITIAL_LINEAR_VELOCITY, "tex_linear_velocity", "linear_velocity_texture", "tv", "0.0");
	// Orbit velocity is read by 2D text alone, so its sample is left out otherwise. The curve
	// uniform may still be declared without being used.
	if (is_2d) {
		sample(PARAM_ORBIT_VELOCITY, "tex_orbit_velocity", "orbit_velocity_texture", "tv", "0.0");
	}
	sample(PARAM_ANGULAR_VELOCITY, "tex_angular_velocity", "angular_velocity_texture", "tv", "0.0");
	sample(PARAM_LINEAR_ACCEL, "tex_linear_accel", "linear_accel_texture", "tv", "0.0");
	sample(PARAM_RADIAL_ACCEL, "tex_radial_accel", "radial_accel_texture", "tv", "0.0");
	sample(PARAM_TANGENTIAL_ACCEL, "tex_tangent_accel", "tangent_accel_texture", "tv", "0.0");
	sample(PARAM_DAMPING, "tex_damping", "damping_texture", "tv", "0.0");
	sample(PARAM_ANGLE, "tex_angle", "angle_texture", "tv", "0.0");
	sample(PARAM_ANIM_SPEED, "tex_anim_speed", "anim_speed_texture", "tv", "0.0");
	sample(PARAM_ANIM_OFFSET, "tex_anim_offset", "anim_offset_texture", "tv", "0.0");

	code += "\t\tvec3 force = gravity;\n";
	code += "\t\tvec3 pos = TRANSFORM[3].xyz;\n";
	if (is_2d) {
		code += "\t\tpos.z = 0.0;\n";
	}
	code += "\t\t// apply linear acceleration\n";
	// The length test keeps a particle at rest from normalizing a zero vector. The radial and
	// tangential terms use the same form, so a particle exactly at the emitter's origin gets no
	// radial force.
	code += "\t\tforce += length(VELOCITY) > 0.0 ? normalize(VELOCITY) * (linear_accel + tex_linear_accel) * mix(1.0, rand_from_seed(alt_seed), linear_accel_random) : vec3(0.0);\n";
	code += "\t\t// apply radial acceleration\n";
	code += "\t\tvec3 org = EMISSION_TRANSFORM[3].xyz;\n";
	code += "\t\tvec3 diff = pos - org;\n";
	code += "\t\tforce += length(diff) > 0.0 ? normalize(diff) * (radial_accel + tex_radial_accel) * mix(1.0, rand_from_seed(alt_seed), radial_accel_random) : vec3(0.0);\n";
	code += "\t\t// apply tangential acceleration;\n";
	if (is_2d) {
		// In 2D the tangent is the offset from the emitter turned by a quarter. In 3D there is no
		// single such direction, so the other branch takes the one perpendicular to both the
		// offset and gravity.
		code += "\t\tforce += length(diff.yx) > 0.0 ? vec3(normalize(diff.yx * vec2(-1.0, 1.0)), 0.0) * ((tangent_accel + tex_tangent_accel) * mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : vec3(0.0);\n";
	} else {
		code += "\t\tvec3 crossDiff = cross(normalize(diff), normalize(gravity));\n";
		code += "\t\tforce += length(crossDiff) > 0.0 ? normalize(crossDiff) * ((tangent_accel + tex_tangent_accel) * mix(1.0, rand_from_seed(alt_seed), tangent_accel_random)) : vec3(0.0);\n";
	}
	code += "\t\t// apply attractor forces\n";
	code += "\t\tVELOCITY += force * DELTA;\n";
	code += "\t\t// orbit velocity\n";

	if (is_2d) {
		// Rotates the position around the emitter by taking the offset away and adding it back
		// turned. An orbit amount of 1 is one full turn per unit of time: 0.5 with DELTA 0.1 turns
		// by 0.1 * pi, or 18 degrees.
		code += "\t\tfloat orbit_amount = (orbit_velocity + tex_orbit_velocity) * mix(1.0, rand_from_seed(alt_seed), orbit_velocity_random);\n";
		code += "\t\tif (orbit_amount != 0.0) {\n";
		code += "\t\t     float ang = orbit_amount * DELTA * pi * 2.0;\n";
		code += "\t\t     mat2 rot = mat2(vec2(cos(ang), -sin(ang)), vec2(sin(ang), cos(ang)));\n";
		code += "\t\t     TRANSFORM[3].xy -= diff.xy;\n";
		code += "\t\t     TRANSFORM[3].xy += rot * diff.xy;\n";
		code += "\t\t}\n";
	}

	// With a velocity curve the speed is set from the curve in each update, so the forces applied
	// above change the direction alone. This has to precede the damping, or the damped speed would
	// be overwritten.
	if (has(PARAM_INITIAL_LINEAR_VELOCITY)) {
		code += "\t\tVELOCITY = normalize(VELOCITY) * tex_linear_velocity;\n";
	}
	code += "\t\tif (damping + tex_damping > 0.0) {\n";
	code += "\t\t\tfloat v = length(VELOCITY);\n";
	code += "\t\t\tfloat damp = (damping + tex_damping) * mix(1.0, rand_from_seed(alt_seed), damping_random);\n";
	// Damping takes away speed and stops at rest instead of reversing the motion: a speed of 5
	// with damp 100 and DELTA 0.1 would become -5 and is set to zero.
	code += "\t\t\tv -= damp * DELTA;\n";
	code += "\t\t\tif (v < 0.0) {\n";
	code += "\t\t\t\tVELOCITY = vec3(0.0);\n";
	code += "\t\t\t} else {\n";
	code += "\t\t\t\tVELOCITY = normalize(VELOCITY) * v;\n";
	code += "\t\t\t}\n";
	code += "\t\t}\n";

	// The angle is rebuilt from its starting value in each update rather than accumulated. That
	// works because angle_rand is the same draw in each frame; anim_offset_rand plays the same
	// part for the animation offset below.
	code += "\t\tfloat base_angle = (initial_angle + tex_angle) * mix(1.0, angle_rand, initial_angle_random);\n";
	// CUSTOM.y * LIFETIME is the time lived so far. The draw is stretched to -1..1 here, so with
	// full randomness some particles spin the other way, unlike the accelerations, which are just
	// reduced.
	code += "\t\tbase_angle += CUSTOM.y * LIFETIME * (angular_velocity + tex_angular_velocity) * mix(1.0, rand_from_seed(alt_seed) * 2.0 - 1.0, angular_velocity_random);\n";
	code += "\t\tCUSTOM.x = base_angle * degree_to_rad;\n";
	code += "\t\tCUSTOM.z = (anim_offset + tex_anim_offset) * mix(1.0, anim_offset_rand, anim_offset_random) + CUSTOM.y * (anim_speed + tex_anim_speed) * mix(1.0, rand_from_seed(alt_seed), anim_speed_random);\n";
	code += "\t}\n";

	// Scale and hue sit outside the spawn and update blocks: one tab less.
	code.add(has(PARAM_SCALE) ? "\tfloat tex_scale = textureLod(scale_texture, vec2(tv, 0.0), 0.0).r;\n" : "\tfloat tex_scale = 1.0;\n");
	// The neutral value depends on how the sample is used: the scale is multiplied, so it falls
	// back to 1.0, while the hue shift is added and falls back to 0.0.
	code.add(has(PARAM_HUE_VARIATION) ? "\tfloat tex_hue_variation = textureLod(hue_variation_texture, vec2(tv, 0.0), 0.0).r;\n" : "\tfloat tex_hue_variation = 0.0;\n");
	code += "\tfloat hue_rot_angle = (hue_variation + tex_hue_variation) * pi * 2.0 * mix(1.0, hue_rot_rand * 2.0 - 1.0, hue_variation_random);\n";
	code += "\tfloat hue_rot_c = cos(hue_rot_angle);\n";
	code += "\tfloat hue_rot_s = sin(hue_rot_angle);\n";
	// The rotation is a sum of three matrices weighted by 1, the cosine and the sine. With no hue
	// variation the cosine is 1 and the sine 0, and the first two add up to almost exactly the
	// identity, for example 0.299 + 0.701 = 1, so colours stay as they are.
	code += "\tmat4 hue_rot_mat = mat4(vec4(0.299, 0.587, 0.114, 0.0),\n";
	code += "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n";
	code += "\t\t\tvec4(0.299, 0.587, 0.114, 0.0),\n";
	code += "\t\t\tvec4(0.000, 0.000, 0.000, 1.0)) +\n";
	code += "\t\tmat4(vec4(0.701, -0.587, -0.114, 0.0),\n";
	code += "\t\t\tvec4(-0.299, 0.413, -0.114, 0.0),\n";
	code += "\t\t\tvec4(-0.300, -0.588, 0.886, 0.0),\n";
	code += "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_c +\n";
	code += "\t\tmat4(vec4(0.168, 0.330, -0.497, 0.0),\n";
	code += "\t\t\tvec4(-0.328, 0.035,  0.292, 0.0),\n";
	code += "\t\t\tvec4(1.250, -1.050, -0.203, 0.0),\n";
	code += "\t\t\tvec4(0.000, 0.000, 0.000, 0.0)) * hue_rot_s;\n";
	if (color_ramp.is_valid()) {
		code += "\tCOLOR = hue_rot_mat * textureLod(color_ramp, vec2(tv, 0.0), 0.0);\n";
	} else {
		code += "\tCOLOR = hue_rot_mat * color_value;\n";
	}
	// emission_tex_ofs is declared for the two point shapes alone, so the test for points is
	// needed for the text to compile and not just to save a lookup.
	if (emission_color_texture.is_valid() && points) {
		code += "\tCOLOR *= texelFetch(emission_texture_color, emission_tex_ofs, 0);\n";
	}
	if (trail_color_modifier.is_valid()) {
		// The test also keeps the divisor trail_divisor - 1 away from zero. With trail_divisor 5,
		// particle 7 is number 2 of its trail and reads the gradient at 2 / 4 = 0.5.
		code += "\tif (trail_divisor > 1) {\n";
		code += "\t\tCOLOR *= textureLod(trail_color_modifier, vec2(float(int(NUMBER) % trail_divisor) / float(trail_divisor - 1), 0.0), 0.0);\n";
		code += "\t}\n";
	}
	code += "\n";

	// From here to the scaling the basis vectors are brought back to unit length or rebuilt.
	// TRANSFORM keeps the scale applied in the previous frame, so scaling it again without this
	// step would compound from frame to frame.
	const bool align_y = flag_states[FLAG_ALIGN_Y_TO_VELOCITY];
	if (align_y) {
		code += "\tif (length(VELOCITY) > 0.0) {\n";
		code += "\t\tTRANSFORM[1].xyz = normalize(VELOCITY);\n";
		code += "\t} else {\n";
		code += "\t\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n";
		code += "\t}\n";
	}
	if (is_2d) {
		if (align_y) {
			code += "\tTRANSFORM[0].xyz = normalize(cross(TRANSFORM[1].xyz, TRANSFORM[2].xyz));\n";
		} else {
			// Without alignment the 2D basis is written outright from the angle in CUSTOM.x, so
			// nothing of the previous frame's rotation or scale remains in it.
			code += "\tTRANSFORM[0] = vec4(cos(CUSTOM.x), -sin(CUSTOM.x), 0.0, 0.0);\n";
			code += "\tTRANSFORM[1] = vec4(sin(CUSTOM.x), cos(CUSTOM.x), 0.0, 0.0);\n";
		}
		code += "\tTRANSFORM[2] = vec4(0.0, 0.0, 1.0, 0.0);\n";
	} else {
		if (align_y) {
			code += "\tif (TRANSFORM[1].xyz == normalize(TRANSFORM[0].xyz)) {\n";
			code += "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n";
			code += "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n";
			code += "\t} else {\n";
			code += "\t\tTRANSFORM[2].xyz = normalize(cross(normalize(TRANSFORM[0].xyz), normalize(TRANSFORM[1].xyz)));\n";
			code += "\t\tTRANSFORM[0].xyz = normalize(cross(normalize(TRANSFORM[1].xyz), normalize(TRANSFORM[2].xyz)));\n";
			code += "\t}\n";
		} else {
			code += "\tTRANSFORM[0].xyz = normalize(TRANSFORM[0].xyz);\n";
			code += "\tTRANSFORM[1].xyz = normalize(TRANSFORM[1].xyz);\n";
			code += "\tTRANSFORM[2].xyz = normalize(TRANSFORM[2].xyz);\n";
		}
		if (flag_states[FLAG_ROTATE_Y]) {
			code += "\tTRANSFORM = mat4(vec4(cos(CUSTOM.x), 0.0, -sin(CUSTOM.x), 0.0), vec4(0.0, 1.0, 0.0, 0.0), vec4(sin(CUSTOM.x), 0.0, cos(CUSTOM.x), 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n";
		}
	}

	// Randomness pulls the scale towards 1.0 and not towards zero: scale 3 with randomness 0.5 and
	// a draw of 0.5 gives mix(3, 1, 0.25) = 2.5, which the curve sample then multiplies.
	code += "\tfloat base_scale = tex_scale * mix(scale, 1.0, scale_random * scale_rand);\n";
	// The lower limit keeps the basis vectors from becoming zero, which the normalize() calls of
	// the next frame could not restore to a direction.
	code += "\tif (base_scale < 0.000001) {\n";
	code += "\t\tbase_scale = 0.000001;\n";
	code += "\t}\n";
	if (trail_size_modifier.is_valid()) {
		code += "\tif (trail_divisor > 1) {\n";
		code += "\t\tbase_scale *= textureLod(trail_size_modifier, vec2(float(int(NUMBER) % trail_divisor) / float(trail_divisor - 1), 0.0), 0.0).r;\n";
		code += "\t}\n";
	}
	// Scales the three basis vectors and leaves the fourth, the position, alone.
	code += "\tTRANSFORM[0].xyz *= base_scale;\n";
	code += "\tTRANSFORM[1].xyz *= base_scale;\n";
	code += "\tTRANSFORM[2].xyz *= base_scale;\n";

	if (is_2d) {
		code += "\tVELOCITY.z = 0.0;\n";
		code += "\tTRANSFORM[3].z = 0.0;\n";
	}
	// Compares the same two values as the restart test at the top of vertex(). A particle that
	// reaches its limit in this update is switched off in the same run.
	code += "\tif (CUSTOM.y > CUSTOM.w) {";
	code += "\t\tACTIVE = false;\n";
	code += "\t}\n";
	code += "}\n";
	code += "\n";
	return String(code.text.c_str());
}

// ---- life ----

ParticlesMaterial::ParticlesMaterial() :
		server_material(get_rid()) {
	{
		// The record comes first because setters called from this constructor may write key bits
		// into it. The scope ends before them, so they run without the mutex held.
		MutexLock lock(material_mutex());
		flush_record = FlushRecords::get().take(this, server_material);
	}
	// The defaults go through the setters so that they reach the server as parameters as well as
	// being stored in the fields.
	set_direction(Vector3(1, 0, 0));
	set_spread(45);
	set_flatness(0);
	for (int i = 0; i < PARAM_MAX; i++) {
		// The scale starts at 1 because it is a factor and 0 would shrink the particles to the
		// minimum; the other parameters are amounts that have no effect at 0.
		set_param(Parameter(i), i == PARAM_SCALE ? 1 : 0);
	}
	// Stored, not set: the setter would link the half-built material on the dirty list,
	// where a flush on another thread could reach it before it is complete. It is queued
	// once, at the end.
	emission_shape = EMISSION_SHAPE_POINT;
	set_emission_sphere_radius(1);
	set_emission_box_extents(Vector3(1, 1, 1));
	set_trail_divisor(1);
	set_gravity(Vector3(0, -9.8f, 0));
	set_lifetime_randomness(0);
	// Sent like every other value, so a points shader never reads a count it was not given.
	set_emission_point_count(1);
	set_emission_ring_height(1);
	set_emission_ring_inner_radius(0);
	set_emission_ring_radius(2);
	set_emission_ring_axis(Vector3(0, 0, 1));
	for (int i = 0; i < PARAM_MAX; i++) {
		set_param_randomness(Parameter(i), 0);
	}
	// Stored directly for the same reason as the emission shape: set_flag would queue the material
	// before it is complete.
	for (int i = 0; i < FLAG_MAX; i++) {
		flag_states[i] = false;
	}
	set_color(Color(1, 1, 1, 1));
	{
		MutexLock lock(material_mutex());
		// A computed key never equals the invalid mark, so the first flush is certain to see a
		// difference and bind a shader, even for a material left at its defaults.
		flush_record->applied_key = INVALID_KEY;
	}
	// Last on purpose: from this point a flush on another thread may read any field the shader
	// text depends on.
	queue_shader_update();
}

ParticlesMaterial::~ParticlesMaterial() {
	MutexLock lock(material_mutex());
	// The applied key is stored in the record, so the shader has to be unbound before the record
	// is given back.
	particles_shaders().unbind(flush_record->applied_key, server_material);
	// Unlinked under the lock: a flush on another thread walks the list while holding it,
	// and must never reach a material that is being destroyed.
	flush_record->dirty_link.remove_from_list();
	// Follows the unlinking, since giving the record back overwrites its link or frees the chunk
	// around it.
	FlushRecords::get().give_back(flush_record);
	flush_record = nullptr;
}

// ---- parameters ----

// Sends under a name of the table, by reference: no setter builds or copies a name.
#define PARTICLES_SEND(m_name, m_value)                                                   \
	do {                                                                                  \
		if (server() && shader_names) {                                                   \
			server()->material_set_param(server_material, shader_names->m_name, m_value); \
		}                                                                                 \
	} while (0)

// Shared by the setters whose texture being present or absent changes the shader text. The field
// and its key bit change under one lock, so a flush never sees them disagree. The texture is then
// sent outside the lock; swapping one for another leaves the key as it was, and a null texture
// clears the bit.
template <class T>
void ParticlesMaterial::_set_texture(Ref<T> &r_field, const Ref<T> &p_texture, const StringName &p_param, int p_key_bit) {
	{
		MutexLock lock(material_mutex());
		if (r_field != p_texture) {
			r_field = p_texture;
		}
		_set_key_bits(p_key_bit, 1, p_texture.is_valid());
	}
	if (server() && shader_names) {
		server()->material_set_param(server_material, p_param, Variant(p_texture));
	}
	queue_shader_update();
}

// The name of the table, or the empty name before the table exists (nothing is sent then).
#define PARTICLES_NAME(m_name) (shader_names ? shader_names->m_name : empty_name())

// An index outside the enum is reported and answered with 0, which a caller cannot tell apart from
// a parameter whose value is 0.
float ParticlesMaterial::get_param(Parameter p_param) const {
	ERR_FAIL_INDEX_V_AT(PARTICLES_FILE, __LINE__, p_param, PARAM_MAX, 0.0f);
	return param_values[p_param];
}

float ParticlesMaterial::get_param_randomness(Parameter p_param) const {
	ERR_FAIL_INDEX_V_AT(PARTICLES_FILE, __LINE__, p_param, PARAM_MAX, 0.0f);
	return param_randomness[p_param];
}

void ParticlesMaterial::set_param_texture(Parameter p_param, const Ref<Texture> &p_texture) {
	ERR_FAIL_INDEX_AT(PARTICLES_FILE, __LINE__, p_param, PARAM_MAX);
	// The parameter's own number is its key bit, so the curve bits fill 0 to 11. A thirteenth
	// parameter would take bit 12, and the first bit already in use above them is 16.
	_set_texture(param_textures[p_param], p_texture, PARTICLES_NAME(param_texture_names[p_param]), p_param);
	const ParamNames &row = param_names[p_param];
	Ref<CurveTexture> curve = p_texture;
	// Applies to curve textures alone, and not to rows marked with min greater than max: the
	// initial velocity and the animation offset have 1 and 0 there and are skipped. The angle asks
	// for a curve from -360 to 360.
	if (curve.is_valid() && row.curve_min <= row.curve_max) {
		curve->set_up_default_curve(row.curve_min, row.curve_max);
	}
}

Ref<Texture> ParticlesMaterial::get_param_texture(Parameter p_param) const {
	ERR_FAIL_INDEX_V_AT(PARTICLES_FILE, __LINE__, p_param, PARAM_MAX, Ref<Texture>());
	return param_textures[p_param];
}

void ParticlesMaterial::set_color_ramp(const Ref<Texture> &p_texture) {
	_set_texture(color_ramp, p_texture, PARTICLES_NAME(color_ramp), 16);
}

void ParticlesMaterial::set_flag(Flags p_flag, bool p_enable) {
	ERR_FAIL_INDEX_AT(PARTICLES_FILE, __LINE__, p_flag, FLAG_MAX);
	{
		MutexLock lock(material_mutex());
		flag_states[p_flag] = p_enable;
		// The three flags occupy bits 17 to 19, directly above the color ramp. Bit 20 is free, and
		// the emission shape begins at 21, so a fifth flag would collide with it.
		_set_key_bits(17 + p_flag, 1, p_enable);
	}
	queue_shader_update();
}

bool ParticlesMaterial::get_flag(Flags p_flag) const {
	ERR_FAIL_INDEX_V_AT(PARTICLES_FILE, __LINE__, p_flag, FLAG_MAX, false);
	return flag_states[p_flag];
}

void ParticlesMaterial::set_emission_shape(EmissionShape p_shape) {
	ERR_FAIL_INDEX_AT(PARTICLES_FILE, __LINE__, p_shape, EMISSION_SHAPE_MAX);
	{
		MutexLock lock(material_mutex());
		emission_shape = p_shape;
		// Three bits hold the values 0 to 7, and the shapes use 0 to 5. The range check above runs
		// first, so a bad value changes neither the field nor the key.
		_set_key_bits(21, 3, uint32_t(p_shape));
	}
	queue_shader_update();
}

// The point and normal textures have no key bits and do not queue the material:
// generate_shader_code declares their uniforms by emission shape alone and does not read these
// fields, which is also why no lock is taken.
void ParticlesMaterial::set_emission_point_texture(const Ref<Texture> &p_points) {
	emission_point_texture = p_points;
	PARTICLES_SEND(emission_texture_points, p_points);
}

void ParticlesMaterial::set_emission_normal_texture(const Ref<Texture> &p_normals) {
	emission_normal_texture = p_normals;
	PARTICLES_SEND(emission_texture_normal, p_normals);
}

void ParticlesMaterial::set_emission_color_texture(const Ref<Texture> &p_colors) {
	_set_texture(emission_color_texture, p_colors, PARTICLES_NAME(emission_texture_color), EMISSION_COLOR_TEXTURE_BIT);
}

void ParticlesMaterial::set_trail_size_modifier(const Ref<CurveTexture> &p_texture) {
	_set_texture(trail_size_modifier, p_texture, PARTICLES_NAME(trail_size_modifier), 24);
	if (p_texture.is_valid()) {
		// The range 0 to 1 fits the use in the shader, where the sample multiplies the particle's
		// scale.
		p_texture->set_up_default_curve(0, 1);
	}
}

Ref<CurveTexture> ParticlesMaterial::get_trail_size_modifier() const {
	return trail_size_modifier;
}

void ParticlesMaterial::set_trail_color_modifier(const Ref<GradientTexture> &p_texture) {
	_set_texture(trail_color_modifier, p_texture, PARTICLES_NAME(trail_color_modifier), 25);
}

Ref<GradientTexture> ParticlesMaterial::get_trail_color_modifier() const {
	return trail_color_modifier;
}

#undef PARTICLES_NAME
#undef PARTICLES_SEND

// ---- property list ----

void ParticlesMaterial::validate_property(PropertyInfo &p_property) const {
	// The base class goes first, so the tests below have the last word on the properties they
	// name.
	Material::validate_property(p_property);
	const String &name = p_property.name;
	const bool points = emission_shape == EMISSION_SHAPE_POINTS || emission_shape == EMISSION_SHAPE_DIRECTED_POINTS;
	// With a ramp the shader takes its colour from the ramp and does not read color_value, so the
	// plain colour would have no effect.
	if (name == "color" && color_ramp.is_valid()) {
		p_property.usage = 0;
	}
	if (name == "emission_sphere_radius" && emission_shape != EMISSION_SHAPE_SPHERE) {
		p_property.usage = 0;
	}
	if (name == "emission_box_extents" && emission_shape != EMISSION_SHAPE_BOX) {
		p_property.usage = 0;
	}
	// The conditions here follow the branches of generate_shader_code: a setting is withdrawn when
	// the text for the current shape does not use it. A change to one side needs the same change
	// to the other.
	if ((name == "emission_point_texture" || name == "emission_color_texture") && !points) {
		p_property.usage = 0;
	}
	if (name == "emission_normal_texture" && emission_shape != EMISSION_SHAPE_DIRECTED_POINTS) {
		p_property.usage = 0;
	}
	if (name == "emission_point_count" && !points) {
		p_property.usage = 0;
	}
	if ((name == "emission_ring_radius" || name == "emission_ring_height" || name == "emission_ring_inner_radius") &&
			emission_shape != EMISSION_SHAPE_RING) {
		p_property.usage = 0;
	}
	// The prefix covers the value, its randomness and its curve together. The orbit code is
	// generated just for materials with the Z axis disabled.
	if (name.begins_with("orbit_") && !flag_states[FLAG_DISABLE_Z]) {
		p_property.usage = 0;
	}
}

// ---- script interface ----

void ParticlesMaterial::register_methods() {
	const StringName cls = get_class_static();

	// The property table below refers to these methods by the same strings, so a method renamed
	// here must be renamed there too.
	ClassDB::bind_method("set_direction", &ParticlesMaterial::set_direction);
	ClassDB::bind_method("get_direction", &ParticlesMaterial::get_direction);
	ClassDB::bind_method("set_spread", &ParticlesMaterial::set_spread);
	ClassDB::bind_method("get_spread", &ParticlesMaterial::get_spread);
	ClassDB::bind_method("set_flatness", &ParticlesMaterial::set_flatness);
	ClassDB::bind_method("get_flatness", &ParticlesMaterial::get_flatness);
	ClassDB::bind_method("set_param", &ParticlesMaterial::set_param);
	ClassDB::bind_method("get_param", &ParticlesMaterial::get_param);
	ClassDB::bind_method("set_param_randomness", &ParticlesMaterial::set_param_randomness);
	ClassDB::bind_method("get_param_randomness", &ParticlesMaterial::get_param_randomness);
	ClassDB::bind_method("set_param_texture", &ParticlesMaterial::set_param_texture);
	ClassDB::bind_method("get_param_texture", &ParticlesMaterial::get_param_texture);
	ClassDB::bind_method("set_color", &ParticlesMaterial::set_color);
	ClassDB::bind_method("get_color", &ParticlesMaterial::get_color);
	ClassDB::bind_method("set_color_ramp", &ParticlesMaterial::set_color_ramp);
	ClassDB::bind_method("get_color_ramp", &ParticlesMaterial::get_color_ramp);
	ClassDB::bind_method("set_flag", &ParticlesMaterial::set_flag);
	ClassDB::bind_method("get_flag", &ParticlesMaterial::get_flag);
	ClassDB::bind_method("set_emission_shape", &ParticlesMaterial::set_emission_shape);
	ClassDB::bind_method("get_emission_shape", &ParticlesMaterial::get_emission_shape);
	ClassDB::bind_method("set_emission_sphere_radius", &ParticlesMaterial::set_emission_sphere_radius);
	ClassDB::bind_method("get_emission_sphere_radius", &ParticlesMaterial::get_emission_sphere_radius);
	ClassDB::bind_method("set_emission_box_extents", &ParticlesMaterial::set_emission_box_extents);
	ClassDB::bind_method("get_emission_box_extents", &ParticlesMaterial::get_emission_box_extents);
	ClassDB::bind_method("set_emission_point_texture", &ParticlesMaterial::set_emission_point_texture);
	ClassDB::bind_method("get_emission_point_texture", &ParticlesMaterial::get_emission_point_texture);
	ClassDB::bind_method("set_emission_normal_texture", &ParticlesMaterial::set_emission_normal_texture);
	ClassDB::bind_method("get_emission_normal_texture", &ParticlesMaterial::get_emission_normal_texture);
	ClassDB::bind_method("set_emission_color_texture", &ParticlesMaterial::set_emission_color_texture);
	ClassDB::bind_method("get_emission_color_texture", &ParticlesMaterial::get_emission_color_texture);
	ClassDB::bind_method("set_emission_point_count", &ParticlesMaterial::set_emission_point_count);
	ClassDB::bind_method("get_emission_point_count", &ParticlesMaterial::get_emission_point_count);
	ClassDB::bind_method("set_emission_ring_radius", &ParticlesMaterial::set_emission_ring_radius);
	ClassDB::bind_method("get_emission_ring_radius", &ParticlesMaterial::get_emission_ring_radius);
	ClassDB::bind_method("set_emission_ring_inner_radius", &ParticlesMaterial::set_emission_ring_inner_radius);
	ClassDB::bind_method("get_emission_ring_inner_radius", &ParticlesMaterial::get_emission_ring_inner_radius);
	ClassDB::bind_method("set_emission_ring_height", &ParticlesMaterial::set_emission_ring_height);
	ClassDB::bind_method("get_emission_ring_height", &ParticlesMaterial::get_emission_ring_height);
	ClassDB::bind_method("set_emission_ring_axis", &ParticlesMaterial::set_emission_ring_axis);
	ClassDB::bind_method("get_emission_ring_axis", &ParticlesMaterial::get_emission_ring_axis);
	ClassDB::bind_method("set_trail_divisor", &ParticlesMaterial::set_trail_divisor);
	ClassDB::bind_method("get_trail_divisor", &ParticlesMaterial::get_trail_divisor);
	ClassDB::bind_method("set_trail_size_modifier", &ParticlesMaterial::set_trail_size_modifier);
	ClassDB::bind_method("get_trail_size_modifier", &ParticlesMaterial::get_trail_size_modifier);
	ClassDB::bind_method("set_trail_color_modifier", &ParticlesMaterial::set_trail_color_modifier);
	ClassDB::bind_method("get_trail_color_modifier", &ParticlesMaterial::get_trail_color_modifier);
	ClassDB::bind_method("get_gravity", &ParticlesMaterial::get_gravity);
	ClassDB::bind_method("set_gravity", &ParticlesMaterial::set_gravity);
	ClassDB::bind_method("set_lifetime_randomness", &ParticlesMaterial::set_lifetime_randomness);
	ClassDB::bind_method("get_lifetime_randomness", &ParticlesMaterial::get_lifetime_randomness);

	// One row of the table that is registered in order below. An index of 0 or more is for
	// accessors that take a selector first, so "damping" and "scale" can share set_param and
	// get_param; -1 marks accessors without one.
	struct Property {
		Variant::Type type;
		const char *name; // nullptr: the next group starts here
		PropertyHint hint;
		const char *hint_string;
		const char *setter;
		const char *getter;
		int index;
	};
	struct Group {
		const char *name;
		const char *prefix;
	};
	const PropertyHint none = PROPERTY_HINT_NONE;
	const PropertyHint range = PROPERTY_HINT_RANGE;
	const PropertyHint resource = PROPERTY_HINT_RESOURCE_TYPE;
	const Variant::Type real = Variant::REAL;
	const Variant::Type object = Variant::OBJECT;
	const char *const random = "0,1,0.01";
	const Property group_start = { Variant::NIL, nullptr, none, "", nullptr, nullptr, -1 };
	// Used up in order, one entry for each group_start row of the table below: 18 groups for 18
	// rows. A row added without a group here would make the loop read past the end of this array.
	const Group groups[] = { { "Time", "" }, { "Trail", "trail_" }, { "Emission Shape", "emission_" },
		{ "Flags", "flag_" }, { "Direction", "" }, { "Gravity", "" }, { "Initial Velocity", "initial_" },
		{ "Angular Velocity", "angular_" }, { "Orbit Velocity", "orbit_" }, { "Linear Accel", "linear_" },
		{ "Radial Accel", "radial_" }, { "Tangential Accel", "tangential_" }, { "Damping", "" }, { "Angle", "" },
		{ "Scale", "" }, { "Color", "" }, { "Hue Variation", "hue_" }, { "Animation", "anim_" } };
	// The parameter groups: a value, its randomness and (but for the initial velocity)
	// its curve, each reaching the parameter through its index.
	const Property properties[] = {
		group_start,
		{ real, "lifetime_randomness", range, "0,1,0.01", "set_lifetime_randomness", "get_lifetime_randomness", -1 },
		group_start,
		{ Variant::INT, "trail_divisor", range, "1,1000000,1", "set_trail_divisor", "get_trail_divisor", -1 },
		{ object, "trail_size_modifier", resource, "CurveTexture", "set_trail_size_modifier", "get_trail_size_modifier", -1 },
		{ object, "trail_color_modifier", resource, "GradientTexture", "set_trail_color_modifier", "get_trail_color_modifier", -1 },
		group_start,
		{ Variant::INT, "emission_shape", PROPERTY_HINT_ENUM, "Point,Sphere,Box,Points,Directed Points,Ring", "set_emission_shape", "get_emission_shape", -1 },
		{ real, "emission_sphere_radius", range, "0.01,128,0.01,or_greater", "set_emission_sphere_radius", "get_emission_sphere_radius", -1 },
		{ Variant::VECTOR3, "emission_box_extents", none, "", "set_emission_box_extents", "get_emission_box_extents", -1 },
		{ object, "emission_point_texture", resource, "Texture", "set_emission_point_texture", "get_emission_point_texture", -1 },
		{ object, "emission_normal_texture", resource, "Texture", "set_emission_normal_texture", "get_emission_normal_texture", -1 },
		{ object, "emission_color_texture", resource, "Texture", "set_emission_color_texture", "get_emission_color_texture", -1 },
		{ Variant::INT, "emission_point_count", range, "0,1000000,1", "set_emission_point_count", "get_emission_point_count", -1 },
		{ real, "emission_ring_radius", range, "0.01,1000,0.01,or_greater", "set_emission_ring_radius", "get_emission_ring_radius", -1 },
		{ real, "emission_ring_inner_radius", range, "0.0,1000,0.01,or_greater", "set_emission_ring_inner_radius", "get_emission_ring_inner_radius", -1 },
		{ real, "emission_ring_height", range, "0.0,100,0.01,or_greater", "set_emission_ring_height", "get_emission_ring_height", -1 },
		{ Variant::VECTOR3, "emission_ring_axis", none, "", "set_emission_ring_axis", "get_emission_ring_axis", -1 },
		group_start,
		{ Variant::BOOL, "flag_align_y", none, "", "set_flag", "get_flag", FLAG_ALIGN_Y_TO_VELOCITY },
		{ Variant::BOOL, "flag_rotate_y", none, "", "set_flag", "get_flag", FLAG_ROTATE_Y },
		{ Variant::BOOL, "flag_disable_z", none, "", "set_flag", "get_flag", FLAG_DISABLE_Z },
		group_start,
		{ Variant::VECTOR3, "direction", none, "", "set_direction", "get_direction", -1 },
		{ real, "spread", range, "0,180,0.01", "set_spread", "get_spread", -1 },
		{ real, "flatness", range, "0,1,0.01", "set_flatness", "get_flatness", -1 },
		group_start,
		{ Variant::VECTOR3, "gravity", none, "", "set_gravity", "get_gravity", -1 },
		group_start,
		{ real, "initial_velocity", range, "0,1000,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_INITIAL_LINEAR_VELOCITY },
		{ real, "initial_velocity_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_INITIAL_LINEAR_VELOCITY },
		group_start,
		{ real, "angular_velocity", range, "-720,720,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_ANGULAR_VELOCITY },
		{ real, "angular_velocity_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_ANGULAR_VELOCITY },
		{ object, "angular_velocity_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_ANGULAR_VELOCITY },
		group_start,
		{ real, "orbit_velocity", range, "-1000,1000,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_ORBIT_VELOCITY },
		{ real, "orbit_velocity_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_ORBIT_VELOCITY },
		{ object, "orbit_velocity_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_ORBIT_VELOCITY },
		group_start,
		{ real, "linear_accel", range, "-100,100,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_LINEAR_ACCEL },
		{ real, "linear_accel_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_LINEAR_ACCEL },
		{ object, "linear_accel_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_LINEAR_ACCEL },
		group_start,
		{ real, "radial_accel", range, "-100,100,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_RADIAL_ACCEL },
		{ real, "radial_accel_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_RADIAL_ACCEL },
		{ object, "radial_accel_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_RADIAL_ACCEL },
		group_start,
		{ real, "tangential_accel", range, "-100,100,0.01,or_lesser,or_greater", "set_param", "get_param", PARAM_TANGENTIAL_ACCEL },
		{ real, "tangential_accel_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_TANGENTIAL_ACCEL },
		{ object, "tangential_accel_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_TANGENTIAL_ACCEL },
		group_start,
		{ real, "damping", range, "0,100,0.01,or_greater", "set_param", "get_param", PARAM_DAMPING },
		{ real, "damping_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_DAMPING },
		{ object, "damping_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_DAMPING },
		group_start,
		{ real, "angle", range, "-720,720,0.1,or_lesser,or_greater", "set_param", "get_param", PARAM_ANGLE },
		{ real, "angle_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_ANGLE },
		{ object, "angle_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_ANGLE },
		group_start,
		{ real, "scale", range, "0,1000,0.01,or_greater", "set_param", "get_param", PARAM_SCALE },
		{ real, "scale_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_SCALE },
		{ object, "scale_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_SCALE },
		group_start,
		{ Variant::COLOR, "color", none, "", "set_color", "get_color", -1 },
		{ object, "color_ramp", resource, "GradientTexture", "set_color_ramp", "get_color_ramp", -1 },
		group_start,
		{ real, "hue_variation", range, "-1,1,0.01", "set_param", "get_param", PARAM_HUE_VARIATION },
		{ real, "hue_variation_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_HUE_VARIATION },
		{ object, "hue_variation_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_HUE_VARIATION },
		group_start,
		{ real, "anim_speed", range, "0,128,0.01,or_greater", "set_param", "get_param", PARAM_ANIM_SPEED },
		{ real, "anim_speed_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_ANIM_SPEED },
		{ object, "anim_speed_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_ANIM_SPEED },
		{ real, "anim_offset", range, "0,1,0.01", "set_param", "get_param", PARAM_ANIM_OFFSET },
		{ real, "anim_offset_random", range, random, "set_param_randomness", "get_param_randomness", PARAM_ANIM_OFFSET },
		{ object, "anim_offset_curve", resource, "CurveTexture", "set_param_texture", "get_param_texture", PARAM_ANIM_OFFSET },
	};
	// Advanced on group rows alone, so it names the next group to open. Properties that follow a
	// group row are registered after that group and before the next.
	int group = 0;
	for (const Property &p : properties) {
		if (!p.name) {
			ClassDB::add_property_group(cls, groups[group].name, groups[group].prefix);
			group++;
			continue;
		}
		ClassDB::add_property(cls, PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter, p.index);
	}

	const char *const constants[] = { "PARAM_INITIAL_LINEAR_VELOCITY", "PARAM_ANGULAR_VELOCITY",
		"PARAM_ORBIT_VELOCITY", "PARAM_LINEAR_ACCEL", "PARAM_RADIAL_ACCEL", "PARAM_TANGENTIAL_ACCEL", "PARAM_DAMPING",
		"PARAM_ANGLE", "PARAM_SCALE", "PARAM_HUE_VARIATION", "PARAM_ANIM_SPEED", "PARAM_ANIM_OFFSET", "PARAM_MAX",
		"FLAG_ALIGN_Y_TO_VELOCITY", "FLAG_ROTATE_Y", "FLAG_DISABLE_Z", "FLAG_MAX", "EMISSION_SHAPE_POINT",
		"EMISSION_SHAPE_SPHERE", "EMISSION_SHAPE_BOX", "EMISSION_SHAPE_POINTS", "EMISSION_SHAPE_DIRECTED_POINTS",
		"EMISSION_SHAPE_RING", "EMISSION_SHAPE_MAX" };
	// Paired with the names above by position: 13 for the parameters, 4 for the flags and 7 for
	// the shapes make the 24 of the loop. Entry 13, for instance, gives FLAG_ALIGN_Y_TO_VELOCITY
	// the value 0. The numbers are written out, so a change to an enum must be repeated here.
	const int32_t values[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6 };
	for (int i = 0; i < 24; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), constants[i], values[i]);
	}
}

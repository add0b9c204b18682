/*
 * Checks spatial materials through what they leave behind: the key they were given, the calls
 * recorded in the log and the values the server holds for them. A change of switch, mode or
 * texture slot queues the material, and flush_dirty_materials later packs its state into a key;
 * materials with equal keys share one counted shader in a cache. Plain values skip the queue and
 * go to the server at once. A new material is already queued and has already filled the log, so
 * many tests flush and empty the log with take before the step they look at. The queue and the
 * cache are reached through static calls and belong to no single material.
 */
#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_saver.h"
#include "core/math/plane.h"
#include "scene/resources/texture.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/spatial_material_test_support.h"
#include "tests/test_utils.h"

using material_test::text;
typedef SpatialMaterial SM;
typedef SpatialMaterial::ShaderKey Key;

namespace {

// The highest key bit these tests use, one above the forced vertex shading bit at 57. The fixture
// starts on the reduced back end, so expected keys are built as this bit plus whatever the case
// under test adds.
const Key REDUCED_BIT = Key(1) << 58;

class SpatialMaterialTest : public spatial_material_test::SpatialFixture {
protected:
	// Gives a fresh texture with the returned reference as its sole owner.
	// TexturesAreSentAndQueued counts on that when it adds up references.
	Ref<ImageTexture> texture() {
		Ref<ImageTexture> t;
		t.create_new();
		return t;
	}

	// Counts logged events by the start of their text and leaves the log as it is. The take calls
	// empty it, even when they are given a prefix, so a count after a take sees only what came
	// later.
	int count(const std::string &p_prefix) { return int(log.with_prefix(p_prefix).size()); }

	// The key a default material gets on this back end, after its first flush.
	Key default_key() {
		// The material dies when this returns, which also gives back its use of the cached shader.
		// Only the key's number outlives the call.
		const Ref<SpatialMaterial> m = make();
		SpatialMaterial::flush_dirty_materials();
		return m->get_applied_key();
	}
};

// ---- Keys ----

TEST_F(SpatialMaterialTest, KeyBitsOfEverySwitchModeAndTexture) {
	// Default modes add no bits, so a plain material's key is the back end's bit alone. The cases
	// below rely on this: whatever else turns up in a key comes from their one change.
	EXPECT_EQ(default_key(), REDUCED_BIT);
	const Ref<Texture> t = texture();

	// The lambdas in the table capture nothing, which is what lets them convert to the plain
	// function pointer in apply. The texture is handed in as an argument for the same reason.
	struct Case {
		const char *what;
		void (*apply)(SM *, const Ref<Texture> &);
		Key bits;
	};
	// Each mode's number is shifted to the start of its own field, and these cases pick high
	// values to reach the field's top bit. BLEND_MODE_MUL is 3, so it fills bits 13 and 14, and
	// the depth draw mode follows at 15. Diffuse has five modes and needs three bits, 40 to 42;
	// DIFFUSE_TOON is 4 and sets bit 42. A mode added beyond a field's width would spill into its
	// neighbour and give two different materials the same key.
	std::vector<Case> cases = {
		{ "detail uv 2", [](SM *m, const Ref<Texture> &) { m->set_detail_uv(SM::DETAIL_UV_2); }, Key(1) << 12 },
		{ "blend mul", [](SM *m, const Ref<Texture> &) { m->set_blend_mode(SM::BLEND_MODE_MUL); }, Key(3) << 13 },
		{ "depth prepass", [](SM *m, const Ref<Texture> &) { m->set_depth_draw_mode(SM::DEPTH_DRAW_ALPHA_OPAQUE_PREPASS); }, Key(3) << 15 },
		{ "cull disabled", [](SM *m, const Ref<Texture> &) { m->set_cull_mode(SM::CULL_DISABLED); }, Key(2) << 17 },
		{ "detail blend sub", [](SM *m, const Ref<Texture> &) { m->set_detail_blend_mode(SM::BLEND_MODE_SUB); }, Key(2) << 38 },
		{ "diffuse toon", [](SM *m, const Ref<Texture> &) { m->set_diffuse_mode(SM::DIFFUSE_TOON); }, Key(4) << 40 },
		{ "specular disabled", [](SM *m, const Ref<Texture> &) { m->set_specular_mode(SM::SPECULAR_DISABLED); }, Key(4) << 43 },
		{ "deep parallax", [](SM *m, const Ref<Texture> &) { m->set_depth_deep_parallax(true); }, Key(1) << 47 },
		{ "particles", [](SM *m, const Ref<Texture> &) { m->set_billboard_mode(SM::BILLBOARD_PARTICLES); }, Key(3) << 48 },
		{ "grow", [](SM *m, const Ref<Texture> &) { m->set_grow_enabled(true); }, Key(1) << 50 },
		{ "proximity", [](SM *m, const Ref<Texture> &) { m->set_proximity_fade(true); }, Key(1) << 51 },
		{ "object dither", [](SM *m, const Ref<Texture> &) { m->set_distance_fade(SM::DISTANCE_FADE_OBJECT_DITHER); }, Key(3) << 52 },
		{ "emission multiply", [](SM *m, const Ref<Texture> &) { m->set_emission_operator(SM::EMISSION_OP_MULTIPLY); }, Key(1) << 54 },
		{ "metallic texture", [](SM *m, const Ref<Texture> &p_t) { m->set_texture(SM::TEXTURE_METALLIC, p_t); }, Key(1) << 55 },
		{ "roughness texture", [](SM *m, const Ref<Texture> &p_t) { m->set_texture(SM::TEXTURE_ROUGHNESS, p_t); }, Key(1) << 56 },
		// Other slots are not part of the key.
		{ "albedo texture", [](SM *m, const Ref<Texture> &p_t) { m->set_texture(SM::TEXTURE_ALBEDO, p_t); }, 0 },
	};
	// A fresh material per case keeps the bits of one case out of the next, so the equality also
	// proves that the setter touches no other field.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const Ref<SpatialMaterial> m = make();
		c.apply(m.ptr(), t);
		SpatialMaterial::flush_dirty_materials();
		EXPECT_EQ(m->get_applied_key(), REDUCED_BIT | c.bits);
	}
	// The 12 features take bits 0 to 11, right below the detail UV bit at 12. A thirteenth feature
	// would collide with it unless the layout moves.
	for (int f = 0; f < SM::FEATURE_MAX; f++) {
		const Ref<SpatialMaterial> m = make();
		m->set_feature(SM::Feature(f), true);
		SpatialMaterial::flush_dirty_materials();
		EXPECT_EQ(m->get_applied_key(), REDUCED_BIT | (Key(1) << f)) << "feature " << f;
	}
	// The 19 flags start at bit 19 and end at bit 37, just under the detail blend field at 38.
	// FLAG_UNSHADED or any other flag therefore has its enumeration value as its offset, and
	// renumbering flags changes keys.
	for (int f = 0; f < SM::FLAG_MAX; f++) {
		const Ref<SpatialMaterial> m = make();
		m->set_flag(SM::Flags(f), true);
		SpatialMaterial::flush_dirty_materials();
		EXPECT_EQ(m->get_applied_key(), REDUCED_BIT | (Key(1) << (19 + f))) << "flag " << f;
	}
}

TEST_F(SpatialMaterialTest, KeyTellsApartWhatChangesTheTextBesidesTheSwitches) {
	// Forced vertex shading adds a render mode, and a full back end gets the dither block:
	// materials that differ only in these must not share the first one's shader.
	const Ref<SpatialMaterial> reduced = make();
	reduced->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER);
	// This flush comes before the back end is switched, so the first material gets its key and
	// shader while the reduced back end is still in force.
	SpatialMaterial::flush_dirty_materials();
	set_reduced(false);
	const Ref<SpatialMaterial> full = make();
	full->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER);
	// The setting is read when a material is constructed, so it has to be turned on after full is
	// made and before forced is made. Both are then flushed together and still come out different.
	settings->set_setting("rendering/quality/shading/force_vertex_shading", true);
	const Ref<SpatialMaterial> forced = make();
	forced->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER);
	SpatialMaterial::flush_dirty_materials();

	// With the back end's bit masked off, only the pixel dither field is left in both keys, so
	// these two materials differ in nothing but the back end.
	EXPECT_EQ(reduced->get_applied_key() & ~REDUCED_BIT, full->get_applied_key());
	EXPECT_EQ(forced->get_applied_key(), full->get_applied_key() | (Key(1) << 57));
	// Three live materials with three different keys give three cache entries. Two would mean that
	// a pair had been merged and one of them draws with the wrong code.
	EXPECT_EQ(SpatialMaterial::get_cache_size(), 3);
	// The generated text has to differ where the keys do: the reduced back end gets no discard for
	// the same dither mode that produces one on the full back end.
	EXPECT_EQ(code_of(reduced).find("discard"), std::string::npos);
	EXPECT_NE(code_of(full).find("discard"), std::string::npos);
	EXPECT_NE(code_of(forced).find(",vertex_lighting"), std::string::npos);
	EXPECT_EQ(code_of(full).find(",vertex_lighting"), std::string::npos);
}

TEST_F(SpatialMaterialTest, ForcedVertexShadingIsReadOnceAtConstruction) {
	settings->set_setting("rendering/quality/shading/force_vertex_shading", true);
	const Ref<SpatialMaterial> before = make();
	// The setting is off again before the only flush. If it were read while generating the code,
	// both materials would come out without vertex lighting, so the difference below can only come
	// from construction time.
	settings->set_setting("rendering/quality/shading/force_vertex_shading", false);
	const Ref<SpatialMaterial> after = make();
	SpatialMaterial::flush_dirty_materials();
	EXPECT_NE(code_of(before).find(",vertex_lighting"), std::string::npos);
	EXPECT_NE(code_of(before).find("\tROUGHNESS=roughness;\n"), std::string::npos);
	EXPECT_EQ(code_of(after).find(",vertex_lighting"), std::string::npos);
}

// ---- The shader cache ----

TEST_F(SpatialMaterialTest, DefaultMaterialsShareOneGeneratedShader) {
	const Ref<SpatialMaterial> a = make("a");
	EXPECT_EQ(a->get_applied_key(), SpatialMaterial::INVALID_KEY);
	// Bit 46 lies between the specular field, which ends at bit 45, and the deep parallax bit at
	// 47. No switch or mode sets it, so a real key can't equal it and the first flush always sees
	// a change.
	EXPECT_EQ(SpatialMaterial::INVALID_KEY, Key(1) << 46);
	EXPECT_TRUE(a->is_queued());
	SpatialMaterial::flush_dirty_materials();
	EXPECT_FALSE(a->is_queued());
	EXPECT_EQ(SpatialMaterial::get_cached_users(a->get_applied_key()), 1);
	EXPECT_EQ(count("shader_set_code"), 1);
	// The name is read back from the server because it is handed out when the shader is made. The
	// second material must be given this same name.
	const std::string shader = name(vs->material_get_shader(a->get_rid()));
	EXPECT_EQ(take("material_set_shader"), std::vector<std::string>({ "material_set_shader a " + shader }));

	const Ref<SpatialMaterial> b = make("b");
	SpatialMaterial::flush_dirty_materials();
	EXPECT_EQ(b->get_applied_key(), a->get_applied_key());
	EXPECT_EQ(SpatialMaterial::get_cached_users(a->get_applied_key()), 2);
	// The take above emptied the log, so zero means that the second material found the cached
	// shader and generated nothing. It still needs one material_set_shader call of its own.
	EXPECT_EQ(count("shader_set_code"), 0);
	EXPECT_EQ(count("material_set_shader"), 1);
	EXPECT_EQ(log.with_prefix("material_set_shader"), std::vector<std::string>({ "material_set_shader b " + shader }));
}

// A shared sprite material is made once per set of switches and handed out again until
// the set is finished; after that the same switches make a new one.
TEST_F(SpatialMaterialTest, SharedSpriteMaterialsAreKeptUntilFinishedThenMadeAfresh) {
	// No flush is called in this test, yet the shader assignment is in the log right after the
	// call. A shared material is therefore ready to use when its RID is returned.
	const RID a = SM::get_shared_sprite_material(false, true, true, false, false);
	ASSERT_TRUE(a.is_valid());
	EXPECT_EQ(count("material_set_shader"), 1);
	log.events.clear();
	// The five switches together pick the material. Asking again with the same ones has to return
	// the same RID, while changing just the first, as the next call does, gives another.
	EXPECT_EQ(SM::get_shared_sprite_material(false, true, true, false, false), a);
	const RID shaded = SM::get_shared_sprite_material(true, true, true, false, false);
	EXPECT_NE(shaded, a);
	EXPECT_EQ(count("material_set_shader"), 1); // only the shaded one is new

	// Finishing drops the shared materials, so the next request has to build one. The test doesn't
	// compare the new RID with the old one; the single material_set_shader call is what shows that
	// it was made again.
	SM::finish_shared_sprite_materials();
	log.events.clear();
	const RID again = SM::get_shared_sprite_material(false, true, true, false, false);
	EXPECT_TRUE(again.is_valid());
	EXPECT_EQ(count("material_set_shader"), 1);
	// Finished once more so that the material made just above doesn't keep its place in the shared
	// cache after this test.
	SM::finish_shared_sprite_materials();
}

// A setter queues as soon as the stored value changes and doesn't look at what was applied before.
// The flush works out the key, finds it equal to the applied one and stops there, so the user
// count stays 1 and nothing reaches the server.
TEST_F(SpatialMaterialTest, ChangeUndoneBeforeTheFlushDoesNothing) {
	const Ref<SpatialMaterial> m = make("m");
	SpatialMaterial::flush_dirty_materials();
	const Key key = m->get_applied_key();
	take();
	m->set_feature(SM::FEATURE_EMISSION, true);
	m->set_feature(SM::FEATURE_EMISSION, false);
	EXPECT_TRUE(m->is_queued());
	SpatialMaterial::flush_dirty_materials();
	EXPECT_FALSE(m->is_queued());
	EXPECT_EQ(m->get_applied_key(), key);
	EXPECT_EQ(take(), std::vector<std::string>());
	EXPECT_EQ(SpatialMaterial::get_cached_users(key), 1);
}

TEST_F(SpatialMaterialTest, LastUserMovingAwayFreesTheOldShaderFirst) {
	const Ref<SpatialMaterial> m = make("m");
	SpatialMaterial::flush_dirty_materials();
	// Key and shader name are noted before the change, because afterwards the material answers
	// only with the new ones and the old cache entry is gone.
	const Key old_key = m->get_applied_key();
	const std::string old_shader = name(vs->material_get_shader(m->get_rid()));
	take();
	m->set_feature(SM::FEATURE_EMISSION, true);
	SpatialMaterial::flush_dirty_materials();
	std::vector<std::string> calls = take();
	const std::string new_shader = name(vs->material_get_shader(m->get_rid()));
	EXPECT_NE(new_shader, old_shader);
	// The old shader goes before the new one is made.
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0], "free " + old_shader);
	// Only the start of the event is compared, since the full shader text follows. The 24 is the
	// 16 characters of "shader_set_code " plus the 8 of " shader_", with the shader's name between
	// them; a 7 character name makes it 31.
	EXPECT_EQ(calls[1].substr(0, 24 + new_shader.size()), "shader_set_code " + new_shader + " shader_");
	EXPECT_EQ(calls[2], "material_set_shader m " + new_shader);
	// An unknown key answers zero users, so this holds although the entry itself has been removed.
	// The cache size of 1 below confirms that the old entry isn't kept around empty.
	EXPECT_EQ(SpatialMaterial::get_cached_users(old_key), 0);
	EXPECT_EQ(SpatialMaterial::get_cached_users(m->get_applied_key()), 1);
	EXPECT_EQ(SpatialMaterial::get_cache_size(), 1);
}

TEST_F(SpatialMaterialTest, DestructionReleasesTheSharedShaderWithItsLastUser) {
	Ref<SpatialMaterial> a = make("a");
	Ref<SpatialMaterial> b = make("b");
	SpatialMaterial::flush_dirty_materials();
	const Key key = a->get_applied_key();
	// Read while the first material is alive, since its RID is freed below and can't be asked any
	// more.
	const std::string shader = name(vs->material_get_shader(a->get_rid()));
	take();
	a.unref();
	// The second material still uses the shader, so the first only detaches itself and frees its
	// own RID. The user count drops from 2 to 1.
	EXPECT_EQ(take(), std::vector<std::string>({ "material_set_shader a none", "free a" }));
	EXPECT_EQ(SpatialMaterial::get_cached_users(key), 1);
	b.unref();
	// The last user frees the shared shader first, then detaches the material and frees it last.
	// The comparison covers the order as well as the calls.
	EXPECT_EQ(take(), std::vector<std::string>({ "free " + shader, "material_set_shader b none", "free b" }));
	EXPECT_EQ(SpatialMaterial::get_cache_size(), 0);
}

// A material that was never flushed still has INVALID_KEY and so holds no cache entry to give
// back: its destruction logs the free and no shader change. It must also leave the dirty list, or
// the flush that follows would work on a destroyed object.
TEST_F(SpatialMaterialTest, DestroyedBeforeItsFirstFlushLeavesTheCacheAlone) {
	Ref<SpatialMaterial> m = make("m");
	take();
	m.unref();
	EXPECT_EQ(take(), std::vector<std::string>({ "free m" }));
	SpatialMaterial::flush_dirty_materials();
	EXPECT_EQ(take(), std::vector<std::string>());
	EXPECT_EQ(SpatialMaterial::get_cache_size(), 0);
}

// ---- The dirty list ----

TEST_F(SpatialMaterialTest, FlushServesTheMostRecentlyQueuedFirst) {
	// Construction queues each material at the front of the list, so the order of creation a, b, c
	// is served as c, b, a. The first one served generates the shader and the others join it,
	// which is why the three events name the same shader.
	const Ref<SpatialMaterial> a = make("a");
	const Ref<SpatialMaterial> b = make("b");
	const Ref<SpatialMaterial> c = make("c");
	// Queueing again does not move a material: a stays where it was linked.
	a->set_feature(SM::FEATURE_RIM, true);
	a->set_feature(SM::FEATURE_RIM, false);
	take();
	SpatialMaterial::flush_dirty_materials();
	const std::string shader = name(vs->material_get_shader(a->get_rid()));
	EXPECT_EQ(take("material_set_shader"), std::vector<std::string>({ "material_set_shader c " + shader, "material_set_shader b " + shader, "material_set_shader a " + shader }));
}

TEST_F(SpatialMaterialTest, ManyChangesCostOneRegeneration) {
	const Ref<SpatialMaterial> m = make("m");
	m->set_feature(SM::FEATURE_EMISSION, true);
	m->set_flag(SM::FLAG_UNSHADED, true);
	m->set_blend_mode(SM::BLEND_MODE_ADD);
	// The metallic slot is one of the two texture slots in the key, so this change counts towards
	// the new shader like the three before it. The material keeps the temporary texture alive.
	m->set_texture(SM::TEXTURE_METALLIC, texture());
	// Setters only mark the material, and the key is worked out once here from the final state.
	// Flushing after each setter would have generated a shader for every intermediate combination.
	SpatialMaterial::flush_dirty_materials();
	EXPECT_EQ(count("shader_set_code"), 1);
	EXPECT_EQ(count("material_set_shader"), 1);
}

// Some setters compare with the stored value and return early, others queue regardless. Both end
// in the same state, since a flush with an unchanged key does nothing; the table pins which setter
// behaves in which way.
TEST_F(SpatialMaterialTest, WhichSettersQueueWhenGivenTheStoredValue) {
	struct Case {
		const char *setter;
		void (*apply)(SM *);
		bool queues;
	} cases[] = {
		{ "set_blend_mode", [](SM *m) { m->set_blend_mode(m->get_blend_mode()); }, false },
		{ "set_depth_draw_mode", [](SM *m) { m->set_depth_draw_mode(m->get_depth_draw_mode()); }, false },
		{ "set_cull_mode", [](SM *m) { m->set_cull_mode(m->get_cull_mode()); }, false },
		{ "set_diffuse_mode", [](SM *m) { m->set_diffuse_mode(m->get_diffuse_mode()); }, false },
		{ "set_specular_mode", [](SM *m) { m->set_specular_mode(m->get_specular_mode()); }, false },
		{ "set_detail_uv", [](SM *m) { m->set_detail_uv(m->get_detail_uv()); }, false },
		{ "set_emission_operator", [](SM *m) { m->set_emission_operator(m->get_emission_operator()); }, false },
		{ "set_feature", [](SM *m) { m->set_feature(SM::FEATURE_DETAIL, false); }, false },
		{ "set_flag", [](SM *m) { m->set_flag(SM::FLAG_FIXED_SIZE, false); }, false },
		{ "set_detail_blend_mode", [](SM *m) { m->set_detail_blend_mode(m->get_detail_blend_mode()); }, true },
		{ "set_billboard_mode", [](SM *m) { m->set_billboard_mode(m->get_billboard_mode()); }, true },
		{ "set_distance_fade", [](SM *m) { m->set_distance_fade(m->get_distance_fade()); }, true },
		{ "set_proximity_fade", [](SM *m) { m->set_proximity_fade(false); }, true },
		{ "set_grow_enabled", [](SM *m) { m->set_grow_enabled(false); }, true },
		{ "set_depth_deep_parallax", [](SM *m) { m->set_depth_deep_parallax(false); }, true },
		{ "set_texture", [](SM *m) { m->set_texture(SM::TEXTURE_ALBEDO, Ref<Texture>()); }, true },
		// Values never queue.
		{ "set_albedo", [](SM *m) { m->set_albedo(Color(1, 0, 0)); }, false },
		{ "set_line_width", [](SM *m) { m->set_line_width(3); }, false },
		{ "set_depth_deep_parallax_flip_tangent", [](SM *m) { m->set_depth_deep_parallax_flip_tangent(true); }, false },
		{ "set_roughness_texture_channel", [](SM *m) { m->set_roughness_texture_channel(SM::TEXTURE_CHANNEL_ALPHA); }, false },
		{ "set_particles_anim_loop", [](SM *m) { m->set_particles_anim_loop(true); }, false },
	};
	for (const Case &c : cases) {
		const Ref<SpatialMaterial> m = make();
		// Construction already queued the material. Without this flush is_queued would be true for
		// each case, whatever the setter did.
		SpatialMaterial::flush_dirty_materials();
		c.apply(m.ptr());
		EXPECT_EQ(m->is_queued(), c.queues) << c.setter;
		SpatialMaterial::flush_dirty_materials();
	}
}

// Each bad index must give one report, named after the setter or getter, and leave the material
// untouched. Negative numbers are covered as well as numbers equal to or above the limit, because
// casts let any integer in.
TEST_F(SpatialMaterialTest, OutOfRangeIndicesAndModesAreReportedAndChangeNothing) {
	const Ref<SpatialMaterial> m = make();
	SpatialMaterial::flush_dirty_materials();
	const Key key = m->get_applied_key();
	take();
	struct Case {
		const char *function;
		// The expected text has the argument's name and value, then the limit as it is written in
		// the check and its value. A limit written as a plain number therefore appears twice, as
		// in (5 = 5), and renaming an argument in the material changes these strings.
		const char *condition;
		void (*apply)(SM *);
	} cases[] = {
		{ "set_flag", "Index p_flag = 19 is out of bounds (FLAG_MAX = 19).", [](SM *m) { m->set_flag(SM::Flags(19), true); } },
		{ "get_flag", "Index p_flag = -1 is out of bounds (FLAG_MAX = 19).", [](SM *m) { EXPECT_FALSE(m->get_flag(SM::Flags(-1))); } },
		{ "set_feature", "Index p_feature = 12 is out of bounds (FEATURE_MAX = 12).", [](SM *m) { m->set_feature(SM::Feature(12), true); } },
		{ "get_feature", "Index p_feature = 12 is out of bounds (FEATURE_MAX = 12).", [](SM *m) { EXPECT_FALSE(m->get_feature(SM::Feature(12))); } },
		{ "set_texture", "Index p_param = 16 is out of bounds (TEXTURE_MAX = 16).", [](SM *m) { m->set_texture(SM::TextureParam(16), Ref<Texture>()); } },
		{ "get_texture", "Index p_param = 16 is out of bounds (TEXTURE_MAX = 16).", [](SM *m) { EXPECT_TRUE(m->get_texture(SM::TextureParam(16)).is_null()); } },
		{ "set_metallic_texture_channel", "Index p_channel = 5 is out of bounds (5 = 5).", [](SM *m) { m->set_metallic_texture_channel(SM::TextureChannel(5)); } },
		{ "set_roughness_texture_channel", "Index p_channel = -1 is out of bounds (5 = 5).", [](SM *m) { m->set_roughness_texture_channel(SM::TextureChannel(-1)); } },
		{ "set_ao_texture_channel", "Index p_channel = 9 is out of bounds (5 = 5).", [](SM *m) { m->set_ao_texture_channel(SM::TextureChannel(9)); } },
		{ "set_refraction_texture_channel", "Index p_channel = 5 is out of bounds (5 = 5).", [](SM *m) { m->set_refraction_texture_channel(SM::TextureChannel(5)); } },
		// Modes outside their enumerations would give a broken render mode line or the key of
		// another mode.
		{ "set_detail_uv", "Index p_mode = 2 is out of bounds (2 = 2).", [](SM *m) { m->set_detail_uv(SM::DetailUV(2)); } },
		{ "set_blend_mode", "Index p_mode = 4 is out of bounds (4 = 4).", [](SM *m) { m->set_blend_mode(SM::BlendMode(4)); } },
		{ "set_detail_blend_mode", "Index p_mode = 5 is out of bounds (4 = 4).", [](SM *m) { m->set_detail_blend_mode(SM::BlendMode(5)); } },
		{ "set_depth_draw_mode", "Index p_mode = 4 is out of bounds (4 = 4).", [](SM *m) { m->set_depth_draw_mode(SM::DepthDrawMode(4)); } },
		{ "set_cull_mode", "Index p_mode = 3 is out of bounds (3 = 3).", [](SM *m) { m->set_cull_mode(SM::CullMode(3)); } },
		{ "set_diffuse_mode", "Index p_mode = -2 is out of bounds (5 = 5).", [](SM *m) { m->set_diffuse_mode(SM::DiffuseMode(-2)); } },
		{ "set_specular_mode", "Index p_mode = 8 is out of bounds (5 = 5).", [](SM *m) { m->set_specular_mode(SM::SpecularMode(8)); } },
		{ "set_billboard_mode", "Index p_mode = 4 is out of bounds (4 = 4).", [](SM *m) { m->set_billboard_mode(SM::BillboardMode(4)); } },
		{ "set_emission_operator", "Index p_mode = 2 is out of bounds (2 = 2).", [](SM *m) { m->set_emission_operator(SM::EmissionOperator(2)); } },
		{ "set_distance_fade", "Index p_mode = 4 is out of bounds (4 = 4).", [](SM *m) { m->set_distance_fade(SM::DistanceFadeMode(4)); } },
	};
	for (const Case &c : cases) {
		// A new capture for each case starts from zero reports, so the count belongs to this call
		// alone.
		ReportCapture capture;
		c.apply(m.ptr());
		// Has to be fatal, as last() below needs a captured report to return.
		ASSERT_EQ(capture.count(), 1u) << c.function;
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_NE(capture.last().file.find("scene/resources/material"), std::string::npos);
		EXPECT_FALSE(m->is_queued()) << c.function;
	}
	// None of the rejected calls got as far as the server. The check of the index has to come
	// before the value is stored or sent, or an event would show up here.
	EXPECT_EQ(take(), std::vector<std::string>());
	SpatialMaterial::flush_dirty_materials();
	EXPECT_EQ(m->get_applied_key(), key);
	EXPECT_EQ(m->get_blend_mode(), SM::BLEND_MODE_MIX);
	EXPECT_EQ(m->get_billboard_mode(), SM::BILLBOARD_DISABLED);
	EXPECT_EQ(m->get_metallic_texture_channel(), SM::TEXTURE_CHANNEL_RED);

	// A stored value goes through the same setter.
	ReportCapture capture;
	// There are three cull modes, so 7 is refused and the default is kept. A damaged or newer
	// resource file reaches the material by this same route, through the property's name.
	m->set("params_cull_mode", 7);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(m->get_cull_mode(), SM::CULL_BACK);
}

// ---- Parameters ----

TEST_F(SpatialMaterialTest, ConstructionSendsEveryValueInOrder) {
	const Ref<SpatialMaterial> m = make();
	std::vector<std::string> sent;
	for (const std::string &e : log.events) {
		// The two lengths are those of the event names with their trailing space, 19 and 24, so
		// that a longer event name with the same beginning can't match.
		if (e.compare(0, 19, "material_set_param ") == 0 || e.compare(0, 24, "material_set_line_width ") == 0) {
			// Events read as call, material, parameter, value, so the parameter starts after the
			// second space. In "material_set_param material1 albedo ..." the spaces are at 18 and
			// 28, and the name is cut from 29 up to the next space.
			const size_t name_at = e.find(' ', e.find(' ') + 1) + 1;
			sent.push_back(e.compare(0, 19, "material_set_param ") == 0 ? e.substr(name_at, e.find(' ', name_at) - name_at) : "(line width)");
		}
	}
	// The whole list is compared, so a value that is missing, sent twice or moved fails. It has 39
	// parameters and the line width, which has a server call of its own. No texture appears,
	// because a new material's slots are empty and are not sent.
	const std::vector<std::string> expected = { "albedo", "specular", "roughness", "metallic", "emission",
		"emission_energy", "normal_scale", "rim", "rim_tint", "clearcoat", "clearcoat_gloss", "anisotropy_ratio",
		"depth_scale", "subsurface_scattering_strength", "transmission", "refraction", "(line width)", "point_size",
		"uv1_offset", "uv1_scale", "uv1_blend_sharpness", "uv2_offset", "uv2_scale", "uv2_blend_sharpness",
		"particles_anim_h_frames", "particles_anim_v_frames", "particles_anim_loop", "alpha_scissor_threshold",
		"proximity_fade_distance", "distance_fade_min", "distance_fade_max", "ao_light_affect",
		"metallic_texture_channel", "roughness_texture_channel", "ao_texture_channel", "refraction_texture_channel",
		"grow", "depth_min_layers", "depth_max_layers", "depth_flip" };
	EXPECT_EQ(sent, expected);
	// material1 is the label of the first material made without a name. The last figure is the
	// default width.
	EXPECT_EQ(log.with_prefix("material_set_line_width"), std::vector<std::string>({ "material_set_line_width material1 1" }));
	// Nothing about the shader until the flush.
	EXPECT_EQ(count("shader_"), 0);
	EXPECT_EQ(count("material_set_shader"), 0);
}

TEST_F(SpatialMaterialTest, ANewMaterialAnswersItsDefaults) {
	const Ref<SpatialMaterial> m = make();
	for (int i = 0; i < SM::FEATURE_MAX; i++) {
		EXPECT_FALSE(m->get_feature(SM::Feature(i)));
	}
	for (int i = 0; i < SM::FLAG_MAX; i++) {
		EXPECT_FALSE(m->get_flag(SM::Flags(i)));
	}
	for (int i = 0; i < SM::TEXTURE_MAX; i++) {
		EXPECT_TRUE(m->get_texture(SM::TextureParam(i)).is_null());
	}
	// The getters are called by name, so the table tests their registration along with the
	// defaults. Where a default has no exact binary form the expected value is widened from float:
	// 0.05f becomes about 0.0500000007 as a double and wouldn't equal 0.05. Modes and channels
	// come back as plain integers.
	const struct {
		const char *getter;
		Variant value;
	} defaults[] = { { "get_albedo", Color(1, 1, 1, 1) }, { "get_specular", 0.5 }, { "get_metallic", 0.0 },
		{ "get_roughness", 1.0 }, { "get_emission", Color(0, 0, 0, 1) }, { "get_emission_energy", 1.0 },
		{ "get_normal_scale", 1.0 }, { "get_rim", 1.0 }, { "get_rim_tint", 0.5 }, { "get_clearcoat", 1.0 },
		{ "get_clearcoat_gloss", 0.5 }, { "get_anisotropy", 0.0 }, { "get_depth_scale", double(0.05f) },
		{ "get_subsurface_scattering_strength", 0.0 }, { "get_transmission", Color(0, 0, 0, 1) },
		{ "get_refraction", double(0.05f) }, { "get_line_width", 1.0 }, { "get_point_size", 1.0 },
		{ "get_alpha_scissor_threshold", double(0.98f) }, { "is_grow_enabled", false }, { "get_ao_light_affect", 0.0 },
		{ "get_grow", 0.0 }, { "get_particles_anim_h_frames", 1 }, { "get_particles_anim_v_frames", 1 },
		{ "get_particles_anim_loop", false }, { "get_uv1_scale", Vector3(1, 1, 1) }, { "get_uv1_offset", Vector3() },
		{ "get_uv1_triplanar_blend_sharpness", 1.0 }, { "get_uv2_scale", Vector3(1, 1, 1) },
		{ "get_uv2_offset", Vector3() }, { "get_uv2_triplanar_blend_sharpness", 1.0 }, { "get_detail_uv", 0 },
		{ "is_depth_deep_parallax_enabled", false }, { "get_depth_deep_parallax_min_layers", 8 },
		{ "get_depth_deep_parallax_max_layers", 32 }, { "get_depth_deep_parallax_flip_tangent", false },
		{ "get_depth_deep_parallax_flip_binormal", false }, { "is_proximity_fade_enabled", false },
		{ "get_proximity_fade_distance", 1.0 }, { "get_distance_fade", 0 }, { "get_distance_fade_max_distance", 10.0 },
		{ "get_distance_fade_min_distance", 0.0 }, { "get_blend_mode", 0 }, { "get_detail_blend_mode", 0 },
		{ "get_depth_draw_mode", 0 }, { "get_cull_mode", 0 }, { "get_specular_mode", 0 }, { "get_diffuse_mode", 0 },
		{ "get_billboard_mode", 0 }, { "get_emission_operator", 0 }, { "get_metallic_texture_channel", 0 },
		{ "get_roughness_texture_channel", 0 }, { "get_ao_texture_channel", 0 }, { "get_refraction_texture_channel", 0 } };
	for (const auto &d : defaults) {
		EXPECT_EQ(m->call(d.getter), d.value) << d.getter;
	}
	EXPECT_TRUE(m->can_do_next_pass());
	EXPECT_EQ(m->get_shader_mode(), Shader::MODE_SPATIAL);
	EXPECT_EQ(text(m->get_class()), "SpatialMaterial");
	// This differs from the class's own name above. The header of a saved .tres file still carries
	// SpatialMaterial, as ASavedMaterialHoldsOnlyWhatItSwitchedOn shows.
	EXPECT_EQ(text(m->get_saved_class()), "Material");
	for (const char *base : { "SpatialMaterial", "Material", "Resource", "Reference", "Object" }) {
		EXPECT_TRUE(m->is_class(base)) << base;
	}
}

TEST_F(SpatialMaterialTest, ValueSettersSendTheirParameterAtOnce) {
	const Ref<SpatialMaterial> m = make();
	// Empties the queue, so that a later is_queued can only be true because of a value setter.
	SpatialMaterial::flush_dirty_materials();
	// The values differ from the defaults, so a setter that did nothing would be caught by its
	// getter. They are also exact in binary, as 0.125 and -1.5 are, so they come back equal after
	// passing through a float. The parameter is listed apart because its name may differ from the
	// setter's, as with anisotropy and anisotropy_ratio.
	const struct {
		const char *setter;
		const char *getter;
		const char *param;
		Variant value;
	} cases[] = {
		{ "set_albedo", "get_albedo", "albedo", Color(0.5, 0.25, 1, 0.75) },
		{ "set_specular", "get_specular", "specular", 0.25 },
		{ "set_metallic", "get_metallic", "metallic", 0.75 },
		{ "set_roughness", "get_roughness", "roughness", 0.125 },
		{ "set_emission", "get_emission", "emission", Color(1, 0.5, 0) },
		{ "set_emission_energy", "get_emission_energy", "emission_energy", 4.0 },
		{ "set_normal_scale", "get_normal_scale", "normal_scale", -2.0 },
		{ "set_rim", "get_rim", "rim", 0.5 },
		{ "set_rim_tint", "get_rim_tint", "rim_tint", 0.25 },
		{ "set_clearcoat", "get_clearcoat", "clearcoat", 0.5 },
		{ "set_clearcoat_gloss", "get_clearcoat_gloss", "clearcoat_gloss", 0.75 },
		{ "set_anisotropy", "get_anisotropy", "anisotropy_ratio", -0.5 },
		{ "set_depth_scale", "get_depth_scale", "depth_scale", 2.0 },
		{ "set_subsurface_scattering_strength", "get_subsurface_scattering_strength", "subsurface_scattering_strength", 0.5 },
		{ "set_transmission", "get_transmission", "transmission", Color(0, 1, 0) },
		{ "set_refraction", "get_refraction", "refraction", 0.5 },
		{ "set_point_size", "get_point_size", "point_size", 3.0 },
		{ "set_uv1_scale", "get_uv1_scale", "uv1_scale", Vector3(2, 3, 4) },
		{ "set_uv1_offset", "get_uv1_offset", "uv1_offset", Vector3(0.5, 0, -1) },
		{ "set_uv1_triplanar_blend_sharpness", "get_uv1_triplanar_blend_sharpness", "uv1_blend_sharpness", 8.0 },
		{ "set_uv2_scale", "get_uv2_scale", "uv2_scale", Vector3(5, 6, 7) },
		{ "set_uv2_offset", "get_uv2_offset", "uv2_offset", Vector3(1, 1, 1) },
		{ "set_uv2_triplanar_blend_sharpness", "get_uv2_triplanar_blend_sharpness", "uv2_blend_sharpness", 0.5 },
		{ "set_particles_anim_h_frames", "get_particles_anim_h_frames", "particles_anim_h_frames", 4 },
		{ "set_particles_anim_v_frames", "get_particles_anim_v_frames", "particles_anim_v_frames", 3 },
		{ "set_particles_anim_loop", "get_particles_anim_loop", "particles_anim_loop", true },
		{ "set_depth_deep_parallax_min_layers", "get_depth_deep_parallax_min_layers", "depth_min_layers", 2 },
		{ "set_depth_deep_parallax_max_layers", "get_depth_deep_parallax_max_layers", "depth_max_layers", 64 },
		{ "set_grow", "get_grow", "grow", -1.5 },
		{ "set_ao_light_affect", "get_ao_light_affect", "ao_light_affect", 0.5 },
		{ "set_alpha_scissor_threshold", "get_alpha_scissor_threshold", "alpha_scissor_threshold", 0.5 },
		{ "set_proximity_fade_distance", "get_proximity_fade_distance", "proximity_fade_distance", 8.0 },
		{ "set_distance_fade_max_distance", "get_distance_fade_max_distance", "distance_fade_max", 100.0 },
		{ "set_distance_fade_min_distance", "get_distance_fade_min_distance", "distance_fade_min", 2.0 },
	};
	for (const auto &c : cases) {
		take();
		m->call(c.setter, c.value);
		// Exactly one parameter may be sent. More would mean that the setter also resends values
		// which haven't changed.
		EXPECT_EQ(count("material_set_param"), 1) << c.setter;
		// Asks the server rather than the material, so a value that is stored but never sent, or
		// sent under another name, fails here. The getter is checked separately below.
		EXPECT_EQ(vs->material_get_param(m->get_rid(), c.param), c.value) << c.setter;
		EXPECT_EQ(m->call(c.getter), c.value) << c.getter;
		EXPECT_FALSE(m->is_queued()) << c.setter;
	}
	// The line width is no shader parameter.
	take();
	m->set_line_width(2.5);
	EXPECT_EQ(take(), std::vector<std::string>({ "material_set_line_width " + name(m->get_rid()) + " 2.5" }));
	EXPECT_EQ(m->get_line_width(), 2.5f);
}

// The tangent and binormal flips share the parameter depth_flip, with tangent in x and binormal in
// y, and -1 meaning flipped. Either setter has to send both halves: with tangent already on,
// turning binormal on must give (-1, -1), not (1, -1).
TEST_F(SpatialMaterialTest, BothDepthFlipsTravelTogether) {
	const Ref<SpatialMaterial> m = make();
	const auto flip = [&]() { return Vector2(vs->material_get_param(m->get_rid(), "depth_flip")); };
	EXPECT_EQ(flip(), Vector2(1, 1));
	m->set_depth_deep_parallax_flip_tangent(true);
	EXPECT_EQ(flip(), Vector2(-1, 1));
	m->set_depth_deep_parallax_flip_binormal(true);
	EXPECT_EQ(flip(), Vector2(-1, -1));
	m->set_depth_deep_parallax_flip_tangent(false);
	EXPECT_EQ(flip(), Vector2(1, -1));
	m->set_depth_deep_parallax_flip_binormal(false);
	EXPECT_EQ(flip(), Vector2(1, 1));
}

TEST_F(SpatialMaterialTest, ChannelsAreSentAsSelectionVectors) {
	const Ref<SpatialMaterial> m = make();
	// A channel is sent as four weights, carried in a plane as normal x, y, z and d for red,
	// green, blue and alpha. The fifth choice averages red, green and blue with a third each and
	// gives alpha no weight.
	const Plane expected[] = { Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 0), Plane(0, 0, 0, 1),
		Plane(0.3333333f, 0.3333333f, 0.3333333f, 0) };
	for (int channel = 0; channel < 5; channel++) {
		m->set_metallic_texture_channel(SM::TextureChannel(channel));
		m->set_roughness_texture_channel(SM::TextureChannel(channel));
		m->set_ao_texture_channel(SM::TextureChannel(channel));
		m->set_refraction_texture_channel(SM::TextureChannel(channel));
		for (const char *param : { "metallic_texture_channel", "roughness_texture_channel", "ao_texture_channel",
					 "refraction_texture_channel" }) {
			const Plane sent = vs->material_get_param(m->get_rid(), param);
			// The parts are compared exactly, without a tolerance, so the sent third has to be
			// this same float.
			EXPECT_EQ(sent.normal.x, expected[channel].normal.x) << param << channel;
			EXPECT_EQ(sent.normal.y, expected[channel].normal.y) << param << channel;
			EXPECT_EQ(sent.normal.z, expected[channel].normal.z) << param << channel;
			EXPECT_EQ(sent.d, expected[channel].d) << param << channel;
		}
		EXPECT_EQ(int(m->get_ao_texture_channel()), channel);
	}
	EXPECT_EQ(Plane(vs->material_get_param(m->get_rid(), "roughness_texture_channel")).normal.x, 0.3333333f);
}

TEST_F(SpatialMaterialTest, TexturesAreSentAndQueued) {
	const Ref<SpatialMaterial> m = make();
	SpatialMaterial::flush_dirty_materials();
	const Ref<ImageTexture> t = texture();
	// The names are in the order of the slots' enumeration, as the loop uses one index for both. A
	// slot inserted in the middle shifts the names after it.
	const char *const names[] = { "texture_albedo", "texture_metallic", "texture_roughness", "texture_emission",
		"texture_normal", "texture_rim", "texture_clearcoat", "texture_flowmap", "texture_ambient_occlusion",
		"texture_depth", "texture_subsurface_scattering", "texture_transmission", "texture_refraction",
		"texture_detail_mask", "texture_detail_albedo", "texture_detail_normal" };
	for (int slot = 0; slot < SM::TEXTURE_MAX; slot++) {
		m->set_texture(SM::TextureParam(slot), t);
		// The server gets the texture's RID, while the material holds the reference that keeps the
		// texture alive.
		EXPECT_EQ(RID(vs->material_get_param(m->get_rid(), names[slot])), t->get_rid()) << names[slot];
		EXPECT_EQ(m->get_texture(SM::TextureParam(slot)), Ref<Texture>(t));
		EXPECT_TRUE(m->is_queued());
		EXPECT_EQ(text(SpatialMaterial::shader_param_names()->texture_names[slot]), names[slot]);
	}
	// One reference is t itself and 16 are the material's slots. Clearing the albedo slot must
	// give one back, which makes the 16 checked below.
	EXPECT_EQ(t->get_reference_count(), 17);
	m->set_texture(SM::TEXTURE_ALBEDO, Ref<Texture>());
	// An emptied slot is sent as an invalid RID and not as a null value, so the parameter keeps
	// its type.
	EXPECT_EQ(vs->material_get_param(m->get_rid(), "texture_albedo").get_type(), Variant::_RID);
	EXPECT_FALSE(RID(vs->material_get_param(m->get_rid(), "texture_albedo")).is_valid());
	EXPECT_EQ(t->get_reference_count(), 16);
	// Through the property, a value that is no texture leaves the slot empty.
	const Ref<SpatialMaterial> other = make();
	// The material passed here stands for any object of the wrong class. It is dropped without
	// being stored, and the slot stays null.
	other->set("albedo_texture", m);
	EXPECT_TRUE(other->get_texture(SM::TEXTURE_ALBEDO).is_null());
}

// ---- Registration ----

TEST_F(SpatialMaterialTest, TheClassRegistersMethodsPropertiesAndConstantsInOrder) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("SpatialMaterial", &methods, true);
	EXPECT_EQ(methods.size(), 114);
	List<MethodSignature> signals;
	ClassDB::get_signal_list("SpatialMaterial", &signals, true);
	EXPECT_EQ(signals.size(), 0);

	List<PropertyInfo> list;
	ClassDB::get_property_list("SpatialMaterial", &list, true);
	std::vector<std::string> groups;
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// Groups and properties share one list and differ in their usage bit. A group's hint
		// string holds the prefix its members' names begin with, so the order of registration
		// decides what falls under which heading.
		if (e->get().usage & PROPERTY_USAGE_GROUP) {
			groups.push_back(text(e->get().name) + "(" + text(e->get().hint_string) + ")");
		} else {
			names.push_back(text(e->get().name));
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << names.back();
		}
	}
	EXPECT_EQ(groups, std::vector<std::string>({ "Flags(flags_)", "Vertex Color(vertex_color)", "Parameters(params_)", "Particles Anim(particles_anim_)", "Albedo(albedo_)", "Metallic(metallic_)", "Roughness(roughness_)", "Emission(emission_)", "NormalMap(normal_)", "Rim(rim_)", "Clearcoat(clearcoat_)", "Anisotropy(anisotropy_)", "Ambient Occlusion(ao_)", "Depth(depth_)", "Subsurf Scatter(subsurf_scatter_)", "Transmission(transmission_)", "Refraction(refraction_)", "Detail(detail_)", "UV1(uv1_)", "UV2(uv2_)", "Proximity Fade(proximity_fade_)", "Distance Fade(distance_fade_)" }));
	// Fatal because names[12] is read below. The count leaves out the 22 groups.
	ASSERT_EQ(names.size(), 101u);
	EXPECT_EQ(names.front(), "flags_transparent");
	EXPECT_EQ(names[12], "vertex_color_use_as_albedo");
	EXPECT_EQ(names.back(), "distance_fade_max_distance");
	// Turns a name into its place in the registration order, so that the checks below can pin
	// which of two properties comes first without fixing their exact positions.
	const auto at = [&names](const char *p_name) { return std::find(names.begin(), names.end(), p_name) - names.begin(); };
	EXPECT_LT(at("distance_fade_min_distance"), at("distance_fade_max_distance"));
	EXPECT_LT(at("detail_mask"), at("detail_blend_mode"));
	EXPECT_LT(at("ao_texture"), at("ao_on_uv2"));

	// Flags by name map to their indices, whatever the registration order.
	const Ref<SpatialMaterial> m = make();
	m->set("flags_unshaded", true);
	EXPECT_TRUE(m->get_flag(SM::FLAG_UNSHADED));
	m->set("flags_world_triplanar", true);
	EXPECT_TRUE(m->get_flag(SM::FLAG_TRIPLANAR_USE_WORLD));
	m->set_feature(SM::FEATURE_EMISSION, true);
	// Switching by enumeration and reading by name must meet in the same feature, which shows that
	// the property carries the right index.
	EXPECT_EQ(m->get("emission_enabled"), Variant(true));
	EXPECT_EQ(m->get("flags_transparent"), Variant(false));

	// The registry keeps constants by name, without an order.
	List<String> constants;
	ClassDB::get_integer_constant_list("SpatialMaterial", &constants, true);
	EXPECT_EQ(constants.size(), 88);
	std::map<std::string, int> flag_values;
	for (const List<String>::Element *e = constants.front(); e; e = e->next()) {
		if (e->get().begins_with("FLAG_")) {
			flag_values[text(e->get())] = ClassDB::get_integer_constant("SpatialMaterial", e->get());
		}
	}
	// The 19 flags and FLAG_MAX, which shares the prefix.
	EXPECT_EQ(flag_values.size(), 20u);
	// These numbers are also offsets into the key. FLAG_TRIPLANAR_USE_WORLD is 10 and sets bit 29,
	// which is 19 plus 10.
	EXPECT_EQ(flag_values["FLAG_TRIPLANAR_USE_WORLD"], 10);
	EXPECT_EQ(flag_values["FLAG_AO_ON_UV2"], 11);
	EXPECT_EQ(flag_values["FLAG_ENSURE_CORRECT_NORMALS"], 16);
	EXPECT_EQ(flag_values["FLAG_DISABLE_AMBIENT_LIGHT"], 17);
	EXPECT_EQ(ClassDB::get_integer_constant("SpatialMaterial", "FLAG_MAX"), 19);
	EXPECT_EQ(ClassDB::get_integer_constant("SpatialMaterial", "FEATURE_MAX"), 12);
	EXPECT_EQ(ClassDB::get_integer_constant("SpatialMaterial", "TEXTURE_MAX"), 16);
	EXPECT_EQ(ClassDB::get_integer_constant("SpatialMaterial", "DEPTH_DRAW_ALPHA_OPAQUE_PREPASS"), 3);
	// The constant is looked up by exactly this spelling, so a change of the registered name
	// breaks scripts that use it as well as this check.
	EXPECT_EQ(ClassDB::get_integer_constant("SpatialMaterial", "FEATURE_SUBSURACE_SCATTERING"), 8);
	EXPECT_TRUE(ClassDB::can_instance("SpatialMaterial"));
}

// ---- Property visibility ----

class SpatialMaterialUsageTest : public SpatialMaterialTest {
protected:
	// Maps the name of each property at the SpatialMaterial level to the usage this particular
	// material reports for it. The full list runs through several classes, each opened by a
	// category entry, so inside is switched on at this class's category and off at the next one.
	// Groups are left out, as their usage follows other rules.
	std::map<std::string, uint32_t> usages(const Ref<SpatialMaterial> &p_m) {
		List<PropertyInfo> list;
		p_m->get_property_list(&list);
		std::map<std::string, uint32_t> out;
		bool inside = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().usage & PROPERTY_USAGE_CATEGORY) {
				inside = e->get().name == "SpatialMaterial";
				continue;
			}
			// The script slot comes after every class level.
			if (inside && !(e->get().usage & PROPERTY_USAGE_GROUP) && e->get().name != "script") {
				out[text(e->get().name)] = e->get().usage;
			}
		}
		return out;
	}
};

// Bit 22. Some properties carry it on top of the normal usage, and hiding one of those may leave
// just this bit. A hidden property's usage is therefore not always 0, and to tell whether one is
// listed the storage bit has to be tested.
const uint32_t MARK = 4194304;
const uint32_t SHOWN = PROPERTY_USAGE_DEFAULT;

TEST_F(SpatialMaterialUsageTest, ADefaultMaterialListsFiftyFiveProperties) {
	const Ref<SpatialMaterial> m = make();
	const std::map<std::string, uint32_t> u = usages(m);
	ASSERT_EQ(u.size(), 101u);
	int listed = 0;
	for (const auto &p : u) {
		// The comparison adds 1 for each property with the storage bit. Testing for a usage other
		// than 0 would also count those left with MARK alone.
		listed += (p.second & PROPERTY_USAGE_STORAGE) != 0;
	}
	EXPECT_EQ(listed, 55);
	// Three outcomes occur: shown, hidden with 0, and hidden with MARK left. depth_scale belongs
	// to a switched off feature and keeps MARK, while depth_min_layers also needs deep parallax
	// and ends at 0.
	const std::map<std::string, uint32_t> expected = {
		{ "depth_enabled", SHOWN | MARK },
		{ "subsurf_scatter_enabled", SHOWN | MARK },
		{ "refraction_enabled", SHOWN | MARK },
		{ "anisotropy_enabled", SHOWN | MARK },
		{ "clearcoat_enabled", SHOWN | MARK },
		{ "emission_enabled", SHOWN },
		{ "normal_enabled", SHOWN },
		{ "flags_transparent", SHOWN },
		{ "params_grow", SHOWN },
		{ "params_grow_amount", 0 },
		{ "params_alpha_scissor_threshold", 0 },
		{ "params_depth_draw_mode", SHOWN },
		{ "metallic", SHOWN },
		{ "metallic_texture_channel", SHOWN },
		{ "roughness_texture", SHOWN },
		{ "emission", 0 },
		{ "emission_energy", 0 },
		{ "depth_scale", MARK },
		{ "depth_min_layers", 0 },
		{ "depth_max_layers", 0 },
		{ "refraction_texture_channel", MARK },
		{ "clearcoat_gloss", MARK },
		{ "anisotropy_flowmap", MARK },
		{ "subsurf_scatter_strength", MARK },
		{ "ao_light_affect", 0 },
		{ "detail_uv_layer", 0 },
		{ "particles_anim_h_frames", 0 },
		{ "proximity_fade_enable", SHOWN },
		{ "proximity_fade_distance", 0 },
		{ "distance_fade_mode", SHOWN },
		{ "distance_fade_min_distance", 0 },
		{ "uv2_triplanar_sharpness", SHOWN },
	};
	for (const auto &e : expected) {
		// at throws when the name is missing, so a renamed property fails the test and isn't taken
		// for a hidden one.
		EXPECT_EQ(u.at(e.first), e.second) << e.first;
	}
}

TEST_F(SpatialMaterialUsageTest, SwitchesModesAndUnshadedShowAndHideTheirGroups) {
	const Ref<SpatialMaterial> m = make();
	m->set_feature(SM::FEATURE_EMISSION, true);
	for (const char *name : { "emission", "emission_energy", "emission_operator", "emission_on_uv2", "emission_texture" }) {
		EXPECT_EQ(usages(m).at(name), SHOWN) << name;
	}
	// Emission is still switched on here. The unshaded flag outranks the feature and hides the
	// group together with its switch.
	m->set_flag(SM::FLAG_UNSHADED, true);
	for (const char *name : { "emission_enabled", "emission", "emission_texture", "metallic", "roughness_texture_channel" }) {
		EXPECT_EQ(usages(m).at(name), 0u) << name;
	}

	// With the features all on, whatever is hidden below is hidden by the unshaded flag and not by
	// a missing switch.
	for (int f = 0; f < SM::FEATURE_MAX; f++) {
		m->set_feature(SM::Feature(f), true);
	}
	std::map<std::string, uint32_t> u = usages(m);
	// Unshaded keeps depth, refraction and detail.
	EXPECT_EQ(u.at("depth_scale"), SHOWN | MARK);
	EXPECT_EQ(u.at("refraction_scale"), SHOWN | MARK);
	EXPECT_EQ(u.at("detail_mask"), SHOWN);
	EXPECT_EQ(u.at("albedo_color"), SHOWN);
	for (const char *name : { "metallic_specular", "roughness", "normal_scale", "rim_tint", "clearcoat_enabled",
				 "anisotropy", "ao_texture", "subsurf_scatter_texture", "transmission" }) {
		EXPECT_EQ(u.at(name) & PROPERTY_USAGE_STORAGE, 0u) << name;
	}
	// The mark survives the unshaded rule's hiding.
	EXPECT_EQ(u.at("clearcoat_enabled"), 0u);

	m->set_flag(SM::FLAG_UNSHADED, false);
	u = usages(m);
	EXPECT_EQ(u.at("depth_deep_parallax"), SHOWN | MARK);
	EXPECT_EQ(u.at("depth_flip_binormal"), SHOWN | MARK);
	EXPECT_EQ(u.at("depth_min_layers"), 0u);
	// The layer counts need two switches: the depth feature, on since the loop above, and deep
	// parallax. Their usage goes from 0 straight to shown with the mark.
	m->set_depth_deep_parallax(true);
	EXPECT_EQ(usages(m).at("depth_max_layers"), SHOWN | MARK);

	const struct {
		void (*apply)(SM *);
		const char *name;
	} shows[] = {
		{ [](SM *p) { p->set_billboard_mode(SM::BILLBOARD_PARTICLES); }, "particles_anim_loop" },
		{ [](SM *p) { p->set_grow_enabled(true); }, "params_grow_amount" },
		{ [](SM *p) { p->set_proximity_fade(true); }, "proximity_fade_distance" },
		{ [](SM *p) { p->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER); }, "distance_fade_max_distance" },
		{ [](SM *p) { p->set_flag(SM::FLAG_USE_ALPHA_SCISSOR, true); }, "params_alpha_scissor_threshold" },
	};
	for (const auto &s : shows) {
		const Ref<SpatialMaterial> fresh = make();
		// Looked at before the switch as well as after, on a material of its own, so the change
		// can only come from this one setter.
		EXPECT_EQ(usages(fresh).at(s.name), 0u) << s.name;
		s.apply(fresh.ptr());
		EXPECT_EQ(usages(fresh).at(s.name), SHOWN) << s.name;
	}
	const Ref<SpatialMaterial> billboard = make();
	// Billboarding alone isn't enough: the animation frames show in the particles mode only.
	billboard->set_billboard_mode(SM::BILLBOARD_ENABLED);
	EXPECT_EQ(usages(billboard).at("particles_anim_h_frames"), 0u);
}

TEST_F(SpatialMaterialUsageTest, HiddenPropertiesStillSetAndReadAndGroupsKeepTheirUsage) {
	const Ref<SpatialMaterial> m = make();
	// Usage governs what is listed and stored, not access. A scene or script can set the colour
	// first and switch emission on later, in either order, without losing the value.
	m->set("emission", Color(1, 0, 0));
	EXPECT_EQ(m->get("emission"), Variant(Color(1, 0, 0)));
	EXPECT_EQ(usages(m).at("emission"), 0u);

	List<PropertyInfo> list;
	m->get_property_list(&list);
	// The count starts at this class's category, so groups of the levels before it don't add to
	// the 22. Hiding works on properties; a group keeps its usage even when everything under it is
	// hidden.
	int groups = 0;
	bool category_seen = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "SpatialMaterial" && (e->get().usage & PROPERTY_USAGE_CATEGORY)) {
			category_seen = true;
		}
		if (category_seen && (e->get().usage & PROPERTY_USAGE_GROUP)) {
			groups++;
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_GROUP)) << text(e->get().name);
		}
	}
	EXPECT_EQ(groups, 22);
	// The Material level comes first, with the next pass listed for storage.
	EXPECT_EQ(usages(m).count("next_pass"), 0u);
	// usages drops the Material level, so the raw list is searched again for next_pass.
	bool next_pass_stored = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		next_pass_stored = next_pass_stored || (e->get().name == "next_pass" && e->get().usage == SHOWN);
	}
	EXPECT_TRUE(next_pass_stored);
}

TEST_F(SpatialMaterialUsageTest, ASavedMaterialHoldsOnlyWhatItSwitchedOn) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	const Ref<SpatialMaterial> m = make();
	// Emission is off at this point, so the material holds this colour but must not write it. The
	// second save has to bring it out without the colour being set again.
	m->set_emission(Color(1, 0, 0));
	m->set_albedo(Color(0, 1, 0));
	ASSERT_EQ(ResourceSaver::save("res://off.tres", m), OK);
	const std::string off = dir.read("off.tres");
	EXPECT_NE(off.find("[zv_resource type=\"SpatialMaterial\""), std::string::npos) << off;
	EXPECT_NE(off.find("albedo_color = Color( 0, 1, 0, 1 )"), std::string::npos) << off;
	// Searches for the bare word, so it covers emission_enabled too. That switch is listed for
	// storage, yet it doesn't appear while it has its default value of false.
	EXPECT_EQ(off.find("emission"), std::string::npos) << off;

	m->set_feature(SM::FEATURE_EMISSION, true);
	ASSERT_EQ(ResourceSaver::save("res://on.tres", m), OK);
	const std::string on = dir.read("on.tres");
	EXPECT_NE(on.find("emission_enabled = true\n"), std::string::npos) << on;
	EXPECT_NE(on.find("emission = Color( 1, 0, 0, 1 )"), std::string::npos) << on;

	// The property list of a default material offers the switch for storage, not the colour.
	const std::map<std::string, uint32_t> u = usages(make());
	EXPECT_TRUE(u.at("emission_enabled") & PROPERTY_USAGE_STORAGE);
	EXPECT_FALSE(u.at("emission") & PROPERTY_USAGE_STORAGE);
}

// ---- Threads ----

// A flush on another thread meets materials being built, changed and destroyed: none of
// them may be refreshed half-built or after its destruction, and every cache user they
// took is given back.
TEST_F(SpatialMaterialTest, MaterialsMadeAndDestroyedWhileAnotherThreadFlushes) {
	// Done before the first material and before the thread starts, so both threads work with the
	// same server throughout.
	use_headless_server();

	std::atomic<bool> stop(false);
	std::thread flusher([&stop]() {
		// The flag is atomic because this thread reads it while the main one writes it. It is
		// captured by reference, so the thread has to be joined before stop goes out of scope.
		while (!stop.load()) {
			SpatialMaterial::flush_dirty_materials();
		}
	});
	// Each material dies at the end of its round, at whatever point the flusher has reached: still
	// queued, being refreshed or already holding a shader. As 12 and 19 share no factor, the pairs
	// of feature and flag repeat only after 228 rounds, which keeps shaders being made and
	// dropped.
	for (int i = 0; i < 2000; i++) {
		Ref<SpatialMaterial> m = make();
		m->set_feature(SM::Feature(i % SM::FEATURE_MAX), true);
		m->set_flag(SM::Flags(i % SM::FLAG_MAX), true);
	}
	stop.store(true);
	flusher.join();
	// Runs after the join, with no material left alive, so anything wrongly left on the dirty list
	// would be met here on a single thread.
	SpatialMaterial::flush_dirty_materials();
	// A leaked user would keep its entry alive. Zero shows that each shader taken on either thread
	// was given back.
	EXPECT_EQ(SpatialMaterial::get_cache_size(), 0);
}

} // namespace

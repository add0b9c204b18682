/*
 * Checks the shader text that SpatialMaterial generates, both as whole texts compared with stored
 * fixtures and as single properties of the text. Each test makes a material through the base
 * fixture, applies settings, flushes the dirty materials and then reads the resulting text with
 * code_of. The whole-text cases sit in one table whose entries carry a function that changes a new
 * material, so adding a case means a table entry plus a fixture of the same name. The other tests
 * pin the size and ending of the default text and the words of its render_mode line. The flush has
 * to follow the last setter, because the text is read back from the server side.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/resources/texture.h"
#include "tests/scene/resources/spatial_material_test_support.h"

using spatial_material_test::read_fixture;
typedef SpatialMaterial SM;

namespace {

class SpatialMaterialTextTest : public spatial_material_test::SpatialFixture {
protected:
	// One texture serves every case of the table: the tests compare shader text, so it is a bare
	// object with no image assigned to it.
	Ref<ImageTexture> texture() {
		Ref<ImageTexture> t;
		t.create_new();
		return t;
	}
};

// The settings of each fixture case (see make_fixtures.py, which writes the expected
// texts): what differs from a new material, and whether the back end is reduced.
struct TextCase {
	// Also the fixture's file name once ".shader" is appended, so renaming a case means renaming
	// its fixture.
	const char *name;
	// Used twice per case: to set up the back end before the material is made, and as the argument
	// of the direct generate_shader_code call. Both must yield the same text.
	bool reduced;
	bool force_vertex_shading;
	// A plain function pointer, so the lambdas in the table cannot capture anything; that is why
	// the texture comes in as a parameter.
	void (*apply)(SM *p_m, const Ref<Texture> &p_texture);
};

// Only switches features on. Whatever is not listed keeps the state of the material passed in, so
// a case describes its full setup only when applied to a new one.
void features(SM *p_m, std::initializer_list<SM::Feature> p_features) {
	for (SM::Feature f : p_features) {
		p_m->set_feature(f, true);
	}
}

void flags(SM *p_m, std::initializer_list<SM::Flags> p_flags) {
	for (SM::Flags f : p_flags) {
		p_m->set_flag(f, true);
	}
}

const TextCase text_cases[] = {
	{ "default", true, false, [](SM *, const Ref<Texture> &) {} },
	{ "default_full", false, false, [](SM *, const Ref<Texture> &) {} },
	{ "refraction_normal_map", true, false,
			[](SM *m, const Ref<Texture> &) {
				features(m, { SM::FEATURE_REFRACTION, SM::FEATURE_NORMAL_MAPPING });
				m->set_depth_draw_mode(SM::DEPTH_DRAW_DISABLED);
			} },
	{ "refraction_transparent", true, false,
			[](SM *m, const Ref<Texture> &) { features(m, { SM::FEATURE_REFRACTION, SM::FEATURE_TRANSPARENT }); } },
	{ "uv1_triplanar", false, false,
			[](SM *m, const Ref<Texture> &t) {
				// World coordinates are combined with triplanar mapping here; the last case of
				// ModesOfTheRenderModeLine sets the world flag alone and expects no trace of it.
				flags(m, { SM::FLAG_UV1_USE_TRIPLANAR, SM::FLAG_TRIPLANAR_USE_WORLD });
				features(m, { SM::FEATURE_NORMAL_MAPPING, SM::FEATURE_EMISSION, SM::FEATURE_RIM, SM::FEATURE_CLEARCOAT, SM::FEATURE_ANISOTROPY, SM::FEATURE_AMBIENT_OCCLUSION, SM::FEATURE_DEPTH_MAPPING, SM::FEATURE_SUBSURACE_SCATTERING, SM::FEATURE_TRANSMISSION, SM::FEATURE_REFRACTION, SM::FEATURE_DETAIL });
				m->set_texture(SM::TEXTURE_METALLIC, t);
				m->set_texture(SM::TEXTURE_ROUGHNESS, t);
			} },
	{ "detail_uv2_triplanar_uv1", true, false,
			[](SM *m, const Ref<Texture> &) {
				flags(m, { SM::FLAG_UV1_USE_TRIPLANAR });
				features(m, { SM::FEATURE_DETAIL });
				m->set_detail_uv(SM::DETAIL_UV_2);
				m->set_detail_blend_mode(SM::BLEND_MODE_ADD);
			} },
	{ "detail_uv2_triplanar_uv2", true, false,
			[](SM *m, const Ref<Texture> &) {
				// Counterpart of the case above: the detail layer stays on UV2, but triplanar
				// mapping moves from UV1 to UV2, and emission and ambient occlusion are read from
				// UV2 as well.
				flags(m, { SM::FLAG_UV2_USE_TRIPLANAR, SM::FLAG_EMISSION_ON_UV2, SM::FLAG_AO_ON_UV2 });
				features(m, { SM::FEATURE_DETAIL, SM::FEATURE_EMISSION, SM::FEATURE_AMBIENT_OCCLUSION });
				m->set_detail_uv(SM::DETAIL_UV_2);
				m->set_detail_blend_mode(SM::BLEND_MODE_MUL);
			} },
	{ "detail_uv2_parallax", false, false,
			[](SM *m, const Ref<Texture> &) {
				features(m, { SM::FEATURE_DETAIL, SM::FEATURE_DEPTH_MAPPING });
				m->set_detail_uv(SM::DETAIL_UV_2);
				m->set_depth_deep_parallax(true);
				m->set_detail_blend_mode(SM::BLEND_MODE_SUB);
			} },
	{ "parallax_reduced", true, false,
			[](SM *m, const Ref<Texture> &) {
				features(m, { SM::FEATURE_DEPTH_MAPPING });
				// Deep parallax is requested on a reduced back end here, on a full one in
				// detail_uv2_parallax, and not at all in parallax_simple.
				m->set_depth_deep_parallax(true);
			} },
	{ "parallax_simple", false, false, [](SM *m, const Ref<Texture> &) { features(m, { SM::FEATURE_DEPTH_MAPPING }); } },
	{ "particle_billboard", true, false,
			[](SM *m, const Ref<Texture> &) { m->set_billboard_mode(SM::BILLBOARD_PARTICLES); } },
	{ "billboard_keep_scale", true, false,
			[](SM *m, const Ref<Texture> &) {
				m->set_billboard_mode(SM::BILLBOARD_ENABLED);
				flags(m, { SM::FLAG_BILLBOARD_KEEP_SCALE });
			} },
	{ "fixed_size_y_billboard", true, false,
			[](SM *m, const Ref<Texture> &) {
				m->set_billboard_mode(SM::BILLBOARD_FIXED_Y);
				flags(m, { SM::FLAG_FIXED_SIZE });
			} },
	{ "fixed_size_y_billboard_keep_scale", true, false,
			[](SM *m, const Ref<Texture> &) {
				m->set_billboard_mode(SM::BILLBOARD_FIXED_Y);
				flags(m, { SM::FLAG_FIXED_SIZE, SM::FLAG_BILLBOARD_KEEP_SCALE });
			} },
	{ "alpha_scissor", true, false, [](SM *m, const Ref<Texture> &) { flags(m, { SM::FLAG_USE_ALPHA_SCISSOR }); } },
	{ "pixel_dither_reduced", true, false,
			[](SM *m, const Ref<Texture> &) { m->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER); } },
	{ "pixel_dither_full", false, false,
			[](SM *m, const Ref<Texture> &) { m->set_distance_fade(SM::DISTANCE_FADE_PIXEL_DITHER); } },
	{ "object_dither_reduced", true, false,
			[](SM *m, const Ref<Texture> &) { m->set_distance_fade(SM::DISTANCE_FADE_OBJECT_DITHER); } },
	{ "object_dither_full", false, false,
			[](SM *m, const Ref<Texture> &) { m->set_distance_fade(SM::DISTANCE_FADE_OBJECT_DITHER); } },
	{ "pixel_alpha_proximity_grow", true, false,
			[](SM *m, const Ref<Texture> &) {
				m->set_distance_fade(SM::DISTANCE_FADE_PIXEL_ALPHA);
				m->set_proximity_fade(true);
				m->set_grow_enabled(true);
			} },
	{ "vertex_color_unshaded", true, false,
			[](SM *m, const Ref<Texture> &) {
				flags(m, { SM::FLAG_UNSHADED, SM::FLAG_ALBEDO_FROM_VERTEX_COLOR, SM::FLAG_SRGB_VERTEX_COLOR, SM::FLAG_ALBEDO_TEXTURE_FORCE_SRGB });
				features(m, { SM::FEATURE_TRANSPARENT });
			} },
	{ "render_flags", true, false,
			[](SM *m, const Ref<Texture> &) {
				flags(m, { SM::FLAG_DISABLE_DEPTH_TEST, SM::FLAG_USE_VERTEX_LIGHTING, SM::FLAG_DONT_RECEIVE_SHADOWS, SM::FLAG_DISABLE_AMBIENT_LIGHT, SM::FLAG_ENSURE_CORRECT_NORMALS, SM::FLAG_USE_SHADOW_TO_OPACITY, SM::FLAG_USE_POINT_SIZE });
				m->set_blend_mode(SM::BLEND_MODE_ADD);
				m->set_cull_mode(SM::CULL_DISABLED);
			} },
	{ "forced_vertex_shading", true, true,
			[](SM *m, const Ref<Texture> &) {
				m->set_emission_operator(SM::EMISSION_OP_MULTIPLY);
				features(m, { SM::FEATURE_EMISSION });
			} },
};

// The first line where two texts part, for a readable failure.
std::string first_difference(const std::string &p_a, const std::string &p_b) {
	size_t i = 0;
	while (i < p_a.size() && i < p_b.size() && p_a[i] == p_b[i]) {
		i++;
	}
	// The search starts one before the difference, so a newline that is itself the differing
	// character does not count as the line's start. With "a\nbc" and "a\nbd", i is 3, the newline
	// is found at 1 and from is 2, giving "bc" and "bd". Text before i is equal in both, so one
	// start fits both strings.
	const size_t line_start = p_a.rfind('\n', i == 0 ? 0 : i - 1);
	const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
	return "at byte " + std::to_string(i) + ":\n  got      " + p_a.substr(from, 120) + "\n  expected " + p_b.substr(from, 120);
}

TEST_F(SpatialMaterialTextTest, GeneratedTextsMatchTheFixtures) {
	const Ref<Texture> t = texture();
	for (const TextCase &c : text_cases) {
		SCOPED_TRACE(c.name);
		set_reduced(c.reduced);
		// Written on every pass, so a case that turns the setting on does not pass it to the next
		// one. It and the back end are set before the material is made and its text generated.
		settings->set_setting("rendering/quality/shading/force_vertex_shading", c.force_vertex_shading);
		const Ref<SpatialMaterial> m = make();
		c.apply(m.ptr(), t);
		SpatialMaterial::flush_dirty_materials();
		const std::string expected = read_fixture(std::string(c.name) + ".shader");
		// A fatal assertion returns from the test body, so an empty expected text also skips the
		// cases that follow.
		ASSERT_FALSE(expected.empty());
		const std::string code = code_of(m);
		EXPECT_EQ(code, expected) << first_difference(code, expected);
		// The text the server got is the one the material generates for the same answer.
		EXPECT_EQ(material_test::text(m->generate_shader_code(c.reduced)), expected);
	}
}

TEST_F(SpatialMaterialTextTest, DefaultTextShape) {
	const Ref<SpatialMaterial> m = make();
	SpatialMaterial::flush_dirty_materials();
	const std::string code = code_of(m);
	EXPECT_EQ(code.size(), 683u);
	EXPECT_EQ(std::count(code.begin(), code.end(), '\n'), 29);
	const std::string tail = "\tSPECULAR = specular;\n}\n";
	// The size check above does not stop the test on failure. Without this guard a shorter text
	// would make the unsigned subtraction below wrap, and substr would throw.
	ASSERT_GE(code.size(), tail.size());
	EXPECT_EQ(code.substr(code.size() - tail.size()), tail);
	// A default material on a full back end gets the same text under another key.
	EXPECT_EQ(material_test::text(m->generate_shader_code(false)), code);
}

TEST_F(SpatialMaterialTextTest, EveryDiffuseAndSpecularModeNamesItsRenderMode) {
	// Indexed by the enum's numeric value through the casts below, so the order of both arrays
	// must follow that of the enums.
	const char *const diffuse[] = { "diffuse_burley", "diffuse_lambert", "diffuse_lambert_wrap", "diffuse_oren_nayar",
		"diffuse_toon" };
	const char *const specular[] = { "specular_schlick_ggx", "specular_blinn", "specular_phong", "specular_toon",
		"specular_disabled" };
	for (int d = 0; d < 5; d++) {
		for (int s = 0; s < 5; s++) {
			const Ref<SpatialMaterial> m = make();
			m->set_diffuse_mode(SM::DiffuseMode(d));
			m->set_specular_mode(SM::SpecularMode(s));
			SpatialMaterial::flush_dirty_materials();
			const std::string code = code_of(m);
			// The search begins at the newline ending the first line, which skips that line's own
			// ";\n" and finds the one closing render_mode. Adding 2 keeps both characters, so the
			// comparison also proves that nothing follows the specular mode. For d = 1 and s = 2
			// the line ends in ",diffuse_lambert,specular_phong;\n".
			const std::string line = code.substr(0, code.find(";\n", code.find('\n')) + 2);
			EXPECT_EQ(line, std::string("shader_type spatial;\nrender_mode blend_mix,depth_draw_opaque,cull_back") + "," + diffuse[d] + "," + specular[s] + ";\n")
					<< d << " " << s;
		}
	}
}

TEST_F(SpatialMaterialTextTest, ModesOfTheRenderModeLine) {
	struct Case {
		void (*apply)(SM *);
		// The trailing comma in each expected string makes the cull mode match as a whole word.
		const char *line;
	} cases[] = {
		{ [](SM *m) { m->set_blend_mode(SM::BLEND_MODE_SUB); }, "blend_sub,depth_draw_opaque,cull_back," },
		{ [](SM *m) { m->set_blend_mode(SM::BLEND_MODE_MUL); }, "blend_mul,depth_draw_opaque,cull_back," },
		{ [](SM *m) { m->set_depth_draw_mode(SM::DEPTH_DRAW_ALWAYS); }, "blend_mix,depth_draw_always,cull_back," },
		{ [](SM *m) { m->set_depth_draw_mode(SM::DEPTH_DRAW_ALPHA_OPAQUE_PREPASS); },
				"blend_mix,depth_draw_alpha_prepass,cull_back," },
		{ [](SM *m) { m->set_cull_mode(SM::CULL_FRONT); }, "blend_mix,depth_draw_opaque,cull_front," },
		// World coordinates only mean something to triplanar mapping.
		{ [](SM *m) { m->set_flag(SM::FLAG_TRIPLANAR_USE_WORLD, true); }, "blend_mix,depth_draw_opaque,cull_back," },
	};
	for (const Case &c : cases) {
		const Ref<SpatialMaterial> m = make();
		c.apply(m.ptr());
		SpatialMaterial::flush_dirty_materials();
		const std::string code = code_of(m);
		// "shader_type spatial;\n" takes 21 characters and "render_mode " 12, so the first mode
		// begins at offset 33. Only the length of the expected string is compared, leaving the
		// diffuse and specular modes to the test above.
		EXPECT_EQ(code.substr(33, std::string(c.line).size()), c.line);
		EXPECT_EQ(code.find("world_vertex_coords"), std::string::npos);
	}
}

} // namespace

// The light nodes and the reflection probe over a storage that writes down what they send:
// the construction sequence of each kind, the setters and their sends, the index checks,
// the editor-only visibility rule, the boxes, the offset clamping of the probe volume and
// the hidden properties.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/3d/light.h"
#include "scene/3d/reflection_probe.h"
#include "tests/scene/3d/light_probe_test_support.h"
#include "tests/test_utils.h"

namespace {

using Sends = std::vector<std::string>;

// The storage logs what reaches the light storage in storage->sends, and the visual server logs
// instance calls in vs->calls. Tests clear a log just before the step they look at and then
// compare whole lists, so an extra send fails as surely as a missing one.
class LightNodeTest : public LightProbeFixture {
protected:
	// Runs once before the first test of the suite. Creating by name and setting through property
	// names need the classes registered. Light goes in as a virtual class, so it can be looked up
	// but not instanced.
	static void SetUpTestSuite() {
		ClassDB::register_virtual_class<Light>();
		ClassDB::register_class<DirectionalLight>();
		ClassDB::register_class<OmniLight>();
		ClassDB::register_class<SpotLight>();
		ClassDB::register_class<ReflectionProbe>();
	}

	// Searches the object's own property list, so what it returns already includes changes the
	// object makes to single entries, such as hiding one.
	static uint32_t usage_of(const Object *p_object, const String &p_name) {
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == p_name) {
				return E->get().usage;
			}
		}
		// Matches none of the values the tests expect, so a missing or misspelt property fails
		// instead of passing as hidden.
		return 0xDEAD;
	}
};

// What every kind sends at construction, before its own steps: the light's base values.
Sends base_sends(const std::string &p_light) {
	// The cull mask 4294967295 has all 32 bits set, so a new light reaches each layer.
	Sends s = { "light_create " + p_light, "color " + p_light + " (1 1 1 1)", "shadow " + p_light + " false",
		"negative " + p_light + " false", "cull_mask " + p_light + " 4294967295" };
	// The position in the table is the parameter's index: entry 3 is the range of 5, entry 5 the
	// spot angle of 45. Index 14, the split scale, is not here because each kind sends it in its
	// own steps.
	const char *const values[] = { "1", "1", "0.5", "5", "1", "45", "1", "0", "0", "0.1", "0.2", "0.5", "0", "0.15" };
	for (int i = 0; i < 14; i++) {
		s.push_back("param " + p_light + " " + std::to_string(i) + " " + values[i]);
	}
	return s;
}

// Names carry a number that counts up over all kinds and is not reused after a free, so
// directional0, omni1 and spot2 depend on the order of the cases.
TEST_F(LightNodeTest, EachKindSendsItsConstructionInOrder) {
	struct Case {
		const char *what;
		std::function<Light *()> make;
		std::string name;
		Sends own;
	};
	const Case cases[] = {
		{ "directional", [] { return new_object<DirectionalLight>(); }, "directional0",
				{ "param directional0 12 0.8", "param directional0 13 0.1", "param directional0 8 100",
						"param directional0 14 0.25", "directional_shadow_mode directional0 2", "depth_range directional0 0" } },
		{ "omni", [] { return new_object<OmniLight>(); }, "omni1",
				{ "param omni1 14 0.25", "omni_shadow_mode omni1 1", "omni_shadow_detail omni1 1" } },
		{ "spot", [] { return new_object<SpotLight>(); }, "spot2", { "param spot2 14 0.25" } },
	};
	for (const Case &c : cases) {
		storage->sends.clear();
		vs->calls.clear();
		Light *light = c.make();
		Sends expected = base_sends(c.name);
		// A kind's own steps come after the base values and may send an index again. For the
		// directional light parameter 13 goes out as 0.15 first and as 0.1 later, and the later
		// one stands.
		expected.insert(expected.end(), c.own.begin(), c.own.end());
		EXPECT_EQ(storage->sends, expected) << c.what;
		// The server light is the instance's base, but the node's recorded base stays empty.
		ASSERT_EQ(vs->with("base").size(), 1u) << c.what;
		EXPECT_NE(vs->with("base")[0], "base #-") << c.what;
		EXPECT_FALSE(light->get_base().is_valid()) << c.what;
		EXPECT_TRUE(light->is_scale_disabled()) << c.what;
		// Stored only: shadow colour, reverse cull, bake mode and editor-only.
		EXPECT_EQ(light->get_shadow_color(), Color(0, 0, 0, 1)) << c.what;
		EXPECT_FALSE(light->get_shadow_reverse_cull_face()) << c.what;
		EXPECT_EQ(light->get_bake_mode(), Light::BAKE_INDIRECT) << c.what;
		EXPECT_FALSE(light->is_editor_only()) << c.what;
		EXPECT_EQ(light->get_cull_mask(), 0xFFFFFFFFu) << c.what;
		EXPECT_EQ(light->get_param(Light::PARAM_SHADOW_BIAS_SPLIT_SCALE), 0.25f) << c.what;

		storage->sends.clear();
		vs->calls.clear();
		free_object(light);
		EXPECT_EQ(storage->sends, (Sends{ "free " + c.name })) << c.what;
		// Freeing the node also detaches the instance: "base #-" is the log's form of an empty
		// base, the one that the check after construction rules out.
		EXPECT_EQ(vs->with("base"), (Sends{ "base #-" })) << c.what;
	}

	DirectionalLight *d = new_object<DirectionalLight>();
	// The getters answer from the node's own copy, so the overrides must be stored there as well
	// as sent. The omni light further down keeps the base values for the same two parameters, 0.15
	// and 0.
	EXPECT_EQ(d->get_param(Light::PARAM_SHADOW_MAX_DISTANCE), 100.0f);
	EXPECT_EQ(d->get_param(Light::PARAM_SHADOW_NORMAL_BIAS), 0.8f);
	EXPECT_EQ(d->get_param(Light::PARAM_SHADOW_BIAS), 0.1f);
	EXPECT_EQ(d->get_param(Light::PARAM_RANGE), 5.0f);
	EXPECT_EQ(d->get_shadow_mode(), DirectionalLight::SHADOW_PARALLEL_4_SPLITS);
	EXPECT_FALSE(d->is_blend_splits_enabled());
	OmniLight *o = new_object<OmniLight>();
	EXPECT_EQ(o->get_param(Light::PARAM_SHADOW_BIAS), 0.15f);
	EXPECT_EQ(o->get_param(Light::PARAM_SHADOW_MAX_DISTANCE), 0.0f);
	EXPECT_EQ(o->get_shadow_detail(), OmniLight::SHADOW_DETAIL_HORIZONTAL);
	free_object(d);
	free_object(o);
}

TEST_F(LightNodeTest, SettersStoreAndSendUncheckedValues) {
	// The creation order fixes the names used in the table: omni0, directional1 and spot2.
	OmniLight *o = new_object<OmniLight>();
	DirectionalLight *d = new_object<DirectionalLight>();
	SpotLight *s = new_object<SpotLight>();
	struct Case {
		const char *what;
		std::function<void()> call;
		Sends expected;
	};
	const Case cases[] = {
		{ "negative range", [&] { o->set_param(Light::PARAM_RANGE, -3.0f); }, { "param omni0 3 -3" } },
		{ "unexposed angle", [&] { o->set_param(Light::PARAM_SPOT_ANGLE, 10.0f); }, { "param omni0 5 10" } },
		{ "same value again", [&] { o->set_shadow(false); }, { "shadow omni0 false" } },
		{ "colour", [&] { o->set_color(Color(1, 0, 0, 0.5f)); }, { "color omni0 (1 0 0 0.5)" } },
		{ "shadow colour", [&] { o->set_shadow_color(Color(0, 1, 0, 1)); }, { "shadow_color omni0 (0 1 0 1)" } },
		{ "reverse cull", [&] { o->set_shadow_reverse_cull_face(true); }, { "reverse_cull omni0 true" } },
		{ "bake mode out of range", [&] { o->set_bake_mode(Light::BakeMode(7)); }, { "bake_mode omni0 7" } },
		{ "omni property", [&] { o->set("omni_range", 12.0f); }, { "param omni0 3 12" } },
		{ "omni detail", [&] { o->set_shadow_detail(OmniLight::SHADOW_DETAIL_VERTICAL); }, { "omni_shadow_detail omni0 0" } },
		{ "directional mode 5", [&] { d->set_shadow_mode(DirectionalLight::ShadowMode(5)); }, { "directional_shadow_mode directional1 5" } },
		{ "blend splits", [&] { d->set_blend_splits(true); }, { "blend_splits directional1 true" } },
		{ "split scale property", [&] { d->set("directional_shadow_bias_split_scale", 0.5f); }, { "param directional1 14 0.5" } },
		{ "spot angle property", [&] { s->set("spot_angle", 30.0f); }, { "param spot2 5 30" } },
		{ "editor only outside the tree", [&] { s->set_editor_only(true); }, {} },
	};
	// The cases share three lights and build on each other. The omni range goes to -3 and later to
	// 12 through the property, and the checks after the loop see the last value.
	for (const Case &c : cases) {
		storage->sends.clear();
		vs->calls.clear();
		c.call();
		EXPECT_EQ(storage->sends, c.expected) << c.what;
	}
	// The log was cleared before each case, so this speaks for the last one: setting editor-only
	// outside the tree is stored but sends no visibility.
	EXPECT_TRUE(vs->with("visible").empty());
	EXPECT_EQ(o->get_param(Light::PARAM_RANGE), 12.0f);
	EXPECT_EQ(o->get_bake_mode(), Light::BakeMode(7));
	EXPECT_EQ(int(d->get_shadow_mode()), 5);
	EXPECT_EQ(float(s->get("spot_angle")), 30.0f);
	EXPECT_TRUE(s->is_editor_only());

	// The index is checked as an unsigned number; nothing changes, nothing is sent.
	ReportCapture capture;
	storage->sends.clear();
	// PARAM_MAX is 15, the first index past the parameters, so it must be refused by setter and
	// getter alike. The getter then answers 0.
	o->set_param(Light::PARAM_MAX, 1.0f);
	EXPECT_EQ(capture.last().condition, "Index p_param = 15 is out of bounds (PARAM_MAX = 15).");
	EXPECT_EQ(o->get_param(Light::PARAM_MAX), 0.0f);
	EXPECT_EQ(capture.last().condition, "Index p_param = 15 is out of bounds (PARAM_MAX = 15).");
	// As an unsigned number -1 becomes very large, so the one upper bound catches it too.
	o->set_param(Light::Param(-1), 1.0f);
	EXPECT_EQ(o->get_param(Light::Param(-1)), 0.0f);
	// Two bad indexes, each with one set and one get, make four reports.
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_TRUE(storage->sends.empty());
	EXPECT_EQ(o->get_param(Light::PARAM_ENERGY), 1.0f);
	free_object(o);
	free_object(d);
	free_object(s);
}

TEST_F(LightNodeTest, EditorOnlyLightsStayHiddenWhileTheirTransformsFlow) {
	Spatial *parent = make<Spatial>("parent", root);
	OmniLight *light = make<OmniLight>("light");
	// Set while the light is outside the tree, so the first visibility sends come from entering
	// it.
	light->set_editor_only(true);
	vs->calls.clear();
	parent->add_child(light);
	// The instance's own update shows it, the light's then hides it.
	EXPECT_EQ(vs->with("visible"), (Sends{ "visible true", "visible false" }));

	vs->calls.clear();
	light->set_editor_only(false);
	EXPECT_EQ(vs->calls, (Sends{ "visible true" })); // at once, no transform

	vs->calls.clear();
	parent->hide();
	// Two sends for one change: the instance's own update and the light's after it. The light's is
	// the last and so the one that counts on the server.
	EXPECT_EQ(vs->with("visible"), (Sends{ "visible false", "visible false" }));
	vs->calls.clear();
	parent->show();
	EXPECT_EQ(vs->with("visible"), (Sends{ "visible true", "visible true" }));

	// Done before the log is cleared, so its own send does not mix with those of the parent.
	light->set_editor_only(true);
	vs->calls.clear();
	parent->hide();
	parent->show();
	// Hiding gives false twice. Showing gives true from the instance and then false from the
	// light, so the order of the two is what keeps an editor-only light dark.
	EXPECT_EQ(vs->with("visible"), (Sends{ "visible false", "visible false", "visible true", "visible false" }));
	// Hidden on the server, still shown for the base: moves keep going out.
	vs->calls.clear();
	light->set_translation(Vector3(1, 2, 3));
	// Moves are collected and sent on a flush; without it the log would still be empty.
	tree->flush_transform_changes();
	EXPECT_EQ(vs->with("transform"), (Sends{ "transform (1 2 3)" }));
	root->remove_child(parent);
	free_object(parent);
}

TEST_F(LightNodeTest, BoxesFollowTheKindAndItsRange) {
	OmniLight *o = new_object<OmniLight>();
	// A cube around the light from -range to +range, with the default range of 5.
	EXPECT_EQ(o->get_aabb(), AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)));
	SpotLight *s = new_object<SpotLight>();
	const AABB spot = s->get_aabb();
	// The half width is range times tan(angle) = 5 * tan(45) = 5. It goes through a tangent and is
	// compared with a tolerance, while the depth is the plain range and is exact.
	EXPECT_NEAR(spot.position.x, -5.0f, 1e-5f);
	EXPECT_NEAR(spot.size.y, 10.0f, 1e-5f);
	EXPECT_EQ(spot.position.z, -5.0f);
	EXPECT_EQ(spot.size.z, 5.0f);
	s->set_param(Light::PARAM_SPOT_ANGLE, 0.0f);
	s->set_param(Light::PARAM_RANGE, 2.0f);
	// At an angle of 0 the width vanishes and a flat line of length 2 remains, running from the
	// light towards negative z.
	EXPECT_EQ(s->get_aabb(), AABB(Vector3(0, 0, -2), Vector3(0, 0, 2)));
	DirectionalLight *d = new_object<DirectionalLight>();
	d->set_param(Light::PARAM_RANGE, 100.0f);
	// The range of 100 has no effect, as the directional box has a fixed size.
	EXPECT_EQ(d->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	free_object(o);
	free_object(s);
	free_object(d);
}

TEST_F(LightNodeTest, ContactShadowIsHiddenOnAReducedBackEndAndClassesAreByName) {
	SpotLight *s = new_object<SpotLight>();
	// The hidden contact shadow depends on this back end, so the usage check below means nothing
	// unless it holds.
	ASSERT_TRUE(vs->is_reduced_backend());
	EXPECT_EQ(usage_of(s, "shadow_contact"), 0x100005u);
	for (const char *name : { "light_color", "light_energy", "light_cull_mask", "shadow_bias", "editor_only", "spot_range" }) {
		EXPECT_EQ(usage_of(s, name), uint32_t(PROPERTY_USAGE_DEFAULT)) << name;
	}

	// With shadows at 90 degrees or more a separator follows a non-empty base text only.
	s->set_shadow(true);
	s->set_param(Light::PARAM_SPOT_ANGLE, 90.0f);
	EXPECT_EQ(s->get_configuration_warning(), String());
	free_object(s);

	{
		ReportCapture capture; // Light has no creator
		// Asking for the virtual class must give null and exactly one report; the block ends the
		// capture before the other names are tried.
		EXPECT_EQ(ClassDB::instance("Light"), nullptr);
		EXPECT_EQ(capture.count(), 1u);
	}
	for (const char *name : { "DirectionalLight", "OmniLight", "SpotLight", "ReflectionProbe" }) {
		Object *o = ClassDB::instance(name);
		ASSERT_NE(o, nullptr) << name;
		EXPECT_EQ(o->get_class(), String(name));
		free_object(o);
	}
}

// ---- ReflectionProbe ----

TEST_F(LightNodeTest, ProbeSendsNothingButItsCreationAndAnswersItsDefaults) {
	vs->calls.clear();
	ReflectionProbe *p = new_object<ReflectionProbe>();
	// The probe leaves its defaults unsent where a light sends each of its base values. A default
	// changed in the node alone would therefore not reach the storage at construction.
	EXPECT_EQ(storage->sends, (Sends{ "reflection_probe_create reflection0" }));
	EXPECT_EQ(vs->with("base").size(), 1u);
	EXPECT_FALSE(p->get_base().is_valid());
	EXPECT_TRUE(p->is_scale_disabled());
	// 1048575 is 2^20 - 1, the lowest 20 layers, where a light starts with all 32.
	EXPECT_EQ(p->get_cull_mask(), 1048575u);
	EXPECT_EQ(p->get_update_mode(), ReflectionProbe::UPDATE_ONCE);
	EXPECT_EQ(p->get_extents(), Vector3(1, 1, 1));
	EXPECT_EQ(p->get_interior_ambient(), Color(0, 0, 0, 1));

	struct Case {
		const char *what;
		std::function<void()> call;
		Sends expected;
	};
	// Extents and offset go out as a pair from either setter, because fitting one to the other can
	// change both. The values are sent even when nothing changed.
	const Case cases[] = {
		{ "intensity above the hint", [&] { p->set_intensity(3.0f); }, { "intensity reflection0 3" } },
		{ "update mode", [&] { p->set_update_mode(ReflectionProbe::UPDATE_ALWAYS); }, { "update_mode reflection0 1" } },
		{ "cull mask", [&] { p->set_cull_mask(5); }, { "cull_mask reflection0 5" } },
		{ "ambient", [&] { p->set_interior_ambient(Color(1, 0, 0, 1)); }, { "interior_ambient reflection0 (1 0 0 1)" } },
		{ "contribution", [&] { p->set_interior_ambient_probe_contribution(0.5f); }, { "interior_ambient_contrib reflection0 0.5" } },
		{ "unchanged extents", [&] { p->set_extents(Vector3(1, 1, 1)); }, { "extents reflection0 (1 1 1)", "origin_offset reflection0 (0 0 0)" } },
		{ "offset", [&] { p->set_origin_offset(Vector3(0.5f, 0, 0)); }, { "extents reflection0 (1 1 1)", "origin_offset reflection0 (0.5 0 0)" } },
	};
	for (const Case &c : cases) {
		storage->sends.clear();
		c.call();
		EXPECT_EQ(storage->sends, c.expected) << c.what;
	}
	// The box is the volume itself, whatever the capture point.
	EXPECT_EQ(p->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));

	storage->sends.clear();
	free_object(p);
	EXPECT_EQ(storage->sends, (Sends{ "free reflection0" }));
}

TEST_F(LightNodeTest, ProbeOffsetStaysInsideTheVolume) {
	struct Case {
		const char *what;
		Vector3 extents_before, offset, extents_after;
		Vector3 expected_extents, expected_offset;
	};
	// The float 0.01 is slightly below the double 0.01, so the difference is about -2.2e-10 and
	// not zero. Taking it in double and rounding afterwards matches the clamping; in float alone
	// it would come out as 0.
	const float tiny = float(double(0.01f) - 0.01); // the margin of the smallest extent
	// The offset may come no closer than 0.01 to a face: with extents of 2 an offset of 5 becomes
	// 1.99 and -5 becomes -1.99. Extents below 0.01, zero and negative ones included, are raised
	// to 0.01.
	const Case cases[] = {
		{ "offset past both faces", Vector3(2, 2, 2), Vector3(5, -5, 1.5f), Vector3(), Vector3(2, 2, 2), Vector3(1.99f, -1.99f, 1.5f) },
		{ "shrinking pulls the offset in", Vector3(4, 4, 4), Vector3(3, 0, -3), Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0.99f, 0, -0.99f) },
		{ "minimum extents", Vector3(1, 5, 1), Vector3(0, 3, 0), Vector3(0, 5, -2), Vector3(0.01f, 5, 0.01f), Vector3(tiny, 3, tiny) },
		{ "offset at the margin", Vector3(1, 1, 1), Vector3(0.99f, 0, 0), Vector3(), Vector3(1, 1, 1), Vector3(0.99f, 0, 0) },
		{ "offset on a minimum axis", Vector3(0.01f, 1, 1), Vector3(-0.5f, 0, 0), Vector3(), Vector3(0.01f, 1, 1), Vector3(-tiny, 0, 0) },
	};
	// States the sign on purpose. On an axis of the smallest extent the limit is just below zero,
	// so even an offset of 0 is past it and is replaced by the limit.
	EXPECT_LT(tiny, 0.0f);
	for (const Case &c : cases) {
		ReflectionProbe *p = new_object<ReflectionProbe>();
		// The extents have to come first, since the offset is clamped against those in force at
		// the time. With the default of 1, the offset of 3 in the second row would be cut to 0.99
		// before the shrinking it is meant to show.
		p->set_extents(c.extents_before);
		p->set_origin_offset(c.offset);
		// Zero extents in a row stand for no second call, so a row cannot ask for all three axes
		// to be zero.
		if (c.extents_after != Vector3()) {
			p->set_extents(c.extents_after);
		}
		EXPECT_EQ(p->get_extents(), c.expected_extents) << c.what;
		EXPECT_EQ(p->get_origin_offset(), c.expected_offset) << c.what;
		free_object(p);
	}
}

TEST_F(LightNodeTest, ProbeInteriorSettingsAreHiddenWhileInteriorIsOff) {
	ReflectionProbe *p = new_object<ReflectionProbe>();
	const char *const interior[] = { "interior_ambient_color", "interior_ambient_energy", "interior_ambient_contrib" };
	for (const char *name : interior) {
		// A new probe starts with the interior off, so the three settings carry the hidden usage
		// at once.
		EXPECT_EQ(usage_of(p, name), 0x100005u) << name;
	}
	EXPECT_EQ(usage_of(p, "interior_enable"), uint32_t(PROPERTY_USAGE_DEFAULT));
	// The usage is worked out when the list is asked for, so the same object shows the three
	// settings as ordinary properties after the switch.
	p->set_as_interior(true);
	for (const char *name : interior) {
		EXPECT_EQ(usage_of(p, name), uint32_t(PROPERTY_USAGE_DEFAULT)) << name;
	}
	free_object(p);
}

} // namespace

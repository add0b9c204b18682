/*
 * Drives the Environment resource through its setters and its named properties, and checks what it
 * sends to the rendering server, how its property list reads and what ends up in a saved file. The
 * fixture's log turns server calls into text lines such as "fog env 0 ...", which the tests
 * compare in order. Creating an object already logs calls, so tests of later changes clear
 * log.events after make(). usage_of() asks a live object, because usages shift with the background
 * mode and the group switches. The rotation test compares its matrices with a Python script's, so
 * it needs python3 with scipy.
 */
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/environment.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/sky_environment_server.h"
#include "tests/test_utils.h"

namespace {

// The returned std::string owns a copy of the bytes, so it outlives the temporary that utf8()
// makes, and it can be compared, concatenated or used as a map key directly.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Adds a way to create the resource and a way to read its usages; log and settings, which the
// tests below use, come from the base class.
class EnvironmentTest : public SkyEnvironmentFixture {
protected:
	Ref<Environment> make() {
		// Creation goes by class name through ClassDB, so the class must be registered before a
		// test runs. A failed cast leaves the Ref null: the first test asserts against that, and
		// the later ones use the result unchecked.
		Ref<Environment> env(Object::cast_to<Environment>(ClassDB::instance("Environment")));
		return env;
	}

	// The usage the property list gives a property of p_env.
	static int usage_of(const Ref<Environment> &p_env, const char *p_name) {
		// The list is fetched again on each call and from the object rather than the class, so the
		// answer holds for the state at that moment and a test may call this before and after a
		// switch.
		List<PropertyInfo> list;
		p_env->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return int(e->get().usage);
			}
		}
		// -1 keeps an unlisted property apart from one listed with usage 0, which
		// background_sky_rotation has in the sky modes.
		return -1;
	}
};

TEST_F(EnvironmentTest, ANewEnvironmentHoldsItsDefaults) {
	Ref<Environment> env = make();
	ASSERT_TRUE(env.is_valid());
	// The cast gives the null pointer the type Object *, so a Variant holding an empty object
	// reference is built, to match what the two unset reference properties return.
	const Variant no_object = Variant(static_cast<Object *>(nullptr));
	// Holds 82 of the 84 properties counted in the registration test. The two left out are
	// background_sky_rotation and background_sky_rotation_degrees, which are views of the
	// orientation. The values are typed: an int such as 0 for a mode, a float such as 0.0f for an
	// amount.
	const struct {
		const char *property;
		Variant value;
	} defaults[] = {
		{ "background_mode", 0 },
		{ "background_sky", no_object },
		{ "background_sky_custom_fov", 0.0f },
		{ "background_sky_orientation", Basis() },
		{ "background_color", Color(0, 0, 0, 1) },
		{ "background_energy", 1.0f },
		{ "background_canvas_max_layer", 0 },
		{ "background_camera_feed_id", 1 },
		{ "ambient_light_color", Color(0, 0, 0, 1) },
		{ "ambient_light_energy", 1.0f },
		{ "ambient_light_sky_contribution", 1.0f },
		{ "fog_enabled", false },
		{ "fog_color", Color(0.5f, 0.6f, 0.7f, 1.0f) },
		{ "fog_sun_color", Color(1.0f, 0.9f, 0.7f, 1.0f) },
		{ "fog_sun_amount", 0.0f },
		{ "fog_depth_enabled", true },
		{ "fog_depth_begin", 10.0f },
		{ "fog_depth_end", 100.0f },
		{ "fog_depth_curve", 1.0f },
		{ "fog_transmit_enabled", false },
		{ "fog_transmit_curve", 1.0f },
		{ "fog_height_enabled", false },
		{ "fog_height_min", 10.0f },
		{ "fog_height_max", 0.0f },
		{ "fog_height_curve", 1.0f },
		{ "tonemap_mode", 0 },
		{ "tonemap_exposure", 1.0f },
		{ "tonemap_white", 1.0f },
		{ "auto_exposure_enabled", false },
		{ "auto_exposure_scale", 0.4f },
		{ "auto_exposure_min_luma", 0.05f },
		{ "auto_exposure_max_luma", 8.0f },
		{ "auto_exposure_speed", 0.5f },
		{ "ss_reflections_enabled", false },
		{ "ss_reflections_max_steps", 64 },
		{ "ss_reflections_fade_in", 0.15f },
		{ "ss_reflections_fade_out", 2.0f },
		{ "ss_reflections_depth_tolerance", 0.2f },
		{ "ss_reflections_roughness", true },
		{ "ssao_enabled", false },
		{ "ssao_radius", 1.0f },
		{ "ssao_intensity", 1.0f },
		{ "ssao_radius2", 0.0f },
		{ "ssao_intensity2", 1.0f },
		{ "ssao_bias", 0.01f },
		{ "ssao_light_affect", 0.0f },
		{ "ssao_ao_channel_affect", 0.0f },
		{ "ssao_color", Color(0, 0, 0, 1) },
		{ "ssao_quality", 1 },
		{ "ssao_blur", 3 },
		{ "ssao_edge_sharpness", 4.0f },
		{ "dof_blur_far_enabled", false },
		{ "dof_blur_far_distance", 10.0f },
		{ "dof_blur_far_transition", 5.0f },
		{ "dof_blur_far_amount", 0.1f },
		{ "dof_blur_far_quality", 1 },
		{ "dof_blur_near_enabled", false },
		{ "dof_blur_near_distance", 2.0f },
		{ "dof_blur_near_transition", 1.0f },
		{ "dof_blur_near_amount", 0.1f },
		{ "dof_blur_near_quality", 1 },
		{ "glow_enabled", false },
		{ "glow_levels/1", false },
		{ "glow_levels/2", false },
		{ "glow_levels/3", true },
		{ "glow_levels/4", false },
		{ "glow_levels/5", true },
		{ "glow_levels/6", false },
		{ "glow_levels/7", false },
		{ "glow_intensity", 0.8f },
		{ "glow_strength", 1.0f },
		{ "glow_bloom", 0.0f },
		{ "glow_blend_mode", 2 },
		{ "glow_hdr_threshold", 1.0f },
		{ "glow_hdr_luminance_cap", 12.0f },
		{ "glow_hdr_scale", 2.0f },
		{ "glow_bicubic_upscale", false },
		{ "adjustment_enabled", false },
		{ "adjustment_brightness", 1.0f },
		{ "adjustment_contrast", 1.0f },
		{ "adjustment_saturation", 1.0f },
		{ "adjustment_color_correction", no_object },
	};
	for (const auto &d : defaults) {
		bool valid = false;
		const Variant value = env->get(d.property, &valid);
		// The flag tells a name the object does not know from a known property with a wrong value;
		// the streamed name says which row failed.
		EXPECT_TRUE(valid) << d.property;
		EXPECT_EQ(value, d.value) << d.property;
	}
}

TEST_F(EnvironmentTest, ConstructionPushesAmbientFeedTonemapAdjustmentSsaoTwiceAndFogTwice) {
	Ref<Environment> env = make();
	// The whole sequence is compared, so an added, dropped or reordered call in the constructor
	// fails here. The two fog lines differ: the first still carries the sun colour (0.8,0.8,0,1),
	// and the second carries the default (1,0.9,0.7,1) that the object keeps.
	EXPECT_EQ(log.events, (std::vector<std::string>{
								  "ambient_light env (0,0,0,1) 1 1",
								  "camera_feed_id env 1",
								  "tonemap env 0 1 1 0 0.05 8 0.5 0.4",
								  "adjustment env 0 1 1 1 none",
								  "ssao env 0 1 1 0 1 0.01 0 0 (0,0,0,1) 1 3 4",
								  "ssao env 0 1 1 0 1 0.01 0 0 (0,0,0,1) 1 3 4",
								  "fog env 0 (0.5,0.6,0.7,1) (0.8,0.8,0,1) 0",
								  "fog env 0 (0.5,0.6,0.7,1) (1,0.9,0.7,1) 0",
						  }));
	// Dropping the last reference destroys the resource, and the destructor has to give its server
	// object back, which shows as the final event.
	env.unref();
	EXPECT_EQ(log.events.back(), "free env");
}

TEST_F(EnvironmentTest, EachSettingPushesItsWholeGroupOnce) {
	Ref<PanoramaSky> sky;
	sky.create_new();
	// The expected text needs the name the log uses for this sky, so it is asked for here. The
	// ramp's RID is instead given a fixed name below, which the adjustment events then print.
	const std::string sky_name = log.name(sky->get_rid());
	Ref<ImageTexture> ramp;
	ramp.create_new();
	log.names[ramp->get_rid().get_data()] = "ramp";

	// An event lists the full group, the changed value beside the defaults of the rest. In the
	// glow rows the second number is a bit mask of levels, with level n at bit n - 1: the defaults
	// 3 and 5 give 4 + 16 = 20, adding level 1 gives 21, adding level 7 gives 84, and removing
	// level 3 leaves 16.
	const struct {
		const char *property;
		Variant value;
		std::string event;
	} cases[] = {
		{ "background_mode", 6, "background env 6" },
		{ "background_sky", sky, "sky env " + sky_name },
		{ "background_sky_custom_fov", 45.0f, "sky_custom_fov env 45" },
		{ "background_color", Color(0.1f, 0.2f, 0.3f, 1), "bg_color env (0.1,0.2,0.3,1)" },
		{ "background_energy", 2.5f, "bg_energy env 2.5" },
		{ "background_canvas_max_layer", 3, "canvas_max_layer env 3" },
		{ "background_camera_feed_id", 4, "camera_feed_id env 4" },
		{ "ambient_light_color", Color(1, 0, 0, 1), "ambient_light env (1,0,0,1) 1 1" },
		{ "ambient_light_energy", 3.0f, "ambient_light env (0,0,0,1) 3 1" },
		{ "ambient_light_sky_contribution", 0.25f, "ambient_light env (0,0,0,1) 1 0.25" },
		{ "fog_enabled", true, "fog env 1 (0.5,0.6,0.7,1) (1,0.9,0.7,1) 0" },
		{ "fog_sun_amount", 0.5f, "fog env 0 (0.5,0.6,0.7,1) (1,0.9,0.7,1) 0.5" },
		{ "fog_depth_end", 50.0f, "fog_depth env 1 10 50 1 0 1" },
		{ "fog_transmit_enabled", true, "fog_depth env 1 10 100 1 1 1" },
		{ "fog_transmit_curve", 2.0f, "fog_depth env 1 10 100 1 0 2" },
		{ "fog_height_max", 7.0f, "fog_height env 0 10 7 1" },
		{ "tonemap_mode", 3, "tonemap env 3 1 1 0 0.05 8 0.5 0.4" },
		{ "tonemap_white", 6.0f, "tonemap env 0 1 6 0 0.05 8 0.5 0.4" },
		{ "auto_exposure_enabled", true, "tonemap env 0 1 1 1 0.05 8 0.5 0.4" },
		{ "auto_exposure_scale", 0.7f, "tonemap env 0 1 1 0 0.05 8 0.5 0.7" },
		{ "auto_exposure_min_luma", 0.1f, "tonemap env 0 1 1 0 0.1 8 0.5 0.4" },
		{ "auto_exposure_max_luma", 9.0f, "tonemap env 0 1 1 0 0.05 9 0.5 0.4" },
		{ "auto_exposure_speed", 3.0f, "tonemap env 0 1 1 0 0.05 8 3 0.4" },
		{ "ss_reflections_max_steps", 32, "ssr env 0 32 0.15 2 0.2 1" },
		{ "ss_reflections_roughness", false, "ssr env 0 64 0.15 2 0.2 0" },
		{ "ssao_radius2", 2.0f, "ssao env 0 1 1 2 1 0.01 0 0 (0,0,0,1) 1 3 4" },
		{ "ssao_light_affect", 0.3f, "ssao env 0 1 1 0 1 0.01 0.3 0 (0,0,0,1) 1 3 4" },
		{ "ssao_ao_channel_affect", 0.6f, "ssao env 0 1 1 0 1 0.01 0 0.6 (0,0,0,1) 1 3 4" },
		{ "ssao_color", Color(0.5f, 0.5f, 0.5f, 1), "ssao env 0 1 1 0 1 0.01 0 0 (0.5,0.5,0.5,1) 1 3 4" },
		{ "ssao_blur", 1, "ssao env 0 1 1 0 1 0.01 0 0 (0,0,0,1) 1 1 4" },
		{ "ssao_quality", 2, "ssao env 0 1 1 0 1 0.01 0 0 (0,0,0,1) 2 3 4" },
		{ "dof_blur_far_amount", 0.5f, "dof_blur_far env 0 10 5 0.5 1" },
		{ "dof_blur_far_enabled", true, "dof_blur_far env 1 10 5 0.1 1" },
		{ "dof_blur_near_quality", 2, "dof_blur_near env 0 2 1 0.1 2" },
		{ "dof_blur_near_transition", 4.0f, "dof_blur_near env 0 2 4 0.1 1" },
		{ "glow_levels/1", true, "glow env 0 21 0.8 1 0 2 1 2 12 0" },
		{ "glow_levels/7", true, "glow env 0 84 0.8 1 0 2 1 2 12 0" },
		{ "glow_levels/3", false, "glow env 0 16 0.8 1 0 2 1 2 12 0" },
		{ "glow_bloom", 0.5f, "glow env 0 20 0.8 1 0.5 2 1 2 12 0" },
		{ "glow_blend_mode", 3, "glow env 0 20 0.8 1 0 3 1 2 12 0" },
		{ "glow_hdr_threshold", 1.5f, "glow env 0 20 0.8 1 0 2 1.5 2 12 0" },
		{ "glow_hdr_scale", 3.0f, "glow env 0 20 0.8 1 0 2 1 3 12 0" },
		{ "glow_hdr_luminance_cap", 20.0f, "glow env 0 20 0.8 1 0 2 1 2 20 0" },
		{ "glow_bicubic_upscale", true, "glow env 0 20 0.8 1 0 2 1 2 12 1" },
		{ "adjustment_enabled", true, "adjustment env 1 1 1 1 none" },
		{ "adjustment_brightness", 2.0f, "adjustment env 0 2 1 1 none" },
		{ "adjustment_contrast", 3.0f, "adjustment env 0 1 3 1 none" },
		{ "adjustment_saturation", 4.0f, "adjustment env 0 1 1 4 none" },
		{ "adjustment_color_correction", ramp, "adjustment env 0 1 1 1 ramp" },
	};
	for (const auto &c : cases) {
		// A new object per row keeps the other fields at their defaults, which the expected
		// strings rely on. With a shared object, a changed fog_enabled would show up in the later
		// fog rows.
		Ref<Environment> env = make();
		// Clearing after make() drops the construction calls, and also the "free env" left by the
		// row before.
		log.events.clear();
		bool valid = false;
		env->set(c.property, c.value, &valid);
		EXPECT_TRUE(valid) << c.property;
		// Comparing with a vector of one element fails on a missing call as well as on a second
		// one, so a setter may push its group just once.
		EXPECT_EQ(log.events, std::vector<std::string>{ c.event }) << c.property;
		EXPECT_EQ(env->get(c.property), c.value) << c.property;
		env.unref();
	}
}

TEST_F(EnvironmentTest, ReferencesArePushedEveryTimeAndTheRampIsAskedAtEveryPush) {
	Ref<Environment> env = make();
	Ref<PanoramaSky> sky;
	sky.create_new();
	const std::string sky_name = log.name(sky->get_rid());
	// The log is emptied after both objects exist, so what follows comes from the three set_sky()
	// calls.
	log.events.clear();
	env->set_sky(sky);
	env->set_sky(sky);
	env->set_sky(Ref<Sky>());
	// Setting the same sky again is not skipped, and a null Ref is sent on as "none" rather than
	// ignored. Code that calls the setter repeatedly pays for a server call each time.
	EXPECT_EQ(log.events, (std::vector<std::string>{ "sky env " + sky_name, "sky env " + sky_name, "sky env none" }));

	Ref<ImageTexture> ramp;
	ramp.create_new();
	log.names[ramp->get_rid().get_data()] = "ramp";
	env->set_adjustment_color_correction(ramp);
	log.events.clear();
	// Changing the brightness alone must still send the ramp: the event has the new 2 and the
	// ramp's RID together, because the group travels as one call.
	env->set_adjustment_brightness(2.0f);
	env->set_adjustment_color_correction(ramp);
	EXPECT_EQ(log.events, (std::vector<std::string>{ "adjustment env 0 2 1 1 ramp", "adjustment env 0 2 1 1 ramp" }));
	// The resource holds one reference each while they are set.
	EXPECT_EQ(sky->get_reference_count(), 1);
	// The count of 2 is the local ramp plus the one held by env, so releasing env brings it back
	// to 1. The sky is already at 1, since the last set_sky() replaced it with null.
	EXPECT_EQ(ramp->get_reference_count(), 2);
	env.unref();
	EXPECT_EQ(ramp->get_reference_count(), 1);
}

TEST_F(EnvironmentTest, GlowLevelsOutsideTheSevenAreReportedAndChangeNothing) {
	Ref<Environment> env = make();
	log.events.clear();
	// 7 is the first index past the end, because the setter counts from 0 to 6 while the property
	// names run from glow_levels/1 to glow_levels/7. -1 covers the lower bound.
	for (int level : { 7, -1, 1000 }) {
		// Declared inside the loop so that the counts start from zero for each level: one report
		// after the setter, two after the getter.
		ReportCapture capture;
		env->set_glow_level(level, true);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Index p_level = " + std::to_string(level) + " is out of bounds (VisualServer::MAX_GLOW_LEVELS = 7).");
		EXPECT_EQ(capture.last().function, "set_glow_level");
		// A bad index reads as false, and the getter makes its own report under its own function
		// name.
		EXPECT_FALSE(env->is_glow_level_enabled(level));
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().function, "is_glow_level_enabled");
	}
	// A refused level must not reach the server, not even as a push of unchanged values.
	EXPECT_TRUE(log.events.empty());
	std::string levels;
	for (int i = 0; i < 7; i++) {
		levels += env->is_glow_level_enabled(i) ? "1" : "0";
	}
	// Indices 2 and 4 are on, which are glow_levels/3 and glow_levels/5, so the refused writes
	// have left the defaults as they were.
	EXPECT_EQ(levels, "0010100");
}

// Reads 15 numbers per line: three input angles, nine matrix elements row by row, and the three
// angles read back. Upper-case 'YXZ' makes scipy turn about the moving axes, so angles are passed
// and returned in the order y, x, z and swapped to match. Angle differences are taken round the
// circle: 179.99 against -179.99 gives 359.98, counted as 0.02. It prints the largest matrix
// error, then the largest angle error.
const char *const rotation_check = R"PY(
import sys
from scipy.spatial.transform import Rotation
worst_matrix = 0.0
worst_angle = 0.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    x, y, z = v[0:3]
    got = v[3:12]
    back = v[12:15]
    r = Rotation.from_euler('YXZ', [y, x, z], degrees=True)
    m = r.as_matrix()
    for i in range(3):
        for j in range(3):
            worst_matrix = max(worst_matrix, abs(m[i][j] - got[i * 3 + j]))
    ey, ex, ez = r.as_euler('YXZ', degrees=True)
    for a, b in zip((ex, ey, ez), back):
        d = abs(a - b) % 360.0
        worst_angle = max(worst_angle, min(d, 360.0 - d))
print('%.3g %.3g' % (worst_matrix, worst_angle))
)PY";

TEST_F(EnvironmentTest, SkyRotationInDegreesMatchesScipyAndReplacesTheOrientation) {
	Ref<Environment> env = make();
	// A scale the rotation views cannot keep.
	env->set_sky_orientation(Basis(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)));
	// Writing the rotation builds a new orientation instead of turning the old one, so the scale
	// of 2 set above has to come back as 1.
	env->set_sky_rotation_degrees(Vector3(0, 90, 0));
	const Vector3 back = env->get_sky_rotation_degrees();
	EXPECT_NEAR(back.x, 0.0f, 1e-4f);
	EXPECT_NEAR(back.y, 90.0f, 1e-4f);
	EXPECT_NEAR(back.z, 0.0f, 1e-4f);
	EXPECT_NEAR(env->get_sky_orientation().get_scale().x, 1.0f, 1e-6f);
	// The compared prefix "sky_orientation env" is 19 characters long; the matrix printed after it
	// is left out because the script checks those values.
	EXPECT_EQ(log.events.back().substr(0, 19), "sky_orientation env");

	// The x angles stay strictly between -90 and 90, where a YXZ decomposition has one answer; at
	// 90 the y and z turns would merge and the angles read back could differ from those set. 89
	// comes close to that edge, and 170 and 179 come close to the wrap at 180.
	const Vector3 angles[] = { Vector3(0, 0, 0), Vector3(30, 45, 60), Vector3(-20, 170, -100), Vector3(89, -45, 10),
		Vector3(-60, 0, 179), Vector3(10, -135, 45) };
	std::string input;
	for (const Vector3 &a : angles) {
		env->set_sky_rotation_degrees(a);
		const Basis b = env->get_sky_orientation();
		const Vector3 r = env->get_sky_rotation_degrees();
		char line[512];
		// Nine significant digits are enough to restore a float exactly, so the text adds no error
		// of its own. Fifteen numbers of at most about 15 characters fit well inside the 512
		// bytes.
		snprintf(line, sizeof(line), "%.9g %.9g %.9g  %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g  %.9g %.9g %.9g\n",
				double(a.x), double(a.y), double(a.z), double(b.elements[0].x), double(b.elements[0].y),
				double(b.elements[0].z), double(b.elements[1].x), double(b.elements[1].y), double(b.elements[1].z),
				double(b.elements[2].x), double(b.elements[2].y), double(b.elements[2].z), double(r.x), double(r.y),
				double(r.z));
		input += line;
	}
	std::string output;
	// A missing interpreter or module fails the test here instead of skipping it.
	ASSERT_TRUE(run_python(rotation_check, input, output)) << "python3 with scipy is needed";
	double worst_matrix = 1, worst_angle = 1;
	ASSERT_EQ(sscanf(output.c_str(), "%lf %lf", &worst_matrix, &worst_angle), 2) << output;
	EXPECT_LT(worst_matrix, 1e-6);
	// The angle limit is looser than the matrix limit because these are floats in degrees: near
	// 170 neighbouring floats are about 0.000015 apart, so 1e-6 could not be met.
	EXPECT_LT(worst_angle, 1e-4);
}

TEST_F(EnvironmentTest, PropertyUsagesFollowTheBackgroundModeAndTheGroupSwitches) {
	Ref<Environment> env = make();
	// Written out as plain numbers, so the test does not follow if the flags behind them change.
	// view_hidden is one less than hidden and belongs to the two rotation views, whose values are
	// not saved.
	const int hidden = 1048581;
	const int view_hidden = 1048580; // hidden, and never stored
	const int dflt = PROPERTY_USAGE_DEFAULT;
	const int noeditor = PROPERTY_USAGE_NOEDITOR;
	// The order here is the column order of the usages table below; a name added or moved needs
	// the same change in each row, and the array size and the loop bound of 10 go with it.
	const char *const names[] = { "background_sky", "background_sky_custom_fov", "background_sky_orientation",
		"background_sky_rotation", "background_sky_rotation_degrees", "ambient_light_sky_contribution", "background_color",
		"background_canvas_max_layer", "background_camera_feed_id", "background_energy" };
	const struct {
		Environment::BGMode mode;
		int usages[10];
	} modes[] = {
		{ Environment::BG_CLEAR_COLOR, { hidden, hidden, hidden, view_hidden, view_hidden, hidden, hidden, hidden, noeditor, dflt } },
		{ Environment::BG_COLOR, { hidden, hidden, hidden, view_hidden, view_hidden, hidden, dflt, hidden, noeditor, dflt } },
		{ Environment::BG_SKY, { dflt, dflt, dflt, 0, PROPERTY_USAGE_EDITOR, dflt, hidden, hidden, noeditor, dflt } },
		{ Environment::BG_COLOR_SKY, { dflt, dflt, dflt, 0, PROPERTY_USAGE_EDITOR, dflt, dflt, hidden, noeditor, dflt } },
		{ Environment::BG_CANVAS, { hidden, hidden, hidden, view_hidden, view_hidden, hidden, hidden, dflt, noeditor, dflt } },
		{ Environment::BG_CAMERA_FEED, { hidden, hidden, hidden, view_hidden, view_hidden, hidden, hidden, hidden, dflt, dflt } },
	};
	for (const auto &m : modes) {
		// One object goes through the modes in turn, so a property shown by one mode has to be
		// hidden again by the next: background_color is shown for BG_COLOR, hidden for BG_SKY and
		// shown again for BG_COLOR_SKY.
		env->set_background(m.mode);
		for (int i = 0; i < 10; i++) {
			EXPECT_EQ(usage_of(env, names[i]), m.usages[i]) << "mode " << int(m.mode) << " " << names[i];
		}
	}

	// A switched-off group hides all but its switch; the sub-switches of fog do not hide.
	EXPECT_EQ(usage_of(env, "fog_color"), hidden);
	EXPECT_EQ(usage_of(env, "fog_depth_enabled"), hidden);
	EXPECT_EQ(usage_of(env, "fog_enabled"), dflt);
	env->set_fog_enabled(true);
	// Switching the height part off while fog is on shows that fog_height_min follows fog_enabled
	// and ignores its nearer switch.
	env->set_fog_height_enabled(false);
	EXPECT_EQ(usage_of(env, "fog_color"), dflt);
	EXPECT_EQ(usage_of(env, "fog_height_min"), dflt);
	// Glow is still off here, so its levels are hidden while glow_enabled itself stays visible;
	// otherwise the group could not be switched on in the editor.
	EXPECT_EQ(usage_of(env, "glow_levels/3"), hidden);
	EXPECT_EQ(usage_of(env, "glow_enabled"), dflt);
	env->set_glow_enabled(true);
	EXPECT_EQ(usage_of(env, "glow_levels/3"), dflt);
	EXPECT_EQ(usage_of(env, "adjustment_brightness"), hidden);
	env->set_adjustment_enable(true);
	EXPECT_EQ(usage_of(env, "adjustment_brightness"), dflt);

	// The headless back end draws none of these: hidden whatever their switches say.
	env->set_ssao_enabled(true);
	// Each of the three groups is switched on first, so the hidden result below cannot come from a
	// group switch that is off.
	env->set_tonemap_auto_exposure(true);
	env->set_ssr_enabled(true);
	for (const char *name : { "ssao_enabled", "ssao_radius", "tonemap_mode", "tonemap_exposure", "auto_exposure_enabled",
				 "auto_exposure_speed", "ss_reflections_enabled", "ss_reflections_max_steps" }) {
		EXPECT_EQ(usage_of(env, name), hidden) << name;
	}
}

TEST_F(EnvironmentTest, TheClassRegistersItsMethodsPropertiesGroupsAndConstants) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("Environment", &methods, true);
	EXPECT_EQ(methods.size(), 156);

	List<PropertyInfo> list;
	ClassDB::get_property_list("Environment", &list, true);
	int properties = 0;
	std::string groups;
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// Group markers sit in the same list as properties and are told apart by the usage flag.
		// Their hint string is the name prefix the group covers, so name and prefix are joined for
		// one ordered comparison, and they stay out of the property count.
		if (e->get().usage & PROPERTY_USAGE_GROUP) {
			groups += text(e->get().name) + "(" + text(e->get().hint_string) + ") ";
		} else {
			properties++;
			names.push_back(text(e->get().name));
		}
	}
	// The seven glow_levels entries are counted one by one here, as are the two rotation views.
	EXPECT_EQ(properties, 84);
	EXPECT_EQ(groups, "Background(background_) Ambient Light(ambient_light_) Fog(fog_) Tonemap(tonemap_) "
					  "Auto Exposure(auto_exposure_) SS Reflections(ss_reflections_) SSAO(ssao_) "
					  "DOF Far Blur(dof_blur_far_) DOF Near Blur(dof_blur_near_) Glow(glow_) Adjustments(adjustment_) ");
	// The luminance cap is listed before the bleed scale.
	const auto at = [&names](const char *p_name) { return std::find(names.begin(), names.end(), p_name) - names.begin(); };
	EXPECT_LT(at("glow_hdr_luminance_cap"), at("glow_hdr_scale"));
	EXPECT_LT(at("auto_exposure_scale"), at("auto_exposure_min_luma"));
	// background_mode in first place also shows that no inherited property is listed ahead of it.
	EXPECT_EQ(names.front(), "background_mode");
	EXPECT_EQ(names.back(), "adjustment_color_correction");

	List<String> constants;
	ClassDB::get_integer_constant_list("Environment", &constants, true);
	// A map makes the comparison independent of registration order, while a constant that is
	// added, removed or renumbered still breaks equality.
	std::map<std::string, int> found;
	for (const List<String>::Element *e = constants.front(); e; e = e->next()) {
		found[text(e->get())] = ClassDB::get_integer_constant("Environment", e->get());
	}
	const std::map<std::string, int> expected = { { "BG_KEEP", 5 }, { "BG_CLEAR_COLOR", 0 }, { "BG_COLOR", 1 },
		{ "BG_SKY", 2 }, { "BG_COLOR_SKY", 3 }, { "BG_CANVAS", 4 }, { "BG_CAMERA_FEED", 6 }, { "BG_MAX", 7 },
		{ "GLOW_BLEND_MODE_ADDITIVE", 0 }, { "GLOW_BLEND_MODE_SCREEN", 1 }, { "GLOW_BLEND_MODE_SOFTLIGHT", 2 },
		{ "GLOW_BLEND_MODE_REPLACE", 3 }, { "TONE_MAPPER_LINEAR", 0 }, { "TONE_MAPPER_REINHARDT", 1 },
		{ "TONE_MAPPER_FILMIC", 2 }, { "TONE_MAPPER_ACES", 3 }, { "DOF_BLUR_QUALITY_LOW", 0 },
		{ "DOF_BLUR_QUALITY_MEDIUM", 1 }, { "DOF_BLUR_QUALITY_HIGH", 2 }, { "SSAO_BLUR_DISABLED", 0 },
		{ "SSAO_BLUR_1x1", 1 }, { "SSAO_BLUR_2x2", 2 }, { "SSAO_BLUR_3x3", 3 }, { "SSAO_QUALITY_LOW", 0 },
		{ "SSAO_QUALITY_MEDIUM", 1 }, { "SSAO_QUALITY_HIGH", 2 } };
	EXPECT_EQ(found, expected);
}

TEST_F(EnvironmentTest, TheStoredFormKeepsTheOrientationWithItsScaleAndNotItsAngles) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	// The two modes cover both usages of the orientation, hidden and shown, since it has to be
	// stored either way. They write the same file name, so the mode check after loading also shows
	// that the second save replaced the first.
	for (Environment::BGMode mode : { Environment::BG_CLEAR_COLOR, Environment::BG_SKY }) {
		Ref<Environment> env = make();
		env->set_background(mode);
		// A quarter turn about x with unequal scales of 2, 1 and 3 along the columns. Angles alone
		// could not rebuild it, so equality after loading depends on the full matrix being in the
		// file.
		const Basis scaled(Vector3(2, 0, 0), Vector3(0, 0, -3), Vector3(0, 1, 0));
		env->set_sky_orientation(scaled);
		ASSERT_EQ(ResourceSaver::save("res://env.tres", env), OK);
		const std::string stored = dir.read("env.tres");
		EXPECT_NE(stored.find("background_sky_orientation"), std::string::npos) << stored;
		// The searched text is also the start of background_sky_rotation_degrees, so one search
		// rules out both views.
		EXPECT_EQ(stored.find("background_sky_rotation"), std::string::npos) << stored;

		Ref<Environment> loaded = ResourceLoader::load("res://env.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(loaded->get_sky_orientation(), scaled);
		EXPECT_EQ(loaded->get_background(), mode);
		// The views are still there by name.
		EXPECT_NE(loaded->get("background_sky_rotation"), Variant());
	}
	// The saver learnt the class's defaults from a probe; they go with the test.
	ClassDB::cleanup_defaults();
}

} // namespace

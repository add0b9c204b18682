/*
 * Turns the sky, texture and environment calls that reach the visual server's back end into lines
 * of text. The storage and scene subclasses write to one shared log, in which the data pointer of
 * a handle maps to a readable name. Texture calls also go on to the dummy storage, while skies and
 * environments are bare handles whose setters do nothing but log. The fixture puts both objects
 * into the VSG globals once the server is initialised, restores the previous ones before the
 * server finishes, and clears the log at both ends of a test.
 */
#ifndef ZARVO_TESTS_SKY_ENVIRONMENT_SERVER_H
#define ZARVO_TESTS_SKY_ENVIRONMENT_SERVER_H

// A visual server on the recording back end whose storage and scene renderer also write
// down every sky, texture and environment call they get, as lines of text, and hand out
// real handles for skies and environments so that a test can tell them apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace sky_recording {

// The four channels are joined without blanks, so a colour stays one word among the
// blank-separated arguments of a line.
inline std::string color(const Color &p_color) {
	return "(" + recording::num(p_color.r) + "," + recording::num(p_color.g) + "," + recording::num(p_color.b) + "," +
			recording::num(p_color.a) + ")";
}

inline std::string flag(bool p_value) {
	return p_value ? "1" : "0";
}

// Holds no data of its own. Each sky or environment gets a separate object, whose address is what
// the log uses as the key for its name.
struct Handle : public RID_Data {};

class Storage : public recording::Storage {
	RID_Owner<Handle> skies;

public:
	RID sky_create() override {
		// The object made here is released in free or, for a sky still alive at the end, in the
		// destructor.
		const RID rid = skies.make_rid(new_object<Handle>());
		// The number is how many names the log holds already, of whatever kind, because the right
		// side is evaluated before the index adds an entry. With one environment and one texture
		// named so far, the next sky is "sky2".
		recording::log().names[rid.get_data()] = "sky" + std::to_string(recording::log().names.size());
		return rid;
	}
	void sky_set_texture(RID p_sky, RID p_texture, int p_size) override {
		recording::log().add("sky_set_texture " + recording::log().name(p_sky) + " " + recording::log().name(p_texture) +
				" " + std::to_string(p_size));
	}
	RID texture_create() override {
		// Calls RasterizerStorageDummy by name, so an override in recording::Storage would be
		// passed over. The texture takes its number from the same count as the skies.
		const RID rid = RasterizerStorageDummy::texture_create();
		recording::log().names[rid.get_data()] = "texture" + std::to_string(recording::log().names.size());
		return rid;
	}
	void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format,
			VS::TextureType p_type, uint32_t p_flags) override {
		// Format, type and flags are written as plain integers, so expected lines depend on the
		// enum values. A 4 by 2 texture of depth 1 has "4x2 depth=1" after its name.
		recording::log().add("texture_allocate " + recording::log().name(p_texture) + " " + std::to_string(p_width) + "x" +
				std::to_string(p_height) + " depth=" + std::to_string(p_depth) + " format=" + std::to_string(int(p_format)) +
				" type=" + std::to_string(int(p_type)) + " flags=" + std::to_string(p_flags));
		RasterizerStorageDummy::texture_allocate(p_texture, p_width, p_height, p_depth, p_format, p_type, p_flags);
	}
	void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) override {
		recording::log().add("texture_set_data " + recording::log().name(p_texture) + " layer=" + std::to_string(p_layer));
		RasterizerStorageDummy::texture_set_data(p_texture, p_image, p_layer);
	}
	bool free(RID p_rid) override {
		// Skies are looked up first, since this class owns them. The line is logged before the
		// handle goes, and the handle leaves the owner before its object is deleted, so the owner
		// does not keep a pointer to freed memory.
		if (Handle *h = skies.getornull(p_rid)) {
			recording::log().add("free " + recording::log().name(p_rid));
			skies.free(p_rid);
			free_object(h);
			return true;
		}
		// The name is read while the handle is still valid, as the base call below may free what
		// it refers to.
		const std::string name = recording::log().name(p_rid);
		const bool freed = recording::Storage::free(p_rid);
		// Logs a handle if the base class really freed it and its name begins with "texture", a
		// word of 7 letters. Other kinds are freed without a line from here, and the base's answer
		// is passed on either way.
		if (freed && name.compare(0, 7, "texture") == 0) {
			recording::log().add("free " + name);
		}
		return freed;
	}
	~Storage() override {
		// Releases the objects of skies that a test left alive, which would leak otherwise.
		skies.free_all([](Handle *p_h) { free_object(p_h); });
	}
};

class Scene : public recording::Scene {
	RID_Owner<Handle> environments;

	// Writes the call, the name of the environment and the arguments, in that order. Setting the
	// highest canvas layer to 3 on a handle from environment_create gives "canvas_max_layer env
	// 3".
	static void add(RID p_env, const std::string &p_call, const std::string &p_args) {
		recording::log().add(p_call + " " + recording::log().name(p_env) + " " + p_args);
	}
	static std::string n(float p_value) { return recording::num(p_value); }

public:
	RID environment_create() override {
		const RID rid = environments.make_rid(new_object<Handle>());
		// Every environment gets the same name, without a number, so a line does not show which of
		// two environments it belongs to.
		recording::log().names[rid.get_data()] = "env";
		return rid;
	}
	bool free(RID p_rid) override {
		if (Handle *h = environments.getornull(p_rid)) {
			recording::log().add("free " + recording::log().name(p_rid));
			environments.free(p_rid);
			free_object(h);
			return true;
		}
		// Any handle that is not a live environment is answered with false, and the base class is
		// not asked.
		return false;
	}
	// In this and the setters that follow, the arguments appear in the order of the signature,
	// with flags as 0 or 1, enums as integers and floats through recording::num. Expected strings
	// in tests rest on that order, so a change to it has to be made in both places.
	void environment_set_background(RID p_env, VS::EnvironmentBG p_bg) override {
		add(p_env, "background", std::to_string(int(p_bg)));
	}
	void environment_set_sky(RID p_env, RID p_sky) override { add(p_env, "sky", recording::log().name(p_sky)); }
	void environment_set_sky_custom_fov(RID p_env, float p_fov) override { add(p_env, "sky_custom_fov", n(p_fov)); }
	void environment_set_sky_orientation(RID p_env, const Basis &p_basis) override {
		std::string rows;
		for (int i = 0; i < 3; i++) {
			// Each row is written as x,y,z, with a semicolon in front of rows 1 and 2 but not of
			// row 0, which gives one word for the whole basis.
			rows += (i ? ";" : "") + n(p_basis.elements[i].x) + "," + n(p_basis.elements[i].y) + "," + n(p_basis.elements[i].z);
		}
		add(p_env, "sky_orientation", rows);
	}
	void environment_set_bg_color(RID p_env, const Color &p_color) override { add(p_env, "bg_color", color(p_color)); }
	void environment_set_bg_energy(RID p_env, float p_energy) override { add(p_env, "bg_energy", n(p_energy)); }
	void environment_set_canvas_max_layer(RID p_env, int p_layer) override {
		add(p_env, "canvas_max_layer", std::to_string(p_layer));
	}
	void environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy, float p_sky) override {
		add(p_env, "ambient_light", color(p_color) + " " + n(p_energy) + " " + n(p_sky));
	}
	void environment_set_camera_feed_id(RID p_env, int p_id) override { add(p_env, "camera_feed_id", std::to_string(p_id)); }
	void environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount,
			VS::EnvironmentDOFBlurQuality p_quality) override {
		add(p_env, "dof_blur_near",
				flag(p_enable) + " " + n(p_distance) + " " + n(p_transition) + " " + n(p_amount) + " " + std::to_string(int(p_quality)));
	}
	void environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount,
			VS::EnvironmentDOFBlurQuality p_quality) override {
		add(p_env, "dof_blur_far",
				flag(p_enable) + " " + n(p_distance) + " " + n(p_transition) + " " + n(p_amount) + " " + std::to_string(int(p_quality)));
	}
	void environment_set_glow(RID p_env, bool p_enable, int p_levels, float p_intensity, float p_strength, float p_bloom,
			VS::EnvironmentGlowBlendMode p_mode, float p_threshold, float p_scale, float p_cap, bool p_bicubic) override {
		add(p_env, "glow",
				flag(p_enable) + " " + std::to_string(p_levels) + " " + n(p_intensity) + " " + n(p_strength) + " " + n(p_bloom) +
						" " + std::to_string(int(p_mode)) + " " + n(p_threshold) + " " + n(p_scale) + " " + n(p_cap) + " " +
						flag(p_bicubic));
	}
	void environment_set_tonemap(RID p_env, VS::EnvironmentToneMapper p_mapper, float p_exposure, float p_white,
			bool p_auto, float p_min, float p_max, float p_speed, float p_grey) override {
		add(p_env, "tonemap",
				std::to_string(int(p_mapper)) + " " + n(p_exposure) + " " + n(p_white) + " " + flag(p_auto) + " " + n(p_min) +
						" " + n(p_max) + " " + n(p_speed) + " " + n(p_grey));
	}
	void environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast, float p_saturation,
			RID p_ramp) override {
		// The ramp is written by its logged name, so a texture made through the storage above
		// appears under the name it got there.
		add(p_env, "adjustment",
				flag(p_enable) + " " + n(p_brightness) + " " + n(p_contrast) + " " + n(p_saturation) + " " +
						recording::log().name(p_ramp));
	}
	void environment_set_ssr(RID p_env, bool p_enable, int p_steps, float p_in, float p_out, float p_tolerance,
			bool p_rough) override {
		add(p_env, "ssr",
				flag(p_enable) + " " + std::to_string(p_steps) + " " + n(p_in) + " " + n(p_out) + " " + n(p_tolerance) + " " +
						flag(p_rough));
	}
	void environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2,
			float p_intensity2, float p_bias, float p_light, float p_channel, const Color &p_color,
			VS::EnvironmentSSAOQuality p_quality, VS::EnvironmentSSAOBlur p_blur, float p_sharpness) override {
		add(p_env, "ssao",
				flag(p_enable) + " " + n(p_radius) + " " + n(p_intensity) + " " + n(p_radius2) + " " + n(p_intensity2) + " " +
						n(p_bias) + " " + n(p_light) + " " + n(p_channel) + " " + color(p_color) + " " +
						std::to_string(int(p_quality)) + " " + std::to_string(int(p_blur)) + " " + n(p_sharpness));
	}
	void environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun, float p_amount) override {
		add(p_env, "fog", flag(p_enable) + " " + color(p_color) + " " + color(p_sun) + " " + n(p_amount));
	}
	void environment_set_fog_depth(RID p_env, bool p_enable, float p_begin, float p_end, float p_curve, bool p_transmit,
			float p_transmit_curve) override {
		add(p_env, "fog_depth",
				flag(p_enable) + " " + n(p_begin) + " " + n(p_end) + " " + n(p_curve) + " " + flag(p_transmit) + " " +
						n(p_transmit_curve));
	}
	void environment_set_fog_height(RID p_env, bool p_enable, float p_min, float p_max, float p_curve) override {
		add(p_env, "fog_height", flag(p_enable) + " " + n(p_min) + " " + n(p_max) + " " + n(p_curve));
	}
	~Scene() override {
		// Does for environments what the storage's destructor does for skies.
		environments.free_all([](Handle *p_h) { free_object(p_h); });
	}
};

} // namespace sky_recording

// Project settings, a message queue and the visual server, with the recording storage
// and scene renderer in place of the back end's own while a test runs.
class SkyEnvironmentFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	VisualServer *vs = nullptr;
	// Refers to the same log that the storage and the scene write to, so what they add can be read
	// here at once.
	recording::Log &log = recording::log();
	sky_recording::Storage *storage = nullptr;
	sky_recording::Scene *scene = nullptr;
	RasterizerStorage *saved_storage = nullptr;
	RasterizerScene *saved_scene = nullptr;

	void SetUp() override {
		// Names left by an earlier test would raise the numbers in new names, since these count
		// the entries present.
		log.events.clear();
		log.names.clear();
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// Comes before the server is made, so that the server starts on the recording back end.
		recording::Rasterizer::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		// Read after init, when VSG holds the back end's own objects. TearDown needs both pointers
		// to put them back.
		saved_storage = VSG::storage;
		saved_scene = VSG::scene_render;
		storage = new_object<sky_recording::Storage>();
		scene = new_object<sky_recording::Scene>();
		// From here on, calls that go through VSG reach the two logging objects. Whatever was
		// created during init belongs to the saved storage.
		VSG::storage = storage;
		VSG::scene_render = scene;
	}

	void TearDown() override {
		// Deferred calls of objects already gone are dropped; the rest must not outlive the server.
		queue->flush();
		// The back end's own objects return before the two replacements are freed and before the
		// server finishes. Otherwise finish would work through dangling pointers, and on a storage
		// that does not know what init created.
		VSG::storage = saved_storage;
		VSG::scene_render = saved_scene;
		free_object(storage);
		free_object(scene);
		vs->finish();
		free_object(vs);
		// Leaves the dummy back end selected, so that a server made later in this process does not
		// start on the recording one.
		RasterizerDummy::make_current();
		free_object(queue);
		free_object(settings);
		log.events.clear();
		log.names.clear();
	}

	std::vector<std::string> events_with(const std::string &p_prefix) const { return log.with_prefix(p_prefix); }
};

#endif // ZARVO_TESTS_SKY_ENVIRONMENT_SERVER_H

/*
 * Runs the sky resources against a server that logs its calls as text, and compares that log, the
 * reports and the rendered pixels with expected values. A change to a procedural sky only queues
 * an update, and flushing the message queue carries it out. The first image is made within that
 * flush; later ones come from a worker thread whose result returns through the same queue, so a
 * test has to keep flushing until the upload shows in the log. The image tests leave the queue out
 * and call render_sky_image() with a set of parameters, checking single words first and whole
 * images against a numpy rendering last.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/image.h"
#include "scene/resources/sky.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/procedural_sky_reference.h"
#include "tests/scene/resources/sky_environment_server.h"
#include "tests/test_utils.h"

namespace {

// Skies made by name, as scene files and scripts make them.
template <class T>
Ref<T> make(const char *p_class) {
	// ClassDB hands back a plain Object, so it is cast to the wanted type. A class of another type
	// gives a null Ref.
	return Ref<T>(Object::cast_to<T>(ClassDB::instance(p_class)));
}

// Without a report this is an empty string, so a missing report fails the comparison in the test
// and last() is not asked for an entry that does not exist.
std::string report_text(const ReportCapture &p_capture) {
	return p_capture.count() ? p_capture.last().condition : std::string();
}

// Compares bytes only, not width, height or format. The sizes have to be equal before memcmp,
// which reads the same number of bytes from both images.
bool same_pixels(const Ref<Image> &p_a, const Ref<Image> &p_b) {
	const PoolVector<uint8_t> a = p_a->get_data();
	const PoolVector<uint8_t> b = p_b->get_data();
	if (a.size() != b.size()) {
		return false;
	}
	PoolVector<uint8_t>::Read ra = a.read();
	PoolVector<uint8_t>::Read rb = b.read();
	return memcmp(ra.ptr(), rb.ptr(), size_t(a.size())) == 0;
}

// Adds render counting to the environment fixture, which supplies the message queue and the event
// log. One upload to the server counts as one render, so an image that was rendered but dropped is
// not counted.
class SkyTest : public SkyEnvironmentFixture {
protected:
	// The number of sky images the server was given.
	size_t renders() const { return events_with("texture_set_data").size(); }

	// Flushes deferred calls until p_count images arrived or a long time passed.
	bool wait_for_renders(size_t p_count) {
		// Flushing in every round matters, because the worker's image waits in the queue until
		// this thread runs it. The sleeps add up to at least 30 seconds before giving up. More
		// uploads than asked for also return true, so a test that needs an exact number checks
		// renders() itself.
		for (int i = 0; i < 30000; i++) {
			queue->flush();
			if (renders() >= p_count) {
				return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}

	Ref<ImageTexture> texture(const char *p_name) {
		Ref<ImageTexture> t;
		t.create_new();
		// Events name objects through this table, so the expected strings can say "pano" whatever
		// id the texture gets.
		log.names[t->get_rid().get_data()] = p_name;
		return t;
	}
};

// ---- Sky and PanoramaSky ----

TEST_F(SkyTest, PanoramaSkySendsItsTextureOnlyWhileItHasOne) {
	Ref<PanoramaSky> sky = make<PanoramaSky>("PanoramaSky");
	ASSERT_TRUE(sky.is_valid());
	EXPECT_EQ(sky->get_radiance_size(), Sky::RADIANCE_SIZE_128);
	EXPECT_TRUE(sky->get_panorama().is_null());
	EXPECT_TRUE(sky->get_rid().is_valid());
	// Taken while the sky is alive, since the last check needs the name after the sky has been
	// freed.
	const std::string name = log.name(sky->get_rid());

	// Without a panorama a new radiance size goes nowhere.
	sky->set_radiance_size(Sky::RADIANCE_SIZE_256);
	EXPECT_TRUE(events_with("sky_set_texture").empty());

	Ref<ImageTexture> panorama = texture("pano");
	sky->set_panorama(panorama);
	sky->set_radiance_size(Sky::RADIANCE_SIZE_2048);
	sky->set_panorama(panorama); // The same texture again still sends.
	sky->set_panorama(Ref<Texture>());
	sky->set_radiance_size(Sky::RADIANCE_SIZE_32);
	// The 256 set before there was a panorama was kept and goes out with the first texture.
	// Removing the panorama sends one event with no texture and size 0. The radiance size of 32
	// set after that adds nothing, which leaves four events.
	EXPECT_EQ(events_with("sky_set_texture"), (std::vector<std::string>{ "sky_set_texture " + name + " pano 256", "sky_set_texture " + name + " pano 2048", "sky_set_texture " + name + " pano 2048", "sky_set_texture " + name + " none 0" }));
	sky.unref();
	EXPECT_EQ(log.events.back(), "free " + name);
}

TEST_F(SkyTest, RadianceSizesOutsideTheTableAreReportedAndChangeNothing) {
	Ref<PanoramaSky> sky = make<PanoramaSky>("PanoramaSky");
	// With a panorama set, an accepted size would be sent at once, so an empty log further down
	// shows that the bad sizes were really refused.
	sky->set_panorama(texture("pano"));
	log.events.clear();
	const struct {
		int size;
		const char *report;
	} cases[] = {
		{ 7, "Index p_size = 7 is out of bounds (RADIANCE_SIZE_MAX = 7)." },
		{ -1, "Index p_size = -1 is out of bounds (RADIANCE_SIZE_MAX = 7)." },
		{ 100, "Index p_size = 100 is out of bounds (RADIANCE_SIZE_MAX = 7)." },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		// Calling by name lets a plain int through where the C++ setter takes the enum.
		sky->call("set_radiance_size", c.size);
		EXPECT_EQ(report_text(capture), c.report);
		EXPECT_EQ(sky->get_radiance_size(), Sky::RADIANCE_SIZE_128);
	}
	EXPECT_TRUE(log.events.empty());
	// Every edge of the table reaches the server.
	const int edges[] = { 32, 64, 128, 256, 512, 1024, 2048 };
	for (int i = 0; i < Sky::RADIANCE_SIZE_MAX; i++) {
		sky->set("radiance_size", i);
		// The edge is the last word of the event, so the text after the last space is compared.
		EXPECT_EQ(log.events.back().substr(log.events.back().rfind(' ') + 1), std::to_string(edges[i]));
	}
}

TEST_F(SkyTest, SkyClassesRegisterTheirInterface) {
	EXPECT_FALSE(ClassDB::can_instance("Sky"));
	EXPECT_TRUE(ClassDB::can_instance("PanoramaSky"));
	EXPECT_TRUE(ClassDB::can_instance("ProceduralSky"));
	EXPECT_EQ(ClassDB::get_parent_class("ProceduralSky"), StringName("Sky"));
	EXPECT_EQ(ClassDB::get_parent_class("Sky"), StringName("Resource"));

	List<String> constants;
	ClassDB::get_integer_constant_list("Sky", &constants, true);
	// Seven sizes and RADIANCE_SIZE_MAX.
	EXPECT_EQ(constants.size(), 8);
	const char *const radiance_names[] = { "RADIANCE_SIZE_32", "RADIANCE_SIZE_64", "RADIANCE_SIZE_128", "RADIANCE_SIZE_256",
		"RADIANCE_SIZE_512", "RADIANCE_SIZE_1024", "RADIANCE_SIZE_2048", "RADIANCE_SIZE_MAX" };
	// The position in the array is the expected value. The radiance_size property holds this
	// number, so reordering the enum would change what a stored value means.
	for (int i = 0; i < 8; i++) {
		bool found = false;
		EXPECT_EQ(ClassDB::get_integer_constant("Sky", radiance_names[i], &found), i);
		EXPECT_TRUE(found) << radiance_names[i];
	}
	EXPECT_EQ(ClassDB::get_integer_constant("ProceduralSky", "TEXTURE_SIZE_MAX"), 5);

	List<MethodSignature> methods;
	ClassDB::get_method_list("ProceduralSky", &methods, true);
	// Changes whenever a method is bound to or removed from the class, so this number has to be
	// updated along with the bindings.
	EXPECT_EQ(methods.size(), 34);

	// The property list of a new procedural sky: its class, then the four groups.
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	List<PropertyInfo> list;
	sky->get_property_list(&list);
	std::string shown;
	// A category entry decides whether the entries after it are shown. This leaves out what the
	// other base classes list, so the expected text depends on the two sky classes alone.
	bool mine = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		if (p.usage & PROPERTY_USAGE_CATEGORY) {
			mine = p.name == "Sky" || p.name == "ProceduralSky";
			if (mine) {
				// Classes are written as [name], groups as <name:prefix> and properties as
				// name/type/hint/hint string/usage. For example, sky_energy/3/1/0,64,0.01/7 has
				// type 3, hint 1, the range 0,64,0.01 and usage 7.
				shown += "[" + std::string(p.name.utf8().get_data()) + "]";
			}
			continue;
		}
		if (!mine || p.name == "script") {
			continue;
		}
		if (p.usage & PROPERTY_USAGE_GROUP) {
			shown += "<" + std::string(p.name.utf8().get_data()) + ":" + p.hint_string.utf8().get_data() + ">";
			continue;
		}
		shown += std::string(p.name.utf8().get_data()) + "/" + std::to_string(int(p.type)) + "/" + std::to_string(int(p.hint)) +
				"/" + p.hint_string.utf8().get_data() + "/" + std::to_string(p.usage) + " ";
	}
	// The radiance hint offers five sizes although the setter takes seven. The order is checked as
	// well, since a group applies to the properties listed after it.
	EXPECT_EQ(shown,
			"[Sky]radiance_size/2/3/32,64,128,256,512/7 [ProceduralSky]<Sky:sky_>sky_top_color/14/0//7 sky_horizon_color/14/0//7 "
			"sky_curve/3/4//7 sky_energy/3/1/0,64,0.01/7 <Ground:ground_>ground_bottom_color/14/0//7 "
			"ground_horizon_color/14/0//7 ground_curve/3/4//7 ground_energy/3/1/0,64,0.01/7 <Sun:sun_>sun_color/14/0//7 "
			"sun_latitude/3/1/-180,180,0.01/7 sun_longitude/3/1/-180,180,0.01/7 sun_angle_min/3/1/0,360,0.01/7 "
			"sun_angle_max/3/1/0,360,0.01/7 sun_curve/3/4//7 sun_energy/3/1/0,64,0.01/7 "
			"<Texture:texture_>texture_size/2/3/256,512,1024,2048,4096/7 ");
}

// ---- ProceduralSky: defaults, updates and threads ----

TEST_F(SkyTest, ANewProceduralSkyHasItsDefaultsAndRendersAtTheFirstFlushOnTheCallingThread) {
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	ASSERT_TRUE(sky.is_valid());
	const struct {
		const char *property;
		Variant value;
	} defaults[] = {
		{ "sky_top_color", Color(165 / 255.0f, 214 / 255.0f, 241 / 255.0f) },
		{ "sky_horizon_color", Color(214 / 255.0f, 234 / 255.0f, 250 / 255.0f) },
		{ "sky_curve", 0.09f },
		{ "sky_energy", 1.0f },
		{ "ground_bottom_color", Color(40 / 255.0f, 47 / 255.0f, 54 / 255.0f) },
		{ "ground_horizon_color", Color(108 / 255.0f, 101 / 255.0f, 95 / 255.0f) },
		{ "ground_curve", 0.02f },
		{ "ground_energy", 1.0f },
		{ "sun_color", Color(1, 1, 1) },
		{ "sun_latitude", 35.0f },
		{ "sun_longitude", 0.0f },
		{ "sun_angle_min", 1.0f },
		{ "sun_angle_max", 100.0f },
		{ "sun_curve", 0.05f },
		{ "sun_energy", 1.0f },
		{ "texture_size", int(ProceduralSky::TEXTURE_SIZE_1024) },
		{ "radiance_size", int(Sky::RADIANCE_SIZE_128) },
	};
	// Reading through get() checks the property names and their getters along with the values.
	for (const auto &d : defaults) {
		EXPECT_EQ(sky->get(d.property), d.value) << d.property;
	}
	// Making the sky has already queued an update, before any setter was called, and there is no
	// image until the queue is flushed.
	EXPECT_TRUE(sky->is_update_pending());
	EXPECT_TRUE(sky->get_sky_image().is_null());
	const std::string sky_name = log.name(sky->get_rid());

	// One flush, no waiting: the first image is made inside it.
	queue->flush();
	ASSERT_TRUE(sky->get_sky_image().is_valid());
	EXPECT_FALSE(sky->is_update_pending());
	EXPECT_EQ(sky->get_sky_image()->get_width(), 1024);
	// The image is half as high as it is wide: texture size 1024 gives 1024x512.
	EXPECT_EQ(sky->get_sky_image()->get_height(), 512);
	EXPECT_EQ(sky->get_sky_image()->get_format(), Image::FORMAT_RGBE9995);
	// The order matters: the texture is allocated, then filled, and only then handed to the
	// server's sky, which never gets a texture without an image.
	ASSERT_EQ(log.events.size(), 3u);
	EXPECT_EQ(log.events[0].substr(0, 16), "texture_allocate");
	EXPECT_NE(log.events[0].find(" 1024x512 depth=0 format=16 type=0 flags=6"), std::string::npos);
	EXPECT_EQ(log.events[1].substr(0, 16), "texture_set_data");
	// "texture_set_data" has 16 characters and a space follows, so the name starts at 17 and runs
	// to the next space.
	const std::string texture_name = log.events[1].substr(17, log.events[1].find(' ', 17) - 17);
	EXPECT_EQ(log.events[2], "sky_set_texture " + sky_name + " " + texture_name + " 128");

	sky.unref();
	const std::vector<std::string> frees = events_with("free");
	// The sky is freed before the texture it refers to.
	EXPECT_EQ(frees, (std::vector<std::string>{ "free " + sky_name, "free " + texture_name }));
}

TEST_F(SkyTest, BurstsOfChangesCostOneRenderAndChangesDuringARenderCostOneMore) {
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	// The first image is made inside this flush, so every later render in this test goes to the
	// worker.
	queue->flush();
	ASSERT_EQ(renders(), 1u);

	// Three changes in one frame: one deferred update, one render on the worker.
	sky->set_sky_energy(2.0f);
	sky->set_sun_latitude(10.0f);
	sky->set_ground_curve(0.5f);
	// The three changes have queued their one update by now. A fourth change while it is pending
	// must not add a byte to the queue.
	const uint32_t queued = queue->get_buffer_usage();
	sky->set_sky_curve(0.2f);
	EXPECT_EQ(queue->get_buffer_usage(), queued);
	ASSERT_TRUE(wait_for_renders(2));

	// A large image keeps the worker busy while more changes arrive: whatever the timing,
	// they are all in the one render that follows.
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_2048);
	queue->flush(); // starts the worker
	for (int i = 0; i < 5; i++) {
		sky->set_sun_longitude(float(i));
		queue->flush();
	}
	// Render 3 is the large image and render 4 takes in all five longitudes.
	ASSERT_TRUE(wait_for_renders(4));
	// Keeps flushing for at least 200 milliseconds, so that an unwanted fifth render would have
	// time to arrive and be counted.
	for (int i = 0; i < 200; i++) {
		queue->flush();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(renders(), 4u);
	EXPECT_FALSE(sky->is_update_pending());
	EXPECT_EQ(log.events.back().substr(0, 15), "sky_set_texture");

	// The image shown is the one of the last state: no change was lost.
	ProceduralSky::Parameters last;
	// Only what the test changed is set; the rest relies on the defaults of Parameters being those
	// of a new sky. The longitude is 4 because that is the last value the loop wrote.
	last.texture_size = ProceduralSky::TEXTURE_SIZE_2048;
	last.sky_energy = 2.0f;
	last.sun_latitude = 10.0f;
	last.ground_curve = 0.5f;
	last.sky_curve = 0.2f;
	last.sun_longitude = 4.0f;
	const Ref<Image> expected = ProceduralSky::render_sky_image(last);
	ASSERT_TRUE(sky->get_sky_image().is_valid());
	EXPECT_TRUE(same_pixels(sky->get_sky_image(), expected));
}

TEST_F(SkyTest, TheServerSkyWaitsWhileAnUpdateIsPending) {
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	// Pending: a new radiance size would show the old image, so nothing is sent.
	sky->set_radiance_size(Sky::RADIANCE_SIZE_64);
	EXPECT_TRUE(events_with("sky_set_texture").empty());
	queue->flush();
	// The radiance size set while waiting is not lost: it goes out with the new image, in a single
	// event.
	ASSERT_EQ(events_with("sky_set_texture").size(), 1u);
	EXPECT_EQ(log.events.back().substr(log.events.back().rfind(' ')), " 64");
	// Nothing is pending now and there is an image, so the new size reaches the server without a
	// flush.
	sky->set_radiance_size(Sky::RADIANCE_SIZE_512);
	EXPECT_EQ(log.events.back().substr(log.events.back().rfind(' ')), " 512");
}

TEST_F(SkyTest, BadTextureSizesAndImagelessThreadResultsAreReported) {
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	// Brings the sky to rest: its image is uploaded, nothing is pending, and the log is then
	// emptied, so any event after this comes from the calls under test.
	queue->flush();
	log.events.clear();
	{
		ReportCapture capture;
		// The queue must be no fuller after the refused size than before it, which shows that no
		// update was asked for.
		const uint32_t queued = queue->get_buffer_usage();
		// The valid values are 0 to 4, so 5 is the first one outside.
		sky->call("set_texture_size", 5);
		EXPECT_EQ(report_text(capture), "Index p_size = 5 is out of bounds (TEXTURE_SIZE_MAX = 5).");
		EXPECT_EQ(sky->get_texture_size(), ProceduralSky::TEXTURE_SIZE_256);
		EXPECT_FALSE(sky->is_update_pending());
		EXPECT_EQ(queue->get_buffer_usage(), queued);
	}
	{
		// A script can call the worker's hand-back itself; without an image it is ignored.
		ReportCapture capture;
		const Ref<Image> before = sky->get_sky_image();
		sky->call("_thread_done", Variant());
		EXPECT_EQ(report_text(capture), "Condition \"p_image.is_null()\" is true.");
		// Two Refs are compared here, so the sky must still hold the very same image.
		EXPECT_EQ(sky->get_sky_image(), before);
		EXPECT_TRUE(log.events.empty());
	}
}

TEST_F(SkyTest, ASkyDroppedWhileItsWorkerRendersWaitsForItAndItsResultIsDropped) {
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	queue->flush();
	// The largest size, so that the worker is likely to be still rendering when the sky is
	// dropped.
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_4096);
	queue->flush(); // The worker starts.
	sky.unref(); // Waits for it; its hand-back stays queued for an object that is gone.
	queue->flush();
	// Only the first 256 image was uploaded; the large one never reaches the server.
	EXPECT_EQ(renders(), 1u);
	// One free for the sky and one for its texture, even with a render under way.
	EXPECT_EQ(events_with("free").size(), 2u);
}

TEST_F(SkyTest, AnUpdateTheQueueRefusesCanBeAskedForAgain) {
	free_object(queue);
	// A small queue can be filled quickly. It replaces the fixture's pointer, so
	// wait_for_renders() flushes this one, and it has to exist before the sky is made, because a
	// new sky queues an update at once.
	queue = new_object<MessageQueue>(1);
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	queue->flush();
	{
		ReportCapture capture;
		// Fills the queue with calls to no object until a push is refused. The next flush gets rid
		// of them.
		while (queue->push_call(ObjectID(), "nothing", nullptr, 0) == OK) {
		}
		sky->set_sky_energy(2.0f);
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: ERR_OUT_OF_MEMORY"));
		// Nothing is queued, so nothing is pending: the next change may ask again.
		EXPECT_FALSE(sky->is_update_pending());
	}
	// Makes room again. The refused change to 2.0 causes no render of its own, so the change to
	// 3.0 brings the second one.
	queue->flush();
	sky->set_sky_energy(3.0f);
	EXPECT_TRUE(sky->is_update_pending());
	ASSERT_TRUE(wait_for_renders(2));
}

TEST_F(SkyTest, AHandBackTheQueueRefusesDoesNotStopLaterRenders) {
	// A small queue, filled while the worker renders, refuses the worker's hand-back.
	free_object(queue);
	queue = new_object<MessageQueue>(1);
	Ref<ProceduralSky> sky = make<ProceduralSky>("ProceduralSky");
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_256);
	queue->flush();
	ASSERT_EQ(renders(), 1u);
	ReportCapture capture;
	sky->set_texture_size(ProceduralSky::TEXTURE_SIZE_1024);
	queue->flush(); // The worker starts.
	// The queue has to be full before the worker is done, or its hand-back would still find room.
	while (queue->push_call(ObjectID(), "nothing", nullptr, 0) == OK) {
	}
	// Leaves the worker time to finish and be refused. Flushing sooner would empty the queue and
	// let the hand-back in.
	std::this_thread::sleep_for(std::chrono::seconds(2));
	queue->flush();
	EXPECT_EQ(renders(), 1u); // That image is gone.

	// The next change renders again instead of waiting for a hand-back that never comes.
	sky->set_sun_energy(2.0f);
	ASSERT_TRUE(wait_for_renders(2));
	// The size set before the lost render still holds: only the image was lost, not the change.
	EXPECT_EQ(sky->get_sky_image()->get_width(), 1024);
	EXPECT_EQ(log.events.back().substr(0, 15), "sky_set_texture");
}

// ---- ProceduralSky: the image ----

// The words of the shared-exponent format the sky writes.
TEST_F(SkyTest, SharedExponentWordsOfKnownColours) {
	// Red has the low nine bits, green the next nine, blue the nine after that and the exponent
	// the top five. A channel is mantissa * 2^(exponent - 24). In 0x84020100 the exponent is 16
	// and each mantissa 256, so 256 / 256 = 1. In 0x79010100 the exponent is 15 with mantissas
	// 256, 128 and 64 over 512. 70000 is beyond the format and becomes its largest value, 511 *
	// 128 = 65408.
	const struct {
		float r, g, b;
		uint32_t word;
	} cases[] = {
		{ 1, 1, 1, 0x84020100u },
		{ 0.5f, 0.25f, 0.125f, 0x79010100u },
		{ 70000, 0, 0, 0xF80001FFu },
		{ 0, 0, 0, 0u },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Image::encode_rgbe9995(c.r, c.g, c.b), c.word) << c.r << "," << c.g << "," << c.b;
	}
}

// Expects four bytes per pixel and a position inside the image; neither is checked. The bytes are
// joined lowest first, so the result does not depend on the machine's byte order and can be
// compared with encode_rgbe9995().
uint32_t word_at(const Ref<Image> &p_image, int p_x, int p_y) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	const uint8_t *p = r.ptr() + (size_t(p_y) * size_t(p_image->get_width()) + size_t(p_x)) * 4;
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float srgb_to_linear(float p_value) {
	// The two factors are 1 / 12.92 and 1 / 1.055. The work is done in double and rounded to float
	// once at the end, because the tests compare encoded words for equality and a small rounding
	// difference could change a mantissa.
	const double x = p_value;
	return float(x < 0.04045 ? x * 0.07739938080495357 : pow((x + 0.055) * 0.9478672985781991, 2.4));
}

TEST_F(SkyTest, WithoutASunTheTopRowIsTheSkyTopAndTheBottomRowTheGroundBottom) {
	ProceduralSky::Parameters p;
	p.texture_size = ProceduralSky::TEXTURE_SIZE_256;
	// Both angles at 0 take the sun out of the picture, so it cannot tint the top or the bottom
	// row.
	p.sun_angle_min = 0;
	p.sun_angle_max = 0;
	p.sky_energy = 3.0f;
	p.ground_energy = 0.5f;
	Ref<Image> image = ProceduralSky::render_sky_image(p);
	ASSERT_EQ(image->get_width(), 256);
	ASSERT_EQ(image->get_height(), 128);
	const Color top = p.sky_top_color;
	const Color bottom = p.ground_bottom_color;
	// Energy multiplies the linear colour, so the conversion comes first. Scaling the sRGB value
	// by 3 and converting afterwards would give another word.
	const uint32_t top_word = Image::encode_rgbe9995(srgb_to_linear(top.r) * 3.0f, srgb_to_linear(top.g) * 3.0f, srgb_to_linear(top.b) * 3.0f);
	const uint32_t bottom_word = Image::encode_rgbe9995(srgb_to_linear(bottom.r) * 0.5f, srgb_to_linear(bottom.g) * 0.5f, srgb_to_linear(bottom.b) * 0.5f);
	// Looks at columns 0, 51, 102, 153, 204 and 255, both edges included.
	for (int i = 0; i < 256; i += 51) {
		EXPECT_EQ(word_at(image, i, 0), top_word) << i;
		EXPECT_EQ(word_at(image, i, 127), bottom_word) << i;
	}
}

TEST_F(SkyTest, TheSunDiscSitsOnColumnZeroAtItsLatitude) {
	ProceduralSky::Parameters p;
	p.texture_size = ProceduralSky::TEXTURE_SIZE_1024;
	p.sun_color = Color(1, 0, 0);
	p.sun_energy = 4.0f;
	Ref<Image> image = ProceduralSky::render_sky_image(p);
	// 1 and 0 stay the same when made linear, so the expected colour is simply red times the
	// energy. The sky colours have green and blue in them, so no plain sky pixel can give this
	// word.
	const uint32_t sun_word = Image::encode_rgbe9995(4.0f, 0, 0);
	// theta = 55 degrees on a 512-row image: row 55 / 180 * 511.
	const int row = int(55.0 / 180.0 * 511.0 + 0.5);
	EXPECT_EQ(word_at(image, 0, row), sun_word);
	// The image wraps around, so the last column lies next to column 0 and still shows the disc,
	// while column 512 faces the other way.
	EXPECT_EQ(word_at(image, 1023, row), sun_word);
	EXPECT_NE(word_at(image, 512, row), sun_word);
	// The disc is about one degree across: three rows away it is gone.
	EXPECT_NE(word_at(image, 0, row + 4), sun_word);
	// A row covers 180 / 511, about 0.35 degrees, so four rows are about 1.4 degrees, past the
	// default sun_angle_min of 1.
	EXPECT_NE(word_at(image, 0, row - 4), sun_word);
}

// Turns the raw bytes into text that fits in a JSON string, high digit first and in memory order.
std::string hex_of(const Ref<Image> &p_image) {
	static const char digits[] = "0123456789abcdef";
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	std::string out;
	// A 1024x512 image is 2097152 bytes and so 4194304 digits; reserving them at once avoids
	// growing the string again and again.
	out.reserve(size_t(data.size()) * 2);
	for (int i = 0; i < data.size(); i++) {
		out += digits[r[i] >> 4];
		out += digits[r[i] & 15];
	}
	return out;
}

std::string color_json(const Color &p_color) {
	char buf[128];
	// Nine significant digits are enough to read back the same float, so both renderers start from
	// identical numbers.
	snprintf(buf, sizeof(buf), "[%.9g,%.9g,%.9g,%.9g]", double(p_color.r), double(p_color.g), double(p_color.b), double(p_color.a));
	return buf;
}

std::string parameters_json(const ProceduralSky::Parameters &p) {
	char buf[1024];
	// The arguments must stay in the order of the keys, since nothing but their position ties them
	// together. texture_size is written as the enum value, not as pixels.
	snprintf(buf, sizeof(buf),
			"{\"sky_top_color\":%s,\"sky_horizon_color\":%s,\"sky_curve\":%.9g,\"sky_energy\":%.9g,"
			"\"ground_bottom_color\":%s,\"ground_horizon_color\":%s,\"ground_curve\":%.9g,\"ground_energy\":%.9g,"
			"\"sun_color\":%s,\"sun_latitude\":%.9g,\"sun_longitude\":%.9g,\"sun_angle_min\":%.9g,\"sun_angle_max\":%.9g,"
			"\"sun_curve\":%.9g,\"sun_energy\":%.9g,\"texture_size\":%d}",
			color_json(p.sky_top_color).c_str(), color_json(p.sky_horizon_color).c_str(), double(p.sky_curve),
			double(p.sky_energy), color_json(p.ground_bottom_color).c_str(), color_json(p.ground_horizon_color).c_str(),
			double(p.ground_curve), double(p.ground_energy), color_json(p.sun_color).c_str(), double(p.sun_latitude),
			double(p.sun_longitude), double(p.sun_angle_min), double(p.sun_angle_max), double(p.sun_curve),
			double(p.sun_energy), int(p.texture_size));
	return buf;
}

TEST_F(SkyTest, ImagesMatchAnIndependentNumpyRendering) {
	std::vector<std::pair<std::string, ProceduralSky::Parameters>> cases;
	ProceduralSky::Parameters p;
	p.texture_size = ProceduralSky::TEXTURE_SIZE_256;
	// The list stores a copy, so changing p afterwards leaves this case at 256.
	cases.push_back({ "defaults 256x128", p });
	p.texture_size = ProceduralSky::TEXTURE_SIZE_1024;
	cases.push_back({ "defaults 1024x512", p });
	ProceduralSky::Parameters moved;
	moved.texture_size = ProceduralSky::TEXTURE_SIZE_256;
	moved.sun_latitude = 62.5f;
	moved.sun_longitude = -120.0f;
	moved.sun_angle_min = 4.0f;
	moved.sun_angle_max = 30.0f;
	moved.sun_curve = 0.3f;
	moved.sun_color = Color(1.0f, 0.8f, 0.4f);
	moved.sun_energy = 16.0f;
	cases.push_back({ "moved sun", moved });
	// A curve of 0 is a case of its own, apart from the fractions used by default.
	ProceduralSky::Parameters flat;
	flat.texture_size = ProceduralSky::TEXTURE_SIZE_256;
	flat.sky_curve = 0.0f;
	flat.ground_curve = 0.0f;
	flat.sky_energy = 5.0f;
	cases.push_back({ "both curves 0", flat });
	// Adds negative curves and one above 1. The sun stands below the horizon here, and its outer
	// angle of 200 is more than the 180 degrees two directions can be apart.
	ProceduralSky::Parameters other;
	other.texture_size = ProceduralSky::TEXTURE_SIZE_512;
	other.sky_curve = -2.0f;
	other.ground_curve = 1.5f;
	other.sun_curve = -0.5f;
	other.sun_latitude = -10.0f;
	other.sun_angle_max = 200.0f;
	other.sky_top_color = Color(0.01f, 0.03f, 0.9f);
	cases.push_back({ "ease curves of every kind", other });

	std::string input;
	for (const auto &c : cases) {
		// One JSON object per line and case. The answers are matched to the cases by position, so
		// the script has to reply with one line each, in the same order.
		input += "{\"params\":" + parameters_json(c.second) + ",\"hex\":\"" + hex_of(ProceduralSky::render_sky_image(c.second)) + "\"}\n";
	}
	std::string output;
	ASSERT_TRUE(run_python(procedural_sky_reference(), input, output)) << "python3 with numpy is needed";
	std::vector<std::string> lines;
	size_t start = 0;
	// Splits at line feeds. A last line without one is still taken, and a line feed at the very
	// end adds no empty line.
	while (start < output.size()) {
		const size_t end = output.find('\n', start);
		lines.push_back(output.substr(start, end - start));
		start = end == std::string::npos ? output.size() : end + 1;
	}
	// Stops here if a line is missing, because the loop below reads lines[i] for every case.
	ASSERT_EQ(lines.size(), cases.size()) << output;
	for (size_t i = 0; i < cases.size(); i++) {
		long exact = 0, near = 0, far = 0;
		ASSERT_EQ(sscanf(lines[i].c_str(), "exact %ld near %ld far %ld", &exact, &near, &far), 3) << lines[i];
		const long total = exact + near + far;
		// Words off by one mantissa step come from an arc cosine rounded the other way.
		EXPECT_EQ(far, 0) << cases[i].first;
		// At most one word in a thousand may be a step off: of the 32768 words of a 256x128 image,
		// no more than 32.
		EXPECT_LE(near * 1000, total) << cases[i].first;
		printf("[ numpy    ] %s: %ld of %ld words equal, %ld within one step\n", cases[i].first.c_str(), exact, total, near);
	}
}

} // namespace

// Bus layouts: their keys, growing, applying to the server, generating from it, and
// storing in text resource files, the default layout included.
#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/os/temp_dir.h"
#include "tests/servers/audio/audio_test_support.h"
#include "tests/test_utils.h"

namespace {

Ref<AudioBusLayout> new_layout() {
	Ref<AudioBusLayout> layout;
	layout.create_new();
	return layout;
}

// The layout's own keys (those after its category entry), as "name:type:usage".
std::vector<std::string> layout_keys(const Ref<AudioBusLayout> &p_layout) {
	List<PropertyInfo> list;
	p_layout->get_property_list(&list);
	std::vector<std::string> keys;
	bool mine = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		// A category entry opens the section of one class, so the flag is true just from the
		// AudioBusLayout entry to the next category. Keys listed for other classes are passed
		// over.
		if (e->get().usage == PROPERTY_USAGE_CATEGORY) {
			mine = e->get().name == "AudioBusLayout";
			continue;
		}
		if (mine && e->get().name.begins_with("bus/")) {
			// Type and usage go in as plain numbers, so a single string comparison checks all
			// three parts, as in "bus/0/solo:1:1048581".
			keys.push_back(std::string(e->get().name.utf8().get_data()) + ":" + std::to_string(int(e->get().type)) + ":" +
					std::to_string(e->get().usage));
		}
	}
	return keys;
}

// Goes through the generic property path and returns the layout's own verdict. False means the key
// was not handled, not that nothing changed: an unknown field of a valid bus index still grows the
// bus list.
bool set_key(const Ref<AudioBusLayout> &p_layout, const char *p_key, const Variant &p_value) {
	bool valid = false;
	p_layout->set(p_key, p_value, &valid);
	return valid;
}

// The text format's classes enter the registry when the first of each is made: made
// here, once, so that no test counts their records.
class AudioLayoutTextClasses : public ::testing::Environment {
public:
	// googletest runs this before the first test, so block counts compared inside tests are taken
	// after these one-time allocations.
	void SetUp() override {
		Ref<ResourceInteractiveLoaderText> staged;
		staged.create_new();
		Ref<ResourceFormatLoaderText> loader;
		loader.create_new();
		Ref<ResourceFormatSaverText> saver;
		saver.create_new();
		Ref<AudioBusLayout> layout;
		layout.create_new();
		List<PropertyInfo> list;
		// Listing the keys is part of the warm-up too, because layout_keys makes the same call
		// inside a test that compares block counts.
		layout->get_property_list(&list);
	}
};

// googletest owns the environment and deletes it. The variable exists so that the registration
// runs during static initialisation, before the tests start.
const ::testing::Environment *const audio_layout_text_classes = ::testing::AddGlobalTestEnvironment(new AudioLayoutTextClasses);

class AudioBusLayoutTest : public AudioServerFixture {
protected:
	TempDir dir;
	Ref<ResourceFormatLoaderText> text_loader;
	Ref<ResourceFormatSaverText> text_saver;

	void SetUp() override {
		// The base goes first because the next line already uses settings, which this class does
		// not set up itself.
		AudioServerFixture::SetUp();
		settings->set_resource_path(dir.path().c_str());
		text_loader.create_new();
		text_saver.create_new();
		ResourceLoader::add_resource_format_loader(text_loader);
		ResourceSaver::add_resource_format_saver(text_saver);
	}
	void TearDown() override {
		// Loader and saver leave the global lists before their references are dropped, and the
		// base is torn down last.
		ResourceLoader::remove_resource_format_loader(text_loader);
		ResourceSaver::remove_resource_format_saver(text_saver);
		text_loader.unref();
		text_saver.unref();
		AudioServerFixture::TearDown();
	}
};

} // namespace

TEST_F(AudioBusLayoutTest, ANewLayoutListsTheSixKeysOfItsMasterBus) {
	Ref<AudioBusLayout> layout = new_layout();
	const std::vector<std::string> expected = { "bus/0/name:4:1048581", "bus/0/solo:1:1048581", "bus/0/mute:1:1048581",
		"bus/0/bypass_fx:1:1048581", "bus/0/volume_db:3:1048581", "bus/0/send:4:1048581" };
	EXPECT_EQ(layout_keys(layout), expected);
	EXPECT_EQ(String(layout->get("bus/0/name")), "Master");
	EXPECT_EQ(float(layout->get("bus/0/volume_db")), 0.0f);
	EXPECT_EQ(String(layout->get("bus/0/send")), "");
	EXPECT_EQ(layout->get_class(), "AudioBusLayout");
	EXPECT_TRUE(layout->is_class("Resource"));

	// Effect keys follow their bus's six.
	ASSERT_TRUE(set_key(layout, "bus/0/effect/0/enabled", false));
	const std::vector<std::string> keys = layout_keys(layout);
	// Six keys of the bus plus two of its single effect slot. Setting the enabled flag was enough
	// to create the slot, although it holds no effect.
	ASSERT_EQ(keys.size(), 8u);
	EXPECT_EQ(keys[6], "bus/0/effect/0/effect:17:1048581");
	EXPECT_EQ(keys[7], "bus/0/effect/0/enabled:1:1048581");
}

TEST_F(AudioBusLayoutTest, AssigningKeysGrowsTheListsFirst) {
	Ref<AudioBusLayout> layout = new_layout();
	// Index 3 on a one-bus layout adds buses 1, 2 and 3. The two in between get an empty name, not
	// a numbered one as on the server.
	EXPECT_TRUE(set_key(layout, "bus/3/volume_db", -3.0));
	EXPECT_EQ(layout->get_bus_count(), 4);
	EXPECT_EQ(String(layout->get("bus/1/name")), "");
	EXPECT_EQ(bool(layout->get("bus/2/mute")), false);
	EXPECT_EQ(float(layout->get("bus/3/volume_db")), -3.0f);

	// Not a field: grown all the same, not handled.
	Ref<AudioBusLayout> other = new_layout();
	EXPECT_FALSE(set_key(other, "bus/2/colour", 1));
	EXPECT_EQ(other->get_bus_count(), 3);
	EXPECT_FALSE(set_key(other, "buses/0/name", "x"));

	// Reading past the lists is not handled and changes nothing.
	bool valid = true;
	// valid starts out true, so the false expected next has to come from the call.
	other->get("bus/5/name", &valid);
	EXPECT_FALSE(valid);
	other->get("bus/0/effect/0/effect", &valid);
	EXPECT_FALSE(valid);
	// The 3 comes from the bus/2 key alone: neither the read of bus/5 nor the buses/0 key added a
	// bus.
	EXPECT_EQ(other->get_bus_count(), 3);
}

TEST_F(AudioBusLayoutTest, IndicesOutsideAServersRangeGrowNothing) {
	Ref<AudioBusLayout> layout = new_layout();
	// The first refused indices, 255 for a bus and 256 for an effect, stand beside negative ones,
	// a very large one and an effect key without an index.
	const char *keys[] = { "bus/255/name", "bus/-1/name", "bus/99999999/mute", "bus/0/effect/256/enabled",
		"bus/0/effect/-2/enabled", "bus/0/effect" };
	for (const char *key : keys) {
		EXPECT_FALSE(set_key(layout, key, true)) << key;
	}
	EXPECT_EQ(layout->get_bus_count(), 1);
	// The largest accepted indices: 254 gives 255 buses, and effect 255 gives bus 0 a list of 256
	// slots, which the server must cope with when the layout is applied.
	EXPECT_TRUE(set_key(layout, "bus/254/name", "Last"));
	EXPECT_TRUE(set_key(layout, "bus/0/effect/255/enabled", true));
	EXPECT_EQ(layout->get_bus_count(), 255);
	server->set_bus_layout(layout);
	EXPECT_EQ(server->get_bus_count(), 255);
	EXPECT_EQ(server->get_bus_name(254), "Last");
}

// A damaged layout file: each key's bus or effect index is no decimal index. Every one
// is refused before anything grows, and loading and applying such a layout gives back
// every engine block.
TEST_F(AudioBusLayoutTest, KeysWithBadIndicesStoreNothingAndLeakNothing) {
	// 4294967297 is 2^32 + 1 and would become the valid index 1 if cut to 32 bits. Likewise 1x and
	// 0x1 start with a digit, so a parser that stops at the first bad character would accept them.
	const char *keys[] = { "bus//name", "bus//effect/0/effect", "bus/x/name", "bus/1x/mute", "bus/-1/solo",
		"bus/+1/solo", "bus/ 1/solo", "bus/255/send", "bus/4294967297/name", "bus/1/effect//effect",
		"bus/1/effect//enabled", "bus/1/effect/x/effect", "bus/1/effect/-1/enabled", "bus/1/effect/256/enabled",
		"bus/1/effect/0x1/effect", "bus/1/effect", "bus/1/effect/0" };
	// Made before the blocks are counted, so the effect itself belongs to the baseline.
	Ref<TestAudioEffect> fx = new_effect(0.5f);
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// Lives in an inner scope, so the layout and what it holds are gone by the final count.
		Ref<AudioBusLayout> layout = new_layout();
		for (const char *key : keys) {
			// Keys ending in "effect" get a real effect, since a stored reference is what would
			// keep blocks alive; the others get a text.
			EXPECT_FALSE(set_key(layout, key, String(key).ends_with("effect") ? Variant(fx) : Variant("x"))) << key;
			bool valid = true;
			layout->get(key, &valid);
			EXPECT_FALSE(valid) << key;
		}
		EXPECT_EQ(layout->get_bus_count(), 1);
		EXPECT_EQ(String(layout->get("bus/0/name")), "Master");
		EXPECT_EQ(layout_keys(layout).size(), 6u);
		server->set_bus_layout(layout);
		EXPECT_EQ(bus_names(), "Master");
		EXPECT_EQ(server->get_bus_effect_count(0), 0);
	}
	// A well-formed key still works beside them.
	{
		Ref<AudioBusLayout> layout = new_layout();
		EXPECT_TRUE(set_key(layout, "bus/1/effect/0/effect", fx));
		EXPECT_EQ(Ref<AudioEffect>::from_variant(layout->get("bus/1/effect/0/effect")), Ref<AudioEffect>(fx));
	}
	// Holds only if the second layout also let go of fx and the master bus rebuilt by the apply
	// costs as many blocks as the one it replaced.
	EXPECT_EQ(Memory::get_live_blocks(), blocks_before);
}

// Renaming bus 0 in a layout must not make the server let go of its own "Master" name and
// intern it anew on every apply: the block count comes back after each apply.
TEST_F(AudioBusLayoutTest, ApplyingALayoutThatRenamesTheMasterBusGivesBackItsBlocks) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	// Two rounds, so that the second starts from a server that has already been through an apply.
	for (int i = 0; i < 2; i++) {
		{
			Ref<AudioBusLayout> layout = new_layout();
			ASSERT_TRUE(set_key(layout, "bus/0/name", "Renamed"));
			server->set_bus_layout(layout);
			EXPECT_EQ(server->get_bus_name(0), "Master");
			// Applying a plain layout brings the server back to an unrenamed master, so the count
			// compares like with like.
			server->set_bus_layout(new_layout());
		}
		EXPECT_EQ(Memory::get_live_blocks(), blocks_before) << "apply " << i;
	}
}

TEST_F(AudioBusLayoutTest, ApplyingCopiesBusesAndSkipsEmptyEffects) {
	Ref<AudioBusLayout> layout = new_layout();
	Ref<TestAudioEffect> fx = new_effect(0.5f);
	ASSERT_TRUE(set_key(layout, "bus/0/name", "Main"));
	ASSERT_TRUE(set_key(layout, "bus/0/send", "Elsewhere"));
	// Index 2 grows slots 0, 1 and 2, so the layout has empty slots ahead of its one effect.
	ASSERT_TRUE(set_key(layout, "bus/0/effect/2/enabled", false));
	ASSERT_TRUE(set_key(layout, "bus/0/effect/2/effect", fx));
	ASSERT_TRUE(set_key(layout, "bus/0/effect/0/effect", 5)); // not an effect: none
	ASSERT_TRUE(set_key(layout, "bus/1/name", "Music"));
	ASSERT_TRUE(set_key(layout, "bus/1/send", "Master"));
	ASSERT_TRUE(set_key(layout, "bus/1/solo", true));
	ASSERT_TRUE(set_key(layout, "bus/1/mute", true));
	ASSERT_TRUE(set_key(layout, "bus/1/bypass_fx", true));
	ASSERT_TRUE(set_key(layout, "bus/1/volume_db", -6.5));
	EXPECT_TRUE(Ref<AudioEffect>::from_variant(layout->get("bus/0/effect/0/effect")).is_null());
	// Grown entries start enabled.
	EXPECT_TRUE(bool(layout->get("bus/0/effect/1/enabled")));

	signals->count = 0;
	server->set_bus_layout(layout);
	// Applying a layout does not emit the bus signal, unlike set_bus_count or a rename.
	EXPECT_EQ(signals->count, 0);
	EXPECT_EQ(bus_names(), "Master,Music");
	// The master keeps its name and has no send, whatever the layout stored: "Main" and
	// "Elsewhere" are both dropped.
	EXPECT_EQ(server->get_bus_send(0), StringName());
	EXPECT_EQ(server->get_bus_send(1), StringName("Master"));
	EXPECT_TRUE(server->is_bus_solo(1));
	EXPECT_TRUE(server->is_bus_mute(1));
	EXPECT_TRUE(server->is_bus_bypassing_effects(1));
	EXPECT_EQ(server->get_bus_volume_db(1), -6.5f);
	// Three slots in the layout become one effect on the server. The empty slots 0 and 1 are
	// skipped, so slot 2 arrives as effect 0 and brings its disabled flag with it.
	ASSERT_EQ(server->get_bus_effect_count(0), 1);
	EXPECT_EQ(server->get_bus_effect(0, 0), Ref<AudioEffect>(fx));
	EXPECT_FALSE(server->is_bus_effect_enabled(0, 0));
	EXPECT_TRUE(server->get_bus_effect_instance(0, 0).is_valid());
	// The new buses mix.
	driver.run_steps(1);
	EXPECT_EQ(server->find_bus_index("Music"), 1);
}

TEST_F(AudioBusLayoutTest, DuplicateNamesAreNumberedAndBadLayoutsRefused) {
	Ref<AudioBusLayout> layout = new_layout();
	ASSERT_TRUE(set_key(layout, "bus/1/name", "Sfx"));
	ASSERT_TRUE(set_key(layout, "bus/2/name", "Sfx"));
	ASSERT_TRUE(set_key(layout, "bus/3/name", "Master"));
	server->set_bus_layout(layout);
	// Names are settled in bus order: the second Sfx meets bus 1 and becomes "Sfx 2", and bus 3
	// meets the master and becomes "Master 2".
	EXPECT_EQ(bus_names(), "Master,Sfx,Sfx 2,Master 2");
	driver.run_steps(1);
	EXPECT_EQ(server->find_bus_index("Sfx 2"), 2);

	ReportCapture capture;
	server->set_bus_layout(Ref<AudioBusLayout>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_bus_layout.is_null() || p_bus_layout->buses.size() == 0\" is true."));
	// The refusal comes before the old buses are touched, so the four from the earlier apply
	// remain.
	EXPECT_EQ(server->get_bus_count(), 4);
}

TEST_F(AudioBusLayoutTest, GeneratedLayoutsReproduceTheServer) {
	server->set_bus_count(3);
	server->set_bus_name(2, "Voice");
	server->set_bus_send(2, "New Bus");
	server->set_bus_volume_db(1, -4.0f);
	server->set_bus_mute(2, true);
	Ref<TestAudioEffect> fx = new_effect();
	server->add_bus_effect(2, fx);
	server->set_bus_effect_enabled(2, 0, false);
	// Holding the reference keeps the old instance alive, so a new one cannot reuse its address
	// and pass for it in the comparison below.
	const Ref<AudioEffectInstance> old_instance = server->get_bus_effect_instance(2, 0);

	Ref<AudioBusLayout> layout = server->generate_bus_layout();
	// Shrinking to the master first means that what is checked next can come from the layout
	// alone.
	server->set_bus_count(1);
	server->set_bus_layout(layout);
	EXPECT_EQ(bus_names(), "Master,New Bus,Voice");
	EXPECT_EQ(server->get_bus_send(2), StringName("New Bus"));
	EXPECT_EQ(server->get_bus_volume_db(1), -4.0f);
	EXPECT_TRUE(server->is_bus_mute(2));
	EXPECT_EQ(server->get_bus_effect(2, 0), Ref<AudioEffect>(fx));
	EXPECT_FALSE(server->is_bus_effect_enabled(2, 0));
	// The effect object is shared between layout and server, but its instance is built anew on
	// each apply.
	EXPECT_NE(server->get_bus_effect_instance(2, 0), old_instance);
}

TEST_F(AudioBusLayoutTest, LayoutsRoundTripThroughTextFiles) {
	server->set_bus_count(2);
	server->set_bus_name(1, "Ambience");
	server->set_bus_volume_db(1, -9.0f);
	server->add_bus_effect(1, new_effect());
	ASSERT_EQ(ResourceSaver::save("res://layout.tres", server->generate_bus_layout()), OK);
	const std::string text = dir.read("layout.tres");
	EXPECT_NE(text.find("bus/1/name = \"Ambience\""), std::string::npos) << text;
	EXPECT_NE(text.find("type=\"TestAudioEffect\""), std::string::npos) << text;

	Ref<AudioBusLayout> loaded = ResourceLoader::load("res://layout.tres", "", true);
	ASSERT_TRUE(loaded.is_valid());
	// Drops the Ambience bus, so that finding it again proves it came from the file.
	server->set_bus_count(1);
	server->set_bus_layout(loaded);
	EXPECT_EQ(bus_names(), "Master,Ambience");
	EXPECT_EQ(server->get_bus_volume_db(1), -9.0f);
	ASSERT_EQ(server->get_bus_effect_count(1), 1);
	// Compared by class and not by reference, because the file stores a description of the effect
	// and not the object.
	EXPECT_TRUE(server->get_bus_effect(1, 0)->is_class("TestAudioEffect"));
}

TEST_F(AudioBusLayoutTest, TheDefaultLayoutIsLoadedWhenThereIsOne) {
	{
		ReportCapture capture;
		server->load_default_bus_layout();
		// A missing default file is normal: no report, and the buses stay as they are.
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(bus_names(), "Master");
	}
	// The file has no bus/0 keys. A layout starts with its master bus, so bus/1 alone is enough to
	// give two buses.
	dir.write("default_bus_layout.tres",
			"[zv_resource type=\"AudioBusLayout\" format=2]\n\n[resource]\nbus/1/name = \"Music\"\nbus/1/solo = false\n"
			"bus/1/mute = false\nbus/1/bypass_fx = false\nbus/1/volume_db = -2.0\nbus/1/send = \"Master\"\n");
	server->load_default_bus_layout();
	EXPECT_EQ(bus_names(), "Master,Music");
	EXPECT_EQ(server->get_bus_volume_db(1), -2.0f);

	// A file of another type is not built as a layout.
	settings->set_setting("audio/default_bus_layout", "res://other.tres");
	dir.write("other.tres", "[zv_resource type=\"Resource\" format=2]\n\n[resource]\n");
	ReportCapture capture;
	server->load_default_bus_layout();
	// The resource is not a layout, so the buses of the previous load stay.
	EXPECT_EQ(bus_names(), "Master,Music");
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "core/variant.h"
#include "tests/test_utils.h"

namespace {

// Object is only ever handled through pointers here; any distinct addresses will do.
int object_storage[3];
// These pointers are compared but never dereferenced, since no Object lives at the addresses.
// Three elements of one array guarantee that they differ from each other and from null.
Object *const object_x = reinterpret_cast<Object *>(&object_storage[0]);
Object *const object_y = reinterpret_cast<Object *>(&object_storage[1]);
Object *const object_z = reinterpret_cast<Object *>(&object_storage[2]);

} // namespace

// The float checks use exact equality, which works because 0.5, 1.0 and 0.0 have exact binary
// forms. Frames per second starts at 1 while the target rate starts at 0.
TEST(EngineSingleton, FreshEngineDefaults) {
	Engine engine;
	EXPECT_EQ(Engine::get_singleton(), &engine);
	EXPECT_EQ(engine.get_iterations_per_second(), 60);
	EXPECT_EQ(engine.get_physics_jitter_fix(), 0.5f);
	EXPECT_EQ(engine.get_time_scale(), 1.0f);
	EXPECT_EQ(engine.get_target_fps(), 0);
	EXPECT_EQ(engine.get_frames_per_second(), 1.0f);
	EXPECT_EQ(engine.get_frame_delay(), 0u);
	EXPECT_EQ(engine.get_frames_drawn(), 0u);
	EXPECT_EQ(engine.get_physics_frames(), 0u);
	EXPECT_EQ(engine.get_idle_frames(), 0u);
	EXPECT_EQ(engine.get_frame_ticks(), 0u);
	EXPECT_EQ(engine.get_frame_step(), 0.0f);
	EXPECT_EQ(engine.get_physics_interpolation_fraction(), 0.0f);
	EXPECT_FALSE(engine.is_in_physics_frame());
	EXPECT_FALSE(engine.get_use_gpu_pixel_snap());
	EXPECT_FALSE(engine.is_editor_hint());
}

// The first check needs every earlier Engine to have been destroyed already, so it also fails if a
// test leaves one behind.
TEST(EngineSingleton, SingletonPointerFollowsTheObject) {
	EXPECT_EQ(Engine::get_singleton(), nullptr);
	{
		Engine *engine = new_object<Engine>();
		EXPECT_EQ(Engine::get_singleton(), engine);
		free_object(engine);
	}
	EXPECT_EQ(Engine::get_singleton(), nullptr);
}

TEST(EngineSingleton, CheckedSetters) {
	Engine engine;
	{
		ReportCapture capture;
		engine.set_iterations_per_second(0);
		// Stops the test here if nothing was reported, because the following lines read the last
		// report.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_ips <= 0\" is true.");
		EXPECT_EQ(capture.last().function, "set_iterations_per_second");
		EXPECT_EQ(capture.last().message, "");
		EXPECT_EQ(engine.get_iterations_per_second(), 60);
		// The same capture goes from 1 report to 2, so a repeated bad value is reported again, and
		// the rate stays at 60 both times.
		engine.set_iterations_per_second(-3);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(engine.get_iterations_per_second(), 60);
	}
	engine.set_iterations_per_second(120);
	EXPECT_EQ(engine.get_iterations_per_second(), 120);

	engine.set_target_fps(-5);
	EXPECT_EQ(engine.get_target_fps(), 0);
	engine.set_target_fps(30);
	EXPECT_EQ(engine.get_target_fps(), 30);

	// The jitter fix was 0.5 until now, so reading 0.0 shows that a negative value is clamped to
	// zero, not ignored as a bad iteration rate is.
	engine.set_physics_jitter_fix(-1.0f);
	EXPECT_EQ(engine.get_physics_jitter_fix(), 0.0f);
	engine.set_physics_jitter_fix(0.25f);
	EXPECT_EQ(engine.get_physics_jitter_fix(), 0.25f);

	// The time scale is stored as given, even when negative.
	engine.set_time_scale(-2.0f);
	EXPECT_EQ(engine.get_time_scale(), -2.0f);

	// No editor ever runs this engine.
	engine.set_editor_hint(true);
	EXPECT_FALSE(engine.is_editor_hint());
}

// The numbers differ from one another and from the defaults, so a setter writing to the wrong
// counter would show up. The float values come back without arithmetic, which is why exact
// comparison holds even for 0.016f.
TEST(EngineSingleton, FrameLoopCountersAreStoredAsWritten) {
	Engine engine;
	engine.set_frames_drawn(5);
	engine.set_physics_frames(7);
	engine.set_idle_frames(9);
	engine.set_frame_ticks(123456);
	engine.set_frame_step(0.016f);
	engine.set_physics_interpolation_fraction(0.75f);
	engine.set_in_physics_frame(true);
	engine.set_frames_per_second(59.5f);
	engine.set_frame_delay(20);
	engine.set_gpu_pixel_snap(true);
	EXPECT_EQ(engine.get_frames_drawn(), 5u);
	EXPECT_EQ(engine.get_physics_frames(), 7u);
	EXPECT_EQ(engine.get_idle_frames(), 9u);
	EXPECT_EQ(engine.get_frame_ticks(), 123456u);
	EXPECT_EQ(engine.get_frame_step(), 0.016f);
	EXPECT_EQ(engine.get_physics_interpolation_fraction(), 0.75f);
	EXPECT_TRUE(engine.is_in_physics_frame());
	EXPECT_EQ(engine.get_frames_per_second(), 59.5f);
	EXPECT_EQ(engine.get_frame_delay(), 20u);
	EXPECT_TRUE(engine.get_use_gpu_pixel_snap());
}

TEST(EngineSingleton, UnknownSingletonIsReportedOnlyByTheLookup) {
	Engine engine;
	ReportCapture capture;
	// Asking whether a name exists is a normal question and leaves the report count at 0; fetching
	// a missing object counts as an error.
	EXPECT_FALSE(engine.has_singleton("Nobody"));
	EXPECT_EQ(capture.count(), 0u);

	EXPECT_EQ(engine.get_singleton_object(String("Nobody")), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: nullptr");
	EXPECT_EQ(capture.last().function, "get_singleton_object");

	// Repeats the failed lookup with a plain literal in place of a String; both argument forms
	// must return null and add one report.
	EXPECT_EQ(engine.get_singleton_object("Nobody"), nullptr);
	EXPECT_EQ(capture.count(), 2u);
}

TEST(EngineSingleton, RegistryKeepsOrderAndTheLaterObject) {
	Engine engine;
	// The name A is registered twice, with B in between: x, then z, then y. A lookup of A must
	// give y, while the listing below still has both A entries in the order they were added.
	engine.add_singleton(Engine::Singleton("A", object_x));
	engine.add_singleton(Engine::Singleton("B", object_z));
	engine.add_singleton(Engine::Singleton("A", object_y));

	EXPECT_TRUE(engine.has_singleton("A"));
	EXPECT_TRUE(engine.has_singleton("B"));
	EXPECT_EQ(engine.get_singleton_object(String("A")), object_y);
	EXPECT_EQ(engine.get_singleton_object("B"), object_z);

	List<Engine::Singleton> listed;
	listed.push_back(Engine::Singleton("already there", nullptr));
	engine.get_singletons(&listed);
	// One element was already in the list and three were registered, which makes 4. The walk below
	// follows next() without null checks, so it relies on this size.
	ASSERT_EQ(listed.size(), 4);
	const List<Engine::Singleton>::Element *E = listed.front();
	EXPECT_EQ(String(E->get().name), "already there"); // Appended to, not replaced.
	E = E->next();
	EXPECT_EQ(String(E->get().name), "A");
	// The earlier A entry still holds its own object; the second registration did not overwrite
	// it.
	EXPECT_EQ(E->get().ptr, object_x);
	E = E->next();
	EXPECT_EQ(String(E->get().name), "B");
	E = E->next();
	EXPECT_EQ(String(E->get().name), "A");
	EXPECT_EQ(E->get().ptr, object_y);
}

namespace {
std::string text_of(const Variant &p_value) {
	// The std::string copies the characters before the temporary String and its UTF-8 buffer are
	// destroyed at the end of this statement.
	return String(p_value).utf8().get_data();
}

// Keeps the order in which the dictionary lists its keys, so comparing the result with a vector
// fails on a reordered key as well as on a missing or extra one.
std::vector<std::string> keys_of(const Dictionary &p_dict) {
	std::vector<std::string> out;
	Array keys = p_dict.keys();
	for (int i = 0; i < keys.size(); i++) {
		out.push_back(text_of(keys[i]));
	}
	return out;
}
} // namespace

TEST(EngineSingleton, VersionAndCreditsAsValues) {
	Engine engine;
	Dictionary version = engine.get_version_info();
	EXPECT_EQ(keys_of(version), (std::vector<std::string>{ "major", "minor", "patch", "hex", "status", "build", "year", "hash", "string" }));
	EXPECT_EQ(int(version["major"]), 3);
	EXPECT_EQ(int(version["minor"]), 4);
	EXPECT_EQ(int(version["patch"]), 0);
	// One byte each for major, minor and patch: 3, 4 and 0 give 0x03, 0x04 and 0x00, so 0x030400.
	EXPECT_EQ(int(version["hex"]), 0x030400);
	EXPECT_EQ(int(version["year"]), 2021);
	EXPECT_EQ(text_of(version["hash"]), "unknown");
	// Without a patch number the string leaves it out.
	EXPECT_EQ(text_of(version["string"]), "3.4-beta (official)");

	EXPECT_EQ(keys_of(engine.get_author_info()), (std::vector<std::string>{ "lead_developers", "project_managers", "founders", "developers" }));
	EXPECT_EQ(keys_of(engine.get_donor_info()), (std::vector<std::string>{ "platinum_sponsors", "gold_sponsors", "silver_sponsors",
														 "bronze_sponsors", "mini_sponsors", "gold_donors", "silver_donors", "bronze_donors" }));
	EXPECT_EQ(Variant(engine.get_donor_info()["gold_sponsors"]).get_type(), Variant::ARRAY);

	Array copyright = engine.get_copyright_info();
	// Without at least one component the loop would check nothing and the test would still pass.
	ASSERT_GE(copyright.size(), 1);
	for (int i = 0; i < copyright.size(); i++) {
		Dictionary component = copyright[i];
		EXPECT_EQ(keys_of(component), (std::vector<std::string>{ "name", "parts" }));
		Array parts = component["parts"];
		// Guards the access to parts[0] below. Only the first part of each component is examined.
		ASSERT_GE(parts.size(), 1);
		Dictionary part = parts[0];
		EXPECT_EQ(keys_of(part), (std::vector<std::string>{ "files", "copyright", "license" }));
		EXPECT_EQ(Variant(part["files"]).get_type(), Variant::ARRAY);
		EXPECT_EQ(Variant(part["license"]).get_type(), Variant::STRING);
	}
}

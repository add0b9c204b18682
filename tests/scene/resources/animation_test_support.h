#ifndef ZARVO_TESTS_ANIMATION_TEST_SUPPORT_H
#define ZARVO_TESTS_ANIMATION_TEST_SUPPORT_H

// Shared by the animation tests: a watcher that records the two signals an animation
// sends, in order, and a fixture that registers the class and hands out animations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/resources/animation.h"
#include "tests/test_utils.h"

namespace animation_test {

class AnimationWatcher : public Object {
	ZARVO_CLASS(AnimationWatcher, Object);

public:
	std::vector<std::string> trace;
	void on_changed() { trace.push_back("changed"); }
	void on_tracks_changed() { trace.push_back("tracks_changed"); }

	void watch(const Ref<Animation> &p_animation) {
		p_animation->connect("changed", this, "on_changed");
		p_animation->connect("tracks_changed", this, "on_tracks_changed");
	}
	// The signals since the last take, space separated, and forgets them.
	std::string take() {
		std::string out;
		for (const std::string &t : trace) {
			out += (out.empty() ? "" : " ") + t;
		}
		trace.clear();
		return out;
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("on_changed", &AnimationWatcher::on_changed);
		ClassDB::bind_method("on_tracks_changed", &AnimationWatcher::on_tracks_changed);
	}
};

class AnimationFixture : public ::testing::Test {
protected:
	AnimationWatcher *watcher = nullptr;

	static void SetUpTestSuite() {
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationWatcher>();
	}

	void SetUp() override { watcher = new_object<AnimationWatcher>(); }
	void TearDown() override { free_object(watcher); }

	static Ref<Animation> make() {
		Ref<Animation> a;
		a.create_new();
		return a;
	}

	// An animation with one track of p_type holding keys at p_times (values 0, 1, 2 ...
	// for value tracks, method "m" for method tracks).
	static Ref<Animation> with_keys(Animation::TrackType p_type, std::initializer_list<float> p_times) {
		Ref<Animation> a = make();
		a->add_track(p_type);
		int i = 0;
		for (float t : p_times) {
			switch (p_type) {
				case Animation::TYPE_METHOD: {
					Dictionary d;
					d["method"] = String("m");
					d["args"] = Array();
					a->track_insert_key(0, t, d);
				} break;
				case Animation::TYPE_BEZIER:
					a->bezier_track_insert_key(0, t, float(i));
					break;
				case Animation::TYPE_TRANSFORM:
					a->transform_track_insert_key(0, t, Vector3(float(i), 0, 0), Quat(), Vector3(1, 1, 1));
					break;
				default:
					a->track_insert_key(0, t, i);
					break;
			}
			i++;
		}
		return a;
	}

	static std::string joined(const List<int> &p_list) {
		std::string out;
		for (const List<int>::Element *E = p_list.front(); E; E = E->next()) {
			out += (out.empty() ? "" : " ") + std::to_string(E->get());
		}
		return "[" + out + "]";
	}
};

} // namespace animation_test

#endif // ZARVO_TESTS_ANIMATION_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/main/timer.h"
#include "tests/test_utils.h"

namespace {

// Counts "timeout" emissions and records what the timer looked like when each arrived.
class TimerWatcher : public Object {
	ZARVO_CLASS(TimerWatcher, Object);

protected:
	static void register_methods() {
		ClassDB::bind_vararg_method<TimerWatcher>("on_timeout", &TimerWatcher::on_timeout, MethodSignature("on_timeout"));
	}

public:
	Timer *timer = nullptr;
	int count = 0;
	std::vector<bool> stopped_at_timeout;
	std::vector<double> left_at_timeout;
	std::function<void()> hook;

	Variant on_timeout(const Variant **, int, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		count++;
		stopped_at_timeout.push_back(timer->is_stopped());
		left_at_timeout.push_back(timer->get_time_left());
		if (hook) {
			hook();
		}
		return Variant();
	}
};

class TimerEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<TimerWatcher>();
	}
	// Clearing the registry twice is harmless, so every scene test file may do it.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

const ::testing::Environment *const timer_environment = ::testing::AddGlobalTestEnvironment(new TimerEnvironment);

Timer *make_timer() {
	Timer *timer = new_object<Timer>();
	timer->post_initialize();
	return timer;
}

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

TEST(TimerDetached, ANewTimerIsStoppedWithItsDefaults) {
	Timer *timer = make_timer();
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_EQ(timer->get_time_left(), 0.0f);
	EXPECT_EQ(timer->get_wait_time(), 1.0f);
	EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_IDLE);
	EXPECT_FALSE(timer->is_one_shot());
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_FALSE(timer->is_paused());
	EXPECT_FALSE(timer->is_processing_internal());
	EXPECT_FALSE(timer->is_physics_processing_internal());
	free_object(timer);
}

TEST(TimerDetached, RefusedCallsReportAndChangeNothing) {
	Timer *timer = make_timer();
	timer->set_wait_time(2.0f);
	for (float bad : { 0.0f, -1.0f }) {
		ReportCapture capture;
		timer->set_wait_time(bad);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "set_wait_time");
		EXPECT_EQ(capture.last().condition, "Condition \"p_time <= 0\" is true.");
		EXPECT_EQ(timer->get_wait_time(), 2.0f);
	}

	// Outside a tree there is no clock: starting changes neither the period nor the count.
	ReportCapture capture;
	timer->start(5.0f);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "start");
	EXPECT_EQ(capture.last().condition, "Condition \"!is_inside_tree()\" is true.");
	EXPECT_EQ(timer->get_wait_time(), 2.0f);
	EXPECT_TRUE(timer->is_stopped());
	EXPECT_FALSE(timer->is_processing_internal());
	free_object(timer);
}

TEST(TimerDetached, StopClearsAutostart) {
	Timer *timer = make_timer();
	timer->set_autostart(true);
	timer->set_one_shot(true);
	timer->stop();
	EXPECT_FALSE(timer->has_autostart());
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_TRUE(timer->is_stopped());
	free_object(timer);
}

TEST(TimerDetached, RegistersItsScriptInterface) {
	EXPECT_EQ(String(ClassDB::get_parent_class("Timer")), String("Node"));
	EXPECT_TRUE(ClassDB::can_instance("Timer"));
	for (const char *method : { "set_wait_time", "get_wait_time", "set_one_shot", "is_one_shot", "set_autostart",
				 "has_autostart", "start", "stop", "set_paused", "is_paused", "is_stopped", "get_time_left",
				 "set_timer_process_mode", "get_timer_process_mode" }) {
		EXPECT_TRUE(ClassDB::has_method("Timer", method, true)) << method;
	}
	MethodBind *start = ClassDB::get_method("Timer", "start");
	ASSERT_NE(start, nullptr);
	ASSERT_EQ(start->get_default_argument_count(), 1);
	EXPECT_EQ(start->get_default_argument(0).get_type(), Variant::INT) << "the default is the integer -1";
	EXPECT_EQ(int(start->get_default_argument(0)), -1);

	EXPECT_TRUE(ClassDB::has_signal("Timer", "timeout"));
	bool found = false;
	EXPECT_EQ(ClassDB::get_integer_constant("Timer", "TIMER_PROCESS_PHYSICS", &found), 0);
	EXPECT_TRUE(found);
	EXPECT_EQ(ClassDB::get_integer_constant("Timer", "TIMER_PROCESS_IDLE", &found), 1);
	EXPECT_TRUE(found);

	struct Expected {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
		uint32_t usage;
	};
	const Expected expected[] = {
		{ "process_mode", Variant::INT, PROPERTY_HINT_ENUM, "Physics,Idle", PROPERTY_USAGE_DEFAULT },
		{ "wait_time", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.001,4096,0.001,or_greater", PROPERTY_USAGE_DEFAULT },
		{ "one_shot", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "autostart", Variant::BOOL, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT },
		{ "paused", Variant::BOOL, PROPERTY_HINT_NONE, "", 0 },
		{ "time_left", Variant::REAL, PROPERTY_HINT_NONE, "", 0 },
	};
	Timer *timer = make_timer();
	List<PropertyInfo> properties;
	timer->get_property_list(&properties);
	const List<PropertyInfo>::Element *e = properties.front();
	while (e && !(e->get().name == "Timer" && e->get().usage == PROPERTY_USAGE_CATEGORY)) {
		e = e->next();
	}
	ASSERT_NE(e, nullptr) << "a category entry \"Timer\" opens the class's properties";
	e = e->next();
	for (const Expected &x : expected) {
		ASSERT_NE(e, nullptr) << x.name;
		EXPECT_EQ(text(e->get().name), x.name);
		EXPECT_EQ(e->get().type, x.type) << x.name;
		EXPECT_EQ(e->get().hint, x.hint) << x.name;
		EXPECT_EQ(text(e->get().hint_string), x.hint_string) << x.name;
		EXPECT_EQ(e->get().usage, x.usage) << x.name;
		e = e->next();
	}

	// A scene keeps the four stored properties through the ordinary property write.
	timer->set("process_mode", Timer::TIMER_PROCESS_PHYSICS);
	timer->set("wait_time", 0.25);
	timer->set("one_shot", true);
	timer->set("autostart", true);
	EXPECT_EQ(timer->get_timer_process_mode(), Timer::TIMER_PROCESS_PHYSICS);
	EXPECT_EQ(timer->get_wait_time(), 0.25f);
	EXPECT_TRUE(timer->is_one_shot());
	EXPECT_TRUE(timer->has_autostart());
	bool valid = true;
	timer->set("time_left", 3.0, &valid);
	EXPECT_EQ(timer->get_time_left(), 0.0f) << "time_left has no setter";
	free_object(timer);
}

} // namespace

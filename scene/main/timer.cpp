/*
 * Runs a countdown from the node's internal processing notifications. start copies the wait time
 * into time_left, and apply_processing switches on the callback of the current mode. _notification
 * then hands each step to tick, which subtracts it and emits "timeout" below zero. The running
 * flag, the paused flag and the mode together decide whether ticks arrive, so code that changes
 * one of them must also bring the node's processing into line.
 */
#include "scene/main/timer.h"

#include "core/class_db.h"

void Timer::apply_processing(bool p_on) {
	// Pausing masks the processing but leaves running at p_on and time_left untouched, so
	// set_paused(false) can pass running back in and the count goes on where it stood.
	const bool process = p_on && !paused;
	if (process_mode == TIMER_PROCESS_PHYSICS) {
		set_physics_process_internal(process);
	} else if (process_mode == TIMER_PROCESS_IDLE) {
		set_process_internal(process);
	}
	running = p_on;
}

void Timer::set_wait_time(float p_time) {
	ERR_FAIL_COND(p_time <= 0);
	wait_time = p_time;
}

void Timer::start(float p_time) {
	ERR_FAIL_COND(!is_inside_tree());
	// start(2.5) replaces the wait time, so the later periods of a repeating timer last 2.5
	// seconds too. Calling it on a running timer begins the count again.
	if (p_time > 0) {
		wait_time = p_time;
	}
	time_left = double(wait_time);
	apply_processing(true);
}

void Timer::stop() {
	time_left = -1.0;
	if (process_mode == TIMER_PROCESS_PHYSICS) {
		set_physics_process_internal(false);
	} else if (process_mode == TIMER_PROCESS_IDLE) {
		set_process_internal(false);
	}
	// A stop before the node is ready therefore also cancels the automatic start that
	// NOTIFICATION_READY would make.
	autostart = false;
	running = false;
}

void Timer::set_paused(bool p_paused) {
	if (p_paused == paused) {
		return;
	}
	paused = p_paused;
	apply_processing(running);
}

bool Timer::is_stopped() const {
	return get_time_left() <= 0;
}

float Timer::get_time_left() const {
	return time_left > 0 ? float(time_left) : 0.0f;
}

void Timer::set_timer_process_mode(int p_mode) {
	if (p_mode == process_mode) {
		return;
	}
	// A running count moves to the other clock with the time it has left.
	if (process_mode == TIMER_PROCESS_PHYSICS && is_physics_processing_internal()) {
		set_physics_process_internal(false);
		set_process_internal(true);
	} else if (process_mode == TIMER_PROCESS_IDLE && is_processing_internal()) {
		set_process_internal(false);
		set_physics_process_internal(true);
	}
	process_mode = p_mode;
}

void Timer::tick(double p_step) {
	// With a wait time of 0.01 and a step of 0.016 the count goes from 0.01 to -0.006, is raised
	// to 0.004, and one timeout is emitted.
	time_left -= p_step;
	if (time_left < 0) {
		if (one_shot) {
			stop();
		} else {
			// Once only: a period shorter than the step leaves the count behind, and it
			// catches up over the following ticks rather than firing twice in one.
			time_left += double(wait_time);
		}
		// The state is final before handlers run, so a handler may start the timer again.
		emit_signal("timeout");
	}
}

void Timer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY: {
			if (autostart) {
				start();
				// Used up here, so another ready notification does not restart the count.
				autostart = false;
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// A step from the clock that the mode does not name is dropped, so time is not counted
			// by both clocks.
			if (!running || process_mode == TIMER_PROCESS_PHYSICS || !is_processing_internal()) {
				return;
			}
			tick(double(get_process_delta_time()));
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (!running || process_mode == TIMER_PROCESS_IDLE || !is_physics_processing_internal()) {
				return;
			}
			tick(double(get_physics_process_delta_time()));
		} break;
		default:
			break;
	}
}

void Timer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_wait_time", &Timer::set_wait_time);
	ClassDB::bind_method("get_wait_time", &Timer::get_wait_time);
	ClassDB::bind_method("set_one_shot", &Timer::set_one_shot);
	ClassDB::bind_method("is_one_shot", &Timer::is_one_shot);
	ClassDB::bind_method("set_autostart", &Timer::set_autostart);
	ClassDB::bind_method("has_autostart", &Timer::has_autostart);
	// The default of -1 is not above 0, so a script that calls start without an argument keeps the
	// configured wait time.
	ClassDB::bind_method("start", &Timer::start, -1);
	ClassDB::bind_method("stop", &Timer::stop);
	ClassDB::bind_method("set_paused", &Timer::set_paused);
	ClassDB::bind_method("is_paused", &Timer::is_paused);
	ClassDB::bind_method("is_stopped", &Timer::is_stopped);
	ClassDB::bind_method("get_time_left", &Timer::get_time_left);
	ClassDB::bind_method("set_timer_process_mode", &Timer::set_timer_process_mode);
	ClassDB::bind_method("get_timer_process_mode", &Timer::get_timer_process_mode);

	ClassDB::add_signal(cls, MethodSignature("timeout"));

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
			"set_timer_process_mode", "get_timer_process_mode");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.001,4096,0.001,or_greater"),
			"set_wait_time", "get_wait_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused", PROPERTY_HINT_NONE, String(), 0),
			"set_paused", "is_paused");
	// The empty setter name makes this property read-only.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_left", PROPERTY_HINT_NONE, String(), 0),
			StringName(), "get_time_left");

	// The enum name is empty because the enum in the class has no name.
	ClassDB::bind_integer_constant(cls, StringName(), "TIMER_PROCESS_PHYSICS", TIMER_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "TIMER_PROCESS_IDLE", TIMER_PROCESS_IDLE);
}

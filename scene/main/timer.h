#ifndef ZARVO_TIMER_H
#define ZARVO_TIMER_H

// A node that counts a wait time down on its own internal processing and emits "timeout"
// when the count passes below zero, once or repeatedly.
//
// The Timer has no clock of its own: every tick subtracts the step time of the tree it is
// in, delivered through the internal idle or internal physics processing of the node. It
// keeps the processing of its mode switched on exactly while it is running and not paused.

#include "scene/main/node.h"

class Timer : public Node {
	ZARVO_CLASS(Timer, Node);

public:
	enum {
		TIMER_PROCESS_PHYSICS = 0,
		TIMER_PROCESS_IDLE = 1,
	};

private:
	float wait_time = 1.0f;
	bool one_shot = false;
	bool autostart = false;
	bool running = false;
	bool paused = false;
	// Double precision so that long runs of small steps do not drift; -1 while stopped.
	double time_left = -1.0;
	int process_mode = TIMER_PROCESS_IDLE;

	// Switches the processing of the current mode to (p_on and not paused) and records
	// p_on as the running state.
	void apply_processing(bool p_on);
	void tick(double p_step);

protected:
	void _notification(int p_what);
	static void register_methods();

public:
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }
	void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
	bool is_one_shot() const { return one_shot; }
	void set_autostart(bool p_autostart) { autostart = p_autostart; }
	bool has_autostart() const { return autostart; }

	// A time above 0 becomes the wait time; otherwise the configured wait time is used.
	void start(float p_time = -1);
	void stop();

	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	bool is_stopped() const;
	float get_time_left() const;

	void set_timer_process_mode(int p_mode);
	int get_timer_process_mode() const { return process_mode; }

	Timer() = default;
};

#endif // ZARVO_TIMER_H

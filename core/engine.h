#ifndef ZARVO_ENGINE_H
#define ZARVO_ENGINE_H

#include "core/list.h"
#include "core/map.h"
#include "core/string_name.h"
#include "core/ustring.h"

class Object;
class Array;
class Dictionary;

// The engine-wide run settings and counters, and the registry of named singleton objects
// through which scripts and native extensions find the core services. The frame loop
// writes the counters; this class only stores and returns them.
class Engine {
public:
	struct Singleton {
		StringName name;
		Object *ptr = nullptr; // Not owned.
		Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr) :
				name(p_name), ptr(p_ptr) {}
	};

private:
	static Engine *singleton;

	uint64_t frames_drawn = 0;
	uint32_t _frame_delay = 0; // milliseconds slept after every frame
	uint64_t _frame_ticks = 0; // microseconds at the start of the current frame
	float _frame_step = 0;
	int ips = 60;
	float physics_jitter_fix = 0.5;
	float _fps = 1;
	int _target_fps = 0;
	float _time_scale = 1.0;
	bool _gpu_pixel_snap = false;
	uint64_t _physics_frames = 0;
	float _physics_interpolation_fraction = 0.0f;
	uint64_t _idle_frames = 0;
	bool _in_physics = false;
	List<Singleton> singletons;
	Map<StringName, Object *> singleton_ptrs;
	bool editor_hint = false;

public:
	static Engine *get_singleton() { return singleton; }

	virtual void set_iterations_per_second(int p_ips);
	virtual int get_iterations_per_second() const;
	virtual void set_target_fps(int p_fps);
	virtual int get_target_fps() const;
	virtual float get_frames_per_second() const { return _fps; }

	void set_frames_per_second(float p_fps) { _fps = p_fps; }

	void set_physics_jitter_fix(float p_threshold);
	float get_physics_jitter_fix() const { return physics_jitter_fix; }

	void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
	uint32_t get_frame_delay() const { return _frame_delay; }

	void set_frame_ticks(uint64_t p_ticks) { _frame_ticks = p_ticks; }
	uint64_t get_frame_ticks() const { return _frame_ticks; }
	void set_frame_step(float p_step) { _frame_step = p_step; }
	float get_frame_step() const { return _frame_step; }

	void set_time_scale(float p_scale) { _time_scale = p_scale; }
	float get_time_scale() const { return _time_scale; }

	void set_gpu_pixel_snap(bool p_enabled) { _gpu_pixel_snap = p_enabled; }
	bool get_use_gpu_pixel_snap() const { return _gpu_pixel_snap; }

	void set_frames_drawn(uint64_t p_frames) { frames_drawn = p_frames; }
	uint64_t get_frames_drawn() const { return frames_drawn; }
	void set_physics_frames(uint64_t p_frames) { _physics_frames = p_frames; }
	uint64_t get_physics_frames() const { return _physics_frames; }
	void set_idle_frames(uint64_t p_frames) { _idle_frames = p_frames; }
	uint64_t get_idle_frames() const { return _idle_frames; }
	void set_in_physics_frame(bool p_in_physics) { _in_physics = p_in_physics; }
	bool is_in_physics_frame() const { return _in_physics; }
	void set_physics_interpolation_fraction(float p_fraction) { _physics_interpolation_fraction = p_fraction; }
	float get_physics_interpolation_fraction() const { return _physics_interpolation_fraction; }

	// This runtime never runs inside an editor: the hint is always false.
	void set_editor_hint(bool p_enabled) { (void)p_enabled; }
	bool is_editor_hint() const { return editor_hint; }

	// Appends the pair to the registration list and makes the object findable by its
	// name; a name registered again keeps both list entries and finds the later object.
	void add_singleton(const Singleton &p_singleton);
	void get_singletons(List<Singleton> *p_singletons);
	bool has_singleton(const String &p_name) const;
	Object *get_singleton_object(const String &p_name) const;
	Object *get_singleton_object(const char *p_name) const;

	// Version, credits and the components this build is made of, as dynamic values.
	Dictionary get_version_info() const;
	Dictionary get_author_info() const;
	Dictionary get_donor_info() const;
	Array get_copyright_info() const;

	Engine();
	virtual ~Engine();
	Engine(const Engine &) = delete;
	Engine &operator=(const Engine &) = delete;
};

#endif // ZARVO_ENGINE_H

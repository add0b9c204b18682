#ifndef ZARVO_PERFORMANCE_H
#define ZARVO_PERFORMANCE_H

#include "core/object.h"

// Engine statistics by number, for scripts. Every figure is read live from its owner at
// the moment of the call, except the two frame times, which the frame loop writes into
// the instance setup made once a second.
class Performance : public Object {
	ZARVO_CLASS(Performance, Object);

	static Performance *singleton;

	float _process_time = 0.0f;
	float _physics_process_time = 0.0f;

protected:
	static void register_methods();

public:
	// A fixed underlying type: scripts may pass any integer.
	enum Monitor : int32_t {
		TIME_FPS,
		TIME_PROCESS,
		TIME_PHYSICS_PROCESS,
		MEMORY_STATIC,
		MEMORY_DYNAMIC,
		MEMORY_STATIC_MAX,
		MEMORY_DYNAMIC_MAX,
		MEMORY_MESSAGE_BUFFER_MAX,
		OBJECT_COUNT,
		OBJECT_RESOURCE_COUNT,
		OBJECT_NODE_COUNT,
		OBJECT_ORPHAN_NODE_COUNT,
		RENDER_OBJECTS_IN_FRAME,
		RENDER_VERTICES_IN_FRAME,
		RENDER_MATERIAL_CHANGES_IN_FRAME,
		RENDER_SHADER_CHANGES_IN_FRAME,
		RENDER_SURFACE_CHANGES_IN_FRAME,
		RENDER_DRAW_CALLS_IN_FRAME,
		RENDER_2D_ITEMS_IN_FRAME,
		RENDER_2D_DRAW_CALLS_IN_FRAME,
		RENDER_VIDEO_MEM_USED,
		RENDER_TEXTURE_MEM_USED,
		RENDER_VERTEX_MEM_USED,
		RENDER_USAGE_VIDEO_MEM_TOTAL,
		PHYSICS_2D_ACTIVE_OBJECTS,
		PHYSICS_2D_COLLISION_PAIRS,
		PHYSICS_2D_ISLAND_COUNT,
		PHYSICS_3D_ACTIVE_OBJECTS,
		PHYSICS_3D_COLLISION_PAIRS,
		PHYSICS_3D_ISLAND_COUNT,
		AUDIO_OUTPUT_LATENCY,
		MONITOR_MAX
	};

	// The instance setup made; null before it and after cleanup.
	static Performance *get_singleton() { return singleton; }

	// 0 for any value outside the monitors.
	float get_monitor(Monitor p_monitor) const;

	// Seconds: the longest idle part of a frame and the longest single physics step of
	// the last full second.
	void set_process_time(float p_seconds) { _process_time = p_seconds; }
	void set_physics_process_time(float p_seconds) { _physics_process_time = p_seconds; }

	// The first instance becomes the singleton; instances made later by class name read
	// the same live figures, but their two frame times stay 0.
	Performance();
	~Performance() override;
};

#endif // ZARVO_PERFORMANCE_H

/*
 * Gives scripts a numbered set of engine statistics. register_methods publishes get_monitor and
 * one integer constant for each monitor, so a script passes a number and gets a float back.
 * get_monitor sorts that number into a group and asks the server, queue or counter that owns the
 * figure, answering 0 where the singleton it needs does not exist. The two frame times come from
 * fields of the instance itself. Three orders must agree: the monitor enum, the name table and the
 * render table, because entries are found by position.
 */
#include "main/performance.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/os.h"
#include "core/resource.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

Performance *Performance::singleton = nullptr;

// Indexed by monitor value, so the order must be that of the enum: entry 17 is
// "RENDER_DRAW_CALLS_IN_FRAME" and RENDER_DRAW_CALLS_IN_FRAME is 17. A surplus name fails to
// compile, but a forgotten one leaves a null pointer at the end, which register_methods would then
// pass on as a name.
static const char *const monitor_names[Performance::MONITOR_MAX + 1] = {
	"TIME_FPS",
	"TIME_PROCESS",
	"TIME_PHYSICS_PROCESS",
	"MEMORY_STATIC",
	"MEMORY_DYNAMIC",
	"MEMORY_STATIC_MAX",
	"MEMORY_DYNAMIC_MAX",
	"MEMORY_MESSAGE_BUFFER_MAX",
	"OBJECT_COUNT",
	"OBJECT_RESOURCE_COUNT",
	"OBJECT_NODE_COUNT",
	"OBJECT_ORPHAN_NODE_COUNT",
	"RENDER_OBJECTS_IN_FRAME",
	"RENDER_VERTICES_IN_FRAME",
	"RENDER_MATERIAL_CHANGES_IN_FRAME",
	"RENDER_SHADER_CHANGES_IN_FRAME",
	"RENDER_SURFACE_CHANGES_IN_FRAME",
	"RENDER_DRAW_CALLS_IN_FRAME",
	"RENDER_2D_ITEMS_IN_FRAME",
	"RENDER_2D_DRAW_CALLS_IN_FRAME",
	"RENDER_VIDEO_MEM_USED",
	"RENDER_TEXTURE_MEM_USED",
	"RENDER_VERTEX_MEM_USED",
	"RENDER_USAGE_VIDEO_MEM_TOTAL",
	"PHYSICS_2D_ACTIVE_OBJECTS",
	"PHYSICS_2D_COLLISION_PAIRS",
	"PHYSICS_2D_ISLAND_COUNT",
	"PHYSICS_3D_ACTIVE_OBJECTS",
	"PHYSICS_3D_COLLISION_PAIRS",
	"PHYSICS_3D_ISLAND_COUNT",
	"AUDIO_OUTPUT_LATENCY",
	"MONITOR_MAX",
};

void Performance::register_methods() {
	ClassDB::bind_method("get_monitor", &Performance::get_monitor);
	const StringName performance = static_string_name(get_class_static());
	const StringName monitor_enum = static_string_name("Monitor");
	// The bound is inclusive because MONITOR_MAX (31) is published too, which is why the name
	// table has one entry more than there are monitors.
	for (int i = 0; i <= MONITOR_MAX; i++) {
		ClassDB::bind_integer_constant(performance, monitor_enum, static_string_name(monitor_names[i]), i);
	}
}

// The render figures in monitor order: the last four are stored in another order by the
// visual server.
static const VisualServer::RenderInfo render_info_of_monitor[] = {
	VisualServer::INFO_OBJECTS_IN_FRAME,
	VisualServer::INFO_VERTICES_IN_FRAME,
	VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME,
	VisualServer::INFO_SHADER_CHANGES_IN_FRAME,
	VisualServer::INFO_SURFACE_CHANGES_IN_FRAME,
	VisualServer::INFO_DRAW_CALLS_IN_FRAME,
	VisualServer::INFO_2D_ITEMS_IN_FRAME,
	VisualServer::INFO_2D_DRAW_CALLS_IN_FRAME,
	VisualServer::INFO_VIDEO_MEM_USED,
	VisualServer::INFO_TEXTURE_MEM_USED,
	VisualServer::INFO_VERTEX_MEM_USED,
	VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL,
};

float Performance::get_monitor(Monitor p_monitor) const {
	switch (p_monitor) {
		case TIME_FPS: {
			const Engine *engine = Engine::get_singleton();
			// Whole counts returned as float are exact up to 16777216; above that neighbouring
			// values merge, so 16777217 reads as 16777216. This holds for the converted counts
			// further down as well.
			return engine ? engine->get_frames_per_second() : 0.0f;
		}
		case TIME_PROCESS:
			return _process_time;
		case TIME_PHYSICS_PROCESS:
			return _physics_process_time;
		case MEMORY_STATIC:
		case MEMORY_DYNAMIC:
		case MEMORY_STATIC_MAX:
		case MEMORY_DYNAMIC_MAX:
			return 0.0f;
		case MEMORY_MESSAGE_BUFFER_MAX: {
			const MessageQueue *queue = MessageQueue::get_singleton();
			return queue ? float(queue->get_max_buffer_usage()) : 0.0f;
		}
		case OBJECT_COUNT:
			return float(ObjectDB::get_object_count());
		case OBJECT_RESOURCE_COUNT:
			return float(LoadedResourceCache::cached_count());
		case OBJECT_NODE_COUNT: {
			// A custom main loop has no nodes of its own to count.
			const OS *os = OS::get_singleton();
			const SceneTree *tree = os ? Object::cast_to<SceneTree>(os->get_main_loop()) : nullptr;
			return tree ? float(tree->get_node_count()) : 0.0f;
		}
		case OBJECT_ORPHAN_NODE_COUNT:
			return float(Node::orphan_node_count);
		case RENDER_OBJECTS_IN_FRAME:
		case RENDER_VERTICES_IN_FRAME:
		case RENDER_MATERIAL_CHANGES_IN_FRAME:
		case RENDER_SHADER_CHANGES_IN_FRAME:
		case RENDER_SURFACE_CHANGES_IN_FRAME:
		case RENDER_DRAW_CALLS_IN_FRAME:
		case RENDER_2D_ITEMS_IN_FRAME:
		case RENDER_2D_DRAW_CALLS_IN_FRAME:
		case RENDER_VIDEO_MEM_USED:
		case RENDER_TEXTURE_MEM_USED:
		case RENDER_VERTEX_MEM_USED:
		case RENDER_USAGE_VIDEO_MEM_TOTAL: {
			VisualServer *visual_server = VisualServer::get_singleton();
			if (!visual_server) {
				return 0.0f;
			}
			// The subtraction turns the monitor into a table index: RENDER_DRAW_CALLS_IN_FRAME is
			// 17 and the group starts at 12, so entry 5 is read. The render monitors must
			// therefore stay contiguous and match the table in number and order.
			return float(visual_server->get_render_info(render_info_of_monitor[p_monitor - RENDER_OBJECTS_IN_FRAME]));
		}
		case PHYSICS_2D_ACTIVE_OBJECTS:
		case PHYSICS_2D_COLLISION_PAIRS:
		case PHYSICS_2D_ISLAND_COUNT: {
			Physics2DServer *server = Physics2DServer::get_singleton();
			if (!server) {
				return 0.0f;
			}
			// No table here: the offset itself is cast, so PHYSICS_2D_COLLISION_PAIRS (25 - 24)
			// asks for process info 1. The three monitors must keep the order of the server's own
			// enum.
			return float(server->get_process_info(Physics2DServer::ProcessInfo(p_monitor - PHYSICS_2D_ACTIVE_OBJECTS)));
		}
		case PHYSICS_3D_ACTIVE_OBJECTS:
		case PHYSICS_3D_COLLISION_PAIRS:
		case PHYSICS_3D_ISLAND_COUNT: {
			PhysicsServer *server = PhysicsServer::get_singleton();
			if (!server) {
				return 0.0f;
			}
			// The same direct cast for the 3D server, counted from 27: PHYSICS_3D_ISLAND_COUNT
			// gives 2.
			return float(server->get_process_info(PhysicsServer::ProcessInfo(p_monitor - PHYSICS_3D_ACTIVE_OBJECTS)));
		}
		case AUDIO_OUTPUT_LATENCY: {
			const AudioServer *audio_server = AudioServer::get_singleton();
			return audio_server ? float(audio_server->get_output_latency()) : 0.0f;
		}
		case MONITOR_MAX:
			break;
	}
	// Reached by MONITOR_MAX and by integers that match no case. The switch has no default, so a
	// compiler that checks enum switches can point out a newly added monitor without a case.
	return 0.0f;
}

Performance::Performance() {
	if (!singleton) {
		singleton = this;
	}
}

Performance::~Performance() {
	// An instance that is not the singleton must leave the pointer alone; otherwise freeing one
	// made by a script would hide the engine's own instance.
	if (singleton == this) {
		singleton = nullptr;
	}
}

#ifndef ZARVO_STATIC_INIT_H
#define ZARVO_STATIC_INIT_H

// Process-wide data that must hold defined values before main runs and must give its
// memory back when the process ends.
//
// Data that needs no code (values in the program image: the global lock, the printing
// switches, the heads of the handler chains, the live-block count, constant tables) is
// constant-initialised and takes no part in the ordering below.
//
// Data that needs code runs in one fixed order across every translation unit, the order of
// this table, no matter how the files are linked: its owner marks the definition with
//
//     static Thing thing ZARVO_STATIC_INIT(STATIC_INIT_THING);
//
// An entry's destructor is its teardown step. The run-time library registers it right
// after the entry is built, so after main returns the steps run in the reverse order of
// the table: the last entry is released first. A step releases only what its static owns.
// It runs after the platform object is gone, so a report it makes reaches standard error
// directly (the reporter falls back when there is no platform logger).
//
// Only statics that need their place in this order carry the mark; everything else the
// compiler initialises constantly or in the default, unordered phase after these.
enum StaticInitEntry {
	STATIC_INIT_RESOURCE_SAVERS = 1, // the 64 saver slots
	STATIC_INIT_RESOURCE_LOADERS, // the 64 loader slots
	STATIC_INIT_RESOURCE_LOADER_TABLES, // loader hash map, remap list, path and translation remaps
	STATIC_INIT_IMAGE_LOADERS, // the list of image format loaders
	STATIC_INIT_GLOBAL_RANDOM, // the process-wide random generator
	STATIC_INIT_ORTHO_BASES, // the 24 axis-aligned rotation matrices
	STATIC_INIT_MAIN_THREAD_ID, // id of the thread that runs the start-up
	STATIC_INIT_LIVE_BLOCKS, // the allocator's live-block count (constant-initialised)
	STATIC_INIT_MAP_SENTINEL, // the shared sentinel of Map and Set
	STATIC_INIT_VARIANT_NAMED_COLORS, // the second named-colour map
	STATIC_INIT_INVALID_NODE_NAME_CHARACTERS, // characters not allowed in node names
	STATIC_INIT_GLOBAL_SCRIPT_CLASSES, // registry of named global script classes
	STATIC_INIT_RID_COUNTER, // the counter of server handle ids
	STATIC_INIT_RESOURCE_CACHE, // loaded resources by path
	STATIC_INIT_CORE_FORMAT_HANDLES, // the core resource format loaders and savers
	STATIC_INIT_OBJECT_DB, // object id to object
	STATIC_INIT_OBJECT_INSTANCE_CHECKS, // live object pointers
	STATIC_INIT_CLASS_REGISTRY_VECTOR, // vector shared by the class registry and the languages
	STATIC_INIT_NAMED_COLORS, // Color's named-colour map
	STATIC_INIT_CLASS_TABLE, // class name to class record
	STATIC_INIT_CLASS_ALIASES, // class aliases, resource base extensions, default values
	STATIC_INIT_CLASS_NAME_SET, // a set of class names
	STATIC_INIT_PHYSICS_3D_SERVERS, // 3D physics setting name and registered servers
	STATIC_INIT_PHYSICS_2D_SERVERS, // 2D physics setting name and registered servers
	STATIC_INIT_DUMMY_AUDIO_DRIVER, // the process-wide dummy audio driver
	STATIC_INIT_VISUAL_SHADER_INPUTS, // the visual shader input node list
	STATIC_INIT_DEFAULT_THEME, // default and project themes, icon, style and font
	STATIC_INIT_MATERIAL_SHADER_CACHES, // particle and spatial material shader caches
	STATIC_INIT_CANVAS_MATERIAL_HANDLES, // the 64 material handles for 2D use
	STATIC_INIT_CANVAS_ITEM_SHADER_CACHE, // canvas item material shader cache
	STATIC_INIT_SPEAKER_DIRECTIONS, // speaker directions of the 3D stream player
	STATIC_INIT_CHILD_NAME_VALIDATION, // flag of child-name validation
	STATIC_INIT_SCENE_FORMAT_HANDLES, // scene resource format loaders and savers, PNG saver
	STATIC_INIT_SVG_RASTERIZER, // the SVG rasterizer and the loader list
	STATIC_INIT_NATIVE_EXTENSION_NAMES, // native entry names, symbol prefix, library registry
	STATIC_INIT_MODULE_FORMAT_HANDLES, // module loaders and savers, plug-in languages, video decoders
	STATIC_INIT_MAIN_STATE, // window size, boot colour, locale text, frame timer histories
	STATIC_INIT_ENTRY_COUNT = STATIC_INIT_MAIN_STATE,
};

// The run-time library reserves priorities up to 100; ordered entries follow from there and
// all run before any unmarked static.
#define ZARVO_STATIC_INIT_PRIORITY_BASE 1000
#define ZARVO_STATIC_INIT(m_entry) __attribute__((init_priority(ZARVO_STATIC_INIT_PRIORITY_BASE + (m_entry))))

#endif // ZARVO_STATIC_INIT_H

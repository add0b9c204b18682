#ifndef ZARVO_TESTS_GUI_TEST_SERVICES_H
#define ZARVO_TESTS_GUI_TEST_SERVICES_H

// The singletons a GUI test needs beside its scene tree: the settings, the message queue,
// the engine (its frame counter at 1), the input map with its "ui_*" actions and the input
// object. Made before the tree and taken down after it.

#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "main/input_default.h"

struct GuiTestServices {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	bool own_engine = false;
	InputMap *map = nullptr;
	InputDefault *input = nullptr;

	void create() {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		engine = Engine::get_singleton();
		if (!engine) {
			engine = new_object<Engine>();
			own_engine = true;
		}
		engine->set_frames_drawn(1);
		map = new_object<InputMap>();
		map->load_from_globals();
		input = new_object<InputDefault>();
	}
	void destroy() {
		free_object(input);
		free_object(map);
		if (own_engine) {
			free_object(engine);
		}
		free_object(queue);
		free_object(settings);
	}
};

#endif // ZARVO_TESTS_GUI_TEST_SERVICES_H

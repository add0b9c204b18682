// Feeds a file dialog rooted in a small temporary project folder with filter lists, file
// names and typed paths cut from the bytes: the filters are rebuilt, the folder listed,
// names checked for saving and paths entered. Nothing may crash or hang, the dialog never
// leaves the project folder, and no entry is made anywhere.

#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/unix/dir_access_unix.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Built once by LLVMFuzzerInitialize, shared by all inputs and torn down by release. Only the
// dialog is made anew for each input.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	InputMap *input_map = nullptr;
	SceneTree *tree = nullptr;
	std::string base;
	std::string project;
} env;

// A global because nftw passes its callback no user pointer; entries_below_base resets it before
// each walk.
int entry_count = 0;
int count_entry(const char *, const struct stat *, int, struct FTW *) {
	entry_count++;
	return 0;
}

// Every entry below the temporary folder (the project and its sibling).
int entries_below_base() {
	entry_count = 0;
	// nftw also reports the starting folder, so the untouched tree counts 8: four folders and four
	// files. FTW_PHYS keeps the walk from following symbolic links.
	nftw(env.base.c_str(), count_entry, 16, FTW_PHYS);
	return entry_count;
}

int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	::remove(p_path);
	// Zero tells nftw to go on, so one failed removal does not stop the rest.
	return 0;
}

void release() {
	env.tree->finish();
	free_object(env.tree);
	// Runs what is still queued once the tree is gone, while the server and the queue itself still
	// exist.
	env.queue->flush();
	free_object(env.input_map);
	env.server->finish();
	free_object(env.server);
	free_object(env.engine);
	free_object(env.queue);
	unregister_scene_types();
	free_object(env.settings);
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	CoreNameTable::release();
	// FTW_DEPTH visits a folder after its contents; a folder that still has entries could not be
	// removed.
	nftw(env.base.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

String text_from(const uint8_t *p_data, size_t p_size) {
	// The length is passed because a piece that runs to the end of the input has no terminator.
	return String::utf8(reinterpret_cast<const char *>(p_data), int(p_size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	// A writable array, since mkdtemp replaces the X characters in place.
	char base[] = "/tmp/zarvo_fuzz_file_dialog_XXXXXX";
	FUZZ_CHECK(mkdtemp(base) != nullptr);
	env.base = base;
	env.project = env.base + "/proj";
	FUZZ_CHECK(mkdir(env.project.c_str(), 0755) == 0);
	FUZZ_CHECK(mkdir((env.project + "/sub").c_str(), 0755) == 0);
	// A sibling of the project, inside the counted tree, so an entry made here also changes the
	// count.
	FUZZ_CHECK(mkdir((env.base + "/outside").c_str(), 0755) == 0);
	for (const char *f : { "/a.png", "/B.PNG", "/c.txt", "/sub/d.png" }) {
		FILE *file = fopen((env.project + f).c_str(), "w");
		FUZZ_CHECK(file != nullptr);
		fclose(file);
	}

	env.settings = new_object<ProjectSettings>();
	env.settings->set_resource_path(String::utf8(env.project.c_str()));
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.input_map = new_object<InputMap>();
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	register_scene_types();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	// Registered last, because release uses the pointers in env without null checks.
	atexit(release);
	return 0;
}

// The input is a run of pieces ended by 0x00: each piece's first byte picks the
// operation, the rest is its text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const int before = entries_below_base();
	FileDialog *dialog = new_object<FileDialog>();
	env.tree->get_root()->add_child(dialog);
	dialog->popup_centered(Size2(300, 200));

	size_t start = 0;
	int step = 0;
	// i goes up to p_size itself so that a last piece without a 0x00 still ends. At most 64 pieces
	// are run.
	for (size_t i = 0; i <= p_size && step < 64; i++) {
		if (i < p_size && p_data[i] != 0) {
			continue;
		}
		// An empty piece has no operation byte, so it is skipped without counting as a step. For
		// 03 61 00 00 05, the pieces are operation 3 with "a", then an empty one, then operation 0
		// with empty text.
		if (i == start) {
			start = i + 1;
			continue;
		}
		// The remainder by 5 picks the operation and the quotient serves as its argument where one
		// is needed. The byte is never 0, as that ends a piece.
		const uint8_t op = p_data[start];
		const String text = text_from(p_data + start + 1, i - start - 1);
		start = i + 1;
		step++;
		switch (op % 5) {
			case 0:
				dialog->add_filter(text);
				break;
			case 1:
				// MAX keeps the divisor above zero when the button has no items. For op 36 and
				// three items, 36 / 5 is 7 and 7 % 3 selects item 1.
				dialog->get_filter_button()->select(op / 5 % MAX(1, dialog->get_filter_button()->get_item_count()));
				dialog->_filter_selected(0);
				break;
			case 2:
				// For op 22 the operation is 2 and the mode is 22 / 5 % 5 = 4; the result stays
				// within 0 to 4.
				dialog->set_mode(FileDialog::Mode(op / 5 % 5));
				dialog->get_line_edit()->set_text(text);
				dialog->_action_pressed();
				// The action can hide the dialog; showing it again lets later pieces work on an
				// open one.
				if (!dialog->is_visible()) {
					dialog->popup_centered(Size2(300, 200));
				}
				break;
			case 3:
				dialog->_dir_entered(text);
				break;
			default:
				dialog->set_current_path(text);
				break;
		}
		// The dialog stays in the project, whatever was typed.
		FUZZ_CHECK(dialog->get_current_dir().begins_with("res://"));
		// Runs deferred calls now, so that they take effect before the next piece.
		env.queue->flush();
	}

	env.tree->get_root()->remove_child(dialog);
	free_object(dialog);
	// Empties the queue again after the dialog is freed, so nothing queued carries over to the
	// next input or runs after the count below.
	env.queue->flush();
	FUZZ_CHECK(entries_below_base() == before);
	return 0;
}

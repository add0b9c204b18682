// Dialog costs against plain references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), in a 1024 x 768 root with the built default theme:
// - a FileDialog (open one file) listing a project folder of 10,000 files and 500
//   folders with four filters ("*.png ; Images" and three others, the dialog's default
//   "All Recognized" item selected), against /usr/bin/python3 doing os.scandir, a
//   natural-key sort (folders first, case-insensitive) and fnmatch of the lowered names
//   on the same folder (interpreter start-up not counted);
// - opening an AcceptDialog with 5 buttons (popup_centered, then hide) 1,000 times,
//   against the same sizes and positions set on the same Controls by direct calls, and
//   beside it the same calls with a show and a hide of the dialog.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/gui/button.h"
#include "scene/gui/dialogs.h"
#include "scene/gui/file_dialog.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int FILES = 10000;
constexpr int FOLDERS = 500;
constexpr int OPENS = 1000;
constexpr int PYTHON_RUNS = 10;

const char *const FILTERS[] = { "*.png ; Images", "*.jpg, *.jpeg ; Photos", "*.txt ; Text", "*.tscn ; Scenes" };
// Every pattern of the filters above, the "All Recognized" item's set.
const char *const PATTERNS = "'*.png' '*.jpg' '*.jpeg' '*.txt' '*.tscn'";

// ---- The engine and the project folder ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual_server = nullptr;
InputMap *input_map = nullptr;
SceneTree *scene = nullptr;
std::string project_dir;

void engine_down() {
	if (!settings) {
		return;
	}
	scene->finish();
	free_object(scene);
	message_queue->flush();
	visual_server->finish();
	free_object(visual_server);
	free_object(message_queue);
	free_object(input_map);
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
	if (!project_dir.empty()) {
		std::error_code ec;
		std::filesystem::remove_all(project_dir, ec);
	}
}

// Files of five kinds in both cases, numbered so that the natural order differs from the
// plain one ("asset_9" before "Asset_10"), and folders likewise.
bool make_project_folder() {
	char templ[] = "/tmp/zarvo_bench_dialogs_XXXXXX";
	const char *made = mkdtemp(templ);
	if (!made) {
		return false;
	}
	project_dir = made;
	const char *const kinds[] = { "png", "jpg", "txt", "tscn", "wav" };
	for (int i = 0; i < FILES; i++) {
		const std::string name = project_dir + (i % 2 ? "/asset_" : "/Asset_") + std::to_string(i) + "." + kinds[i % 5];
		FILE *f = fopen(name.c_str(), "wb");
		if (!f) {
			return false;
		}
		fclose(f);
	}
	for (int i = 0; i < FOLDERS; i++) {
		const std::string name = project_dir + (i % 2 ? "/folder " : "/Folder ") + std::to_string(i);
		std::error_code ec;
		if (!std::filesystem::create_directory(name, ec)) {
			return false;
		}
	}
	return true;
}

bool engine_up() {
	if (settings) {
		return !project_dir.empty();
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	input_map = new_object<InputMap>();
	input_map->load_from_globals();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	scene = new_object<SceneTree>();
	scene->post_initialize();
	scene->init();
	scene->get_root()->set_size(Size2(1024, 768));
	atexit(engine_down);
	if (!make_project_folder()) {
		project_dir.clear();
		return false;
	}
	settings->set_resource_path(String::utf8(project_dir.c_str()));
	return true;
}

// ---- The file listing ----

FileDialog *file_dialog = nullptr;

FileDialog *listing_dialog() {
	if (file_dialog) {
		return file_dialog;
	}
	file_dialog = new_object<FileDialog>();
	file_dialog->post_initialize();
	scene->get_root()->add_child(file_dialog);
	file_dialog->set_mode(FileDialog::MODE_OPEN_FILE);
	file_dialog->set_current_dir("res://");
	for (const char *filter : FILTERS) {
		file_dialog->add_filter(filter);
	}
	file_dialog->popup_centered(Size2(800, 600));
	return file_dialog;
}

Tree *find_tree(Node *p_node) {
	Tree *t = Object::cast_to<Tree>(p_node);
	for (int i = 0; !t && i < p_node->get_child_count(); i++) {
		t = find_tree(p_node->get_child(i));
	}
	return t;
}

int listed_rows(FileDialog *p_dialog) {
	Tree *tree = find_tree(p_dialog);
	TreeItem *root = tree ? tree->get_root() : nullptr;
	int rows = 0;
	for (TreeItem *item = root ? root->get_children() : nullptr; item; item = item->get_next()) {
		rows++;
	}
	return rows;
}

// The folders and the four kinds of files the filters accept.
constexpr int EXPECTED_ROWS = FOLDERS + FILES / 5 * 4;

// While the dialog is open, invalidating it lists the folder again, as its refresh does.
void BM_FileDialogListing(benchmark::State &p_state) {
	if (!engine_up()) {
		p_state.SkipWithError("no project folder");
		return;
	}
	FileDialog *dialog = listing_dialog();
	if (!dialog->is_visible_in_tree()) {
		p_state.SkipWithError("the dialog did not open");
		return;
	}
	if (listed_rows(dialog) != EXPECTED_ROWS) {
		p_state.SkipWithError("the dialog lists another set of rows");
		return;
	}
	for (auto _ : p_state) {
		dialog->invalidate();
	}
}
BENCHMARK(BM_FileDialogListing)->Unit(benchmark::kMillisecond);

// python3 lists the folder PYTHON_RUNS times in its own loop and prints the CPU time of
// one listing in seconds.
const char *const PYTHON_LISTING = "import fnmatch, os, re, sys, time\n"
								   "path, patterns = sys.argv[1], sys.argv[2:]\n"
								   "digits = re.compile(r'(\\d+)')\n"
								   "def key(name):\n"
								   "    return [int(t) if t.isdigit() else t for t in digits.split(name.lower())]\n"
								   "def listing():\n"
								   "    dirs, files = [], []\n"
								   "    with os.scandir(path) as it:\n"
								   "        for entry in it:\n"
								   "            if entry.name.startswith('.'):\n"
								   "                continue\n"
								   "            (dirs if entry.is_dir() else files).append(entry.name)\n"
								   "    dirs.sort(key=key)\n"
								   "    files.sort(key=key)\n"
								   "    shown = [f for f in files if any(fnmatch.fnmatch(f.lower(), p) for p in patterns)]\n"
								   "    return dirs + shown\n"
								   "if len(listing()) != int(os.environ['ZARVO_EXPECTED']):\n"
								   "    sys.exit(1)\n"
								   "n = int(os.environ['ZARVO_RUNS'])\n"
								   "t = time.process_time()\n"
								   "for _ in range(n):\n"
								   "    listing()\n"
								   "print((time.process_time() - t) / n)\n";

void BM_FileDialogListingPython(benchmark::State &p_state) {
	if (!engine_up()) {
		p_state.SkipWithError("no project folder");
		return;
	}
	const std::string script = project_dir + "/.listing.py";
	FILE *f = fopen(script.c_str(), "wb");
	if (!f) {
		p_state.SkipWithError("no script");
		return;
	}
	fputs(PYTHON_LISTING, f);
	fclose(f);
	const std::string command = "ZARVO_EXPECTED=" + std::to_string(EXPECTED_ROWS) + " ZARVO_RUNS=" + std::to_string(PYTHON_RUNS) +
			" /usr/bin/python3 '" + script + "' '" + project_dir + "' " + PATTERNS;
	for (auto _ : p_state) {
		FILE *p = popen(command.c_str(), "r");
		double seconds = -1;
		const bool read = p && fscanf(p, "%lf", &seconds) == 1;
		if (p) {
			pclose(p);
		}
		if (!read) {
			p_state.SkipWithError("python3 failed");
			break;
		}
		p_state.SetIterationTime(seconds);
	}
}
BENCHMARK(BM_FileDialogListingPython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Opening a dialog ----

AcceptDialog *accept_dialog = nullptr;

AcceptDialog *five_button_dialog() {
	if (accept_dialog) {
		return accept_dialog;
	}
	accept_dialog = new_object<AcceptDialog>();
	accept_dialog->post_initialize();
	accept_dialog->set_text("Save the changes before closing?");
	accept_dialog->add_button("Save", true, "save");
	accept_dialog->add_button("Discard", false, "discard");
	accept_dialog->add_button("Later", true, "later");
	accept_dialog->add_cancel();
	scene->get_root()->add_child(accept_dialog);
	accept_dialog->set_size(Size2(420, 160));
	return accept_dialog;
}

void BM_AcceptDialogOpen(benchmark::State &p_state) {
	if (!engine_up()) {
		p_state.SkipWithError("no engine");
		return;
	}
	AcceptDialog *dialog = five_button_dialog();
	for (auto _ : p_state) {
		for (int i = 0; i < OPENS; i++) {
			dialog->popup_centered();
			dialog->hide();
		}
	}
}
BENCHMARK(BM_AcceptDialogOpen)->Unit(benchmark::kMillisecond);

// The dialog and every Control under it, with the rect each has once the dialog is open.
struct PlacedControl {
	Control *control = nullptr;
	Point2 position;
	Size2 size;
};

void collect_controls(Node *p_node, std::vector<PlacedControl> &r_out) {
	Control *c = Object::cast_to<Control>(p_node);
	if (c) {
		r_out.push_back({ c, c->get_position(), c->get_size() });
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		collect_controls(p_node->get_child(i), r_out);
	}
}

std::vector<PlacedControl> &opened_rects() {
	static std::vector<PlacedControl> out = []() {
		AcceptDialog *dialog = five_button_dialog();
		dialog->popup_centered();
		std::vector<PlacedControl> placed;
		collect_controls(dialog, placed);
		dialog->hide();
		return placed;
	}();
	return out;
}

void BM_AcceptDialogDirectRects(benchmark::State &p_state) {
	if (!engine_up()) {
		p_state.SkipWithError("no engine");
		return;
	}
	const std::vector<PlacedControl> &placed = opened_rects();
	for (auto _ : p_state) {
		for (int i = 0; i < OPENS; i++) {
			for (const PlacedControl &p : placed) {
				p.control->set_position(p.position);
				p.control->set_size(p.size);
			}
		}
	}
	p_state.counters["controls"] = double(placed.size());
}
BENCHMARK(BM_AcceptDialogDirectRects)->Unit(benchmark::kMillisecond);

void BM_AcceptDialogDirectRectsShown(benchmark::State &p_state) {
	if (!engine_up()) {
		p_state.SkipWithError("no engine");
		return;
	}
	const std::vector<PlacedControl> &placed = opened_rects();
	AcceptDialog *dialog = five_button_dialog();
	for (auto _ : p_state) {
		for (int i = 0; i < OPENS; i++) {
			dialog->show();
			for (const PlacedControl &p : placed) {
				p.control->set_position(p.position);
				p.control->set_size(p.size);
			}
			dialog->hide();
		}
	}
}
BENCHMARK(BM_AcceptDialogDirectRectsShown)->Unit(benchmark::kMillisecond);

} // namespace

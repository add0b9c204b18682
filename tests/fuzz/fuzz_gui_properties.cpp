// Property names and values made from bytes, set and read on a graph node (the "slot/N/key"
// forms included, with odd, negative and digitless indices) and on a graph editor; then
// the node's property list must still hold six slot entries per row, each readable, and
// both controls must lay out, place and draw. No input may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Drives property access on a graph editor holding one graph node, with the input read as a stream
// of small choices. For each input, run builds the two controls and a few child rows, then repeats
// a step that picks a target, a name and a value, sets the property and reads it back. The name
// and value makers draw from the same stream, so what one consumes shifts what the next sees.
// Checks on the slot list, zoom and snap follow once the steps end. The engine objects in env are
// shared by all inputs and torn down at exit.
struct FuzzEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	InputMap *input_map = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
} env;

Ref<Theme> make_theme() {
	Ref<Image> image;
	image.create_new();
	image->create(10, 10, false, Image::FORMAT_RGBA8);
	Ref<ImageTexture> icon;
	icon.create_new();
	icon->create_from_image(image);
	Ref<BitmapFont> font;
	font.create_new();
	font->set_height(10);
	font->set_ascent(8);
	font->add_texture(icon);
	// Every printable character maps to the same 6 by 10 area of the 10 by 10 icon, so text width
	// depends on length alone: five characters advance 30 pixels.
	for (CharType c = 32; c < 127; c++) {
		font->add_char(c, 0, Rect2(0, 0, 6, 10), Size2(), 6);
	}
	Ref<StyleBoxEmpty> frame;
	frame.create_new();
	frame->set_default_margin(MARGIN_LEFT, 16);
	frame->set_default_margin(MARGIN_TOP, 24);
	frame->set_default_margin(MARGIN_RIGHT, 16);
	frame->set_default_margin(MARGIN_BOTTOM, 6);
	Ref<Theme> theme;
	theme.create_new();
	for (const char *box : { "frame", "selectedframe", "comment", "commentfocus", "breakpoint", "position" }) {
		theme->set_stylebox(box, "GraphNode", frame);
	}
	for (const char *name : { "port", "close", "resizer" }) {
		theme->set_icon(name, "GraphNode", icon);
	}
	theme->set_font("title_font", "GraphNode", font);
	theme->set_constant("separation", "GraphNode", 4);
	theme->set_constant("port_offset", "GraphNode", 3);
	theme->set_stylebox("bg", "GraphEdit", frame);
	return theme;
}

// The first six keys are those a row's property list must hold; the rest probe unknown and empty
// keys. Each of these three tables has nine entries, matching the 9 passed to small() in
// make_name, so a table and its bound must change together.
const char *const slot_keys[] = { "left_enabled", "left_type", "left_color", "right_enabled", "right_type", "right_color",
	"left_icon", "", "bogus" };
const char *const node_names[] = { "title", "offset", "show_close", "resizable", "selected", "comment", "overlay",
	"rect_size", "rect_scale" };
const char *const editor_names[] = { "right_disconnects", "scroll_offset", "snap_distance", "use_snap", "zoom",
	"minimap_enabled", "minimap_size", "minimap_opacity", "rect_size" };

Variant make_value(FuzzBytes &p_in) {
	// The value is drawn without regard to the name, so a property is often given a type it does
	// not hold, such as text for a colour.
	switch (p_in.small(8)) {
		case 0:
			return Variant();
		case 1:
			return bool(p_in.byte() & 1);
		case 2:
			return int(int32_t(p_in.word()));
		case 3:
			return p_in.number(4);
		case 4:
			return Color(p_in.number(64), p_in.number(64), p_in.number(64), p_in.number(64));
		case 5:
			return Vector2(p_in.number(0.1f), p_in.number(0.1f));
		case 6: {
			String s;
			const int n = p_in.small(6);
			for (int i = 0; i < n; i++) {
				s += String::chr(CharType(32 + p_in.small(95)));
			}
			return s;
		}
		default:
			return Color(1, 1, 1, 1);
	}
}

String make_name(FuzzBytes &p_in, bool p_node) {
	const int kind = p_in.small(4);
	// Kind 0 takes a table name for either target. Kind 1 does so for the editor but falls through
	// to a slot name for the node, so slots are tried more often where they exist. Kind 2 is a
	// slot name for both, and kind 3 is free text that may be empty.
	if (kind == 0 || (!p_node && kind == 1)) {
		return p_node ? node_names[p_in.small(9)] : editor_names[p_in.small(9)];
	}
	if (kind == 3) {
		String s;
		const int n = p_in.small(12);
		for (int i = 0; i < n; i++) {
			s += String::chr(CharType(32 + p_in.small(95)));
		}
		return s;
	}
	// "slot/" + an index of any shape + "/" + a key.
	String index;
	// At most four rows exist, so even the plain 0 to 7 can point past the last one. The other
	// shapes are any signed 32-bit number, no digits, "-0" to "-3", and a number too large for an
	// int. Plain index 2 with key 1 gives "slot/2/left_type".
	switch (p_in.small(5)) {
		case 0:
			index = String::from_int64(p_in.small(8));
			break;
		case 1:
			index = String::from_int64(int32_t(p_in.word()));
			break;
		case 2:
			index = "x";
			break;
		case 3:
			index = "-" + String::from_int64(p_in.small(4));
			break;
		default:
			index = "2.5e9";
			break;
	}
	return "slot/" + index + "/" + slot_keys[p_in.small(9)];
}

// Every listed slot property is readable and there are six per eligible row.
void check_slot_list(GraphNode *p_node) {
	int rows = 0;
	for (int i = 0; i < p_node->get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(p_node->get_child(i));
		// Children that are not controls, or are set as top level, get no slot. Four rows with one
		// of them top level count as 3, so 18 entries must be listed.
		rows += c && !c->is_set_as_toplevel();
	}
	List<PropertyInfo> list;
	p_node->get_property_list(&list);
	int slots = 0;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const String name = E->get().name;
		if (!name.begins_with("slot/")) {
			continue;
		}
		slots++;
		bool valid = false;
		const Variant v = p_node->get(name, &valid);
		// The type must match what the list announces, even after values of other types were set
		// on the slot.
		FUZZ_CHECK(valid && v.get_type() == E->get().type);
	}
	FUZZ_CHECK(slots == 6 * rows);
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	Viewport *root = env.tree->get_root();
	GraphEdit *editor = new_object<GraphEdit>();
	editor->post_initialize();
	root->add_child(editor);
	editor->set_size(Size2(400, 300));
	GraphNode *node = new_object<GraphNode>();
	node->post_initialize();
	node->set_name("n");
	editor->add_child(node);
	const int rows = in.small(5);
	for (int i = 0; i < rows; i++) {
		Control *row = new_object<Control>();
		row->post_initialize();
		row->set_custom_minimum_size(Size2(10, float(in.small(40))));
		row->set_as_toplevel(in.small(4) == 0);
		node->add_child(row);
	}

	// Ends when the input is used up, or after 64 steps, which bounds the work for long inputs.
	for (int step = 0; step < 64 && !in.done(); step++) {
		const bool on_node = in.byte() & 1;
		Object *target = on_node ? static_cast<Object *>(node) : static_cast<Object *>(editor);
		const String name = make_name(in, on_node);
		const Variant value = make_value(in);
		target->set(name, value);
		target->get(name);
		// Flushing only on a draw of 0 lets several changes wait in the queue together before they
		// are processed.
		if (in.small(8) == 0) {
			env.queue->flush();
		}
	}
	check_slot_list(node);
	for (int i = 0; i < node->get_connection_input_count(); i++) {
		node->get_connection_input_position(i);
	}
	for (int i = 0; i < node->get_connection_output_count(); i++) {
		node->get_connection_output_position(i);
	}
	editor->update_scroll_range();
	node->update();
	editor->update();
	env.queue->flush();
	// The limits must hold whatever was set. A zoom that is not a number fails too, because both
	// comparisons are then false.
	FUZZ_CHECK(editor->get_zoom() >= 0.5787037f && editor->get_zoom() <= 1.728f);
	FUZZ_CHECK(editor->get_snap() >= 5 && editor->get_snap() <= 100);

	// Only the editor is freed here, as the node and its rows are its descendants and go with it.
	root->remove_child(editor);
	free_object(editor);
	env.queue->flush();
}

// Both theme references are released before the visual server finishes, since the theme holds a
// texture. The queue outlives the tree so that it can be flushed once more.
void release() {
	env.tree->finish();
	free_object(env.tree);
	env.queue->flush();
	env.theme.unref();
	Theme::set_default_theme(Ref<Theme>());
	free_object(env.input_map);
	env.server->finish();
	free_object(env.server);
	free_object(env.engine);
	free_object(env.queue);
	free_object(env.settings);
	unregister_variant_methods();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	register_variant_methods();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	register_input_event_classes();
	ClassDB::register_class<InputMap>();
	ClassDB::register_class<Image>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<Font>();
	ClassDB::register_class<BitmapFont>();
	ClassDB::register_virtual_class<StyleBox>();
	ClassDB::register_class<StyleBoxEmpty>();
	ClassDB::register_class<Theme>();
	ClassDB::register_class<Control>();
	ClassDB::register_class<GraphNode>();
	ClassDB::register_class<GraphEdit>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.input_map = new_object<InputMap>();
	// Reads its actions from the project settings, which therefore have to be created first.
	env.input_map->load_from_globals();
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	// The icon texture needs a running server, so the theme comes after its init. As the default
	// theme it reaches the controls without being set on them.
	env.theme = make_theme();
	Theme::set_default_theme(env.theme);
	// Registered once setup is complete, so release finds every field of env filled.
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	run(p_data, p_size);
	return 0;
}

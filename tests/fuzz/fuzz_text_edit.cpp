// Turns bytes into a text and a run of editing calls on a text editor in a tree:
// inserts, removals, pastes with and without a selection, backspaces, undo, redo, idle
// pauses, colour regions, folds, breakpoints, wrap widths and searches. After every edit
// the text must equal a plain model of lines; wrapped rows must join back into their
// line; a search hit must hold its key; undoing everything (within the stack's limit)
// must give back the first text. No input may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "platform/headless/os_server.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_edit.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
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

// Runs a text editor and a simple line model side by side. The initializer builds env once, and
// each input gets a new editor under the shared root. Edits whose outcome can be predicted go to
// both, after which the texts are compared; undo and redo instead reload the model from the
// editor, since the model has no history. At the end enough undos are made to return to the first
// text. The editor is then freed, the queue flushed and the clipboard emptied, because the
// environment serves the next input too.
struct FuzzEnvironment {
	// The clipboard that pastes read lives in the OS.
	OS_Server *os = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	InputMap *input_map = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
} env;

// Characters that reach every rule: line breaks, tabs, the keys of the regions, an
// escape, symbols, digits, letters and one beyond ASCII.
const CharType ALPHABET[] = { 'a', 'b', 'x', '_', ' ', '\t', '\n', '\r', '#', '/', '*', '"', '\\', '(', '.', '0', '1', 'e',
	0xE9 };
const int ALPHABET_SIZE = int(sizeof(ALPHABET) / sizeof(ALPHABET[0]));

Ref<Theme> make_theme() {
	Ref<Image> image;
	image.create_new();
	image->create(64, 16, false, Image::FORMAT_RGBA8);
	Ref<ImageTexture> page;
	page.create_new();
	page->create_from_image(image);
	Ref<BitmapFont> font;
	font.create_new();
	font->set_height(16);
	font->set_ascent(12);
	font->add_texture(page);
	// Advances vary from 4 to 10, so rows of equal width hold different numbers of characters: a
	// space (32) is 8 wide and 'a' (97) is 10. The source column is c % 8, which keeps the 8-wide
	// rectangles inside the 64-wide page. The tab and the non-ASCII letter of the alphabet get no
	// glyph.
	for (CharType c = 32; c < 127; c++) {
		font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), float(4 + c % 7));
	}
	Ref<StyleBoxEmpty> style;
	style.create_new();
	Ref<Theme> theme;
	theme.create_new();
	theme->set_font("font", "TextEdit", font);
	theme->set_stylebox("normal", "TextEdit", style);
	theme->set_constant("line_spacing", "TextEdit", 4);
	return theme;
}

// Gives 0 to p_max characters, so empty strings reach the callers as insertions, region keys and
// search keys.
String random_text(FuzzBytes &p_in, int p_max) {
	const int n = p_in.small(p_max + 1);
	String s;
	for (int i = 0; i < n; i++) {
		s += ALPHABET[p_in.small(ALPHABET_SIZE)];
	}
	return s;
}

// The plain model: lines, edited the obvious way.
struct Model {
	// Holds the lines without their breaks and starts with one empty line, as an empty text still
	// has a line to edit.
	std::vector<String> lines{ String() };

	// The position must lie inside the model. Inserting "x\ny" at column 2 of "abcd" splits it
	// into "ab" and "cd" and leaves the lines "abx" and "ycd".
	void insert(int p_line, int p_column, const String &p_text) {
		// Carriage returns are dropped, and the comparison in run holds the editor to the same
		// rule.
		const String clean = p_text.replace("\r", "");
		const Vector<String> pieces = clean.split("\n");
		const String pre = lines[size_t(p_line)].substr(0, p_column);
		const String post = lines[size_t(p_line)].substr(p_column, lines[size_t(p_line)].length() - p_column);
		// The first piece is used unconditionally, so the split has to yield one piece even for
		// empty text.
		lines[size_t(p_line)] = pre + pieces[0];
		for (int i = 1; i < pieces.size(); i++) {
			lines.insert(lines.begin() + p_line + i, pieces[i]);
		}
		// The tail goes on the line of the last piece. With a single piece that is p_line itself,
		// so an insertion without a break needs no case of its own.
		lines[size_t(p_line + pieces.size() - 1)] += post;
	}
	void remove(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
		// Built before the erase, which destroys the last line that it reads from.
		const String joined = lines[size_t(p_from_line)].substr(0, p_from_column) +
				lines[size_t(p_to_line)].substr(p_to_column, lines[size_t(p_to_line)].length() - p_to_column);
		lines.erase(lines.begin() + p_from_line + 1, lines.begin() + p_to_line + 1);
		lines[size_t(p_from_line)] = joined;
	}
	String text() const {
		String s;
		for (size_t i = 0; i < lines.size(); i++) {
			// Breaks go between lines and not after the last, so "a" followed by an empty line
			// gives "a\n".
			if (i) {
				s += "\n";
			}
			s += lines[i];
		}
		return s;
	}
	// Takes the editor's text as true, so a comparison right after it proves nothing. It is meant
	// for states that the model cannot work out.
	void sync(const TextEdit *p_edit) {
		lines.clear();
		for (int i = 0; i < p_edit->get_line_count(); i++) {
			lines.push_back(p_edit->get_line(i));
		}
	}
};

struct Position {
	int line;
	int column;
};

Position pick(FuzzBytes &p_in, const TextEdit *p_edit) {
	Position p;
	p.line = p_in.small(p_edit->get_line_count());
	// The column can equal the line's length, which is the position after its last character. The
	// line is drawn first because it sets this range.
	p.column = p_in.small(p_edit->get_line(p.line).length() + 1);
	return p;
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	TextEdit *te = new_object<TextEdit>();
	env.tree->get_root()->add_child(te);
	te->set_size(Size2(float(40 + in.small(200)), 120));

	Model model;
	te->set_text(random_text(in, 40));
	// Drops the record of the initial set_text, so that the undos at the end stop at the first
	// text and not before it.
	te->clear_undo_history();
	model.sync(te);
	const String first = te->get_text();
	FUZZ_CHECK(first == model.text());

	int ops = 0;
	while (!in.done() && ops++ < 300) {
		const int op = in.small(13);
		// Set when the model has predicted the new text. Operations that leave it false are not
		// compared at once; a wrong change made by one of them shows at the next predicted edit,
		// unless a sync comes first.
		bool edited = false;
		switch (op) {
			case 0: {
				const Position at = pick(in, te);
				const String t = random_text(in, 6);
				te->insert_text(at.line, at.column, t);
				model.insert(at.line, at.column, t);
				edited = true;
			} break;
			case 1: {
				Position a = pick(in, te);
				Position b = pick(in, te);
				// Puts the two positions in order, as the model's remove requires. Equal positions
				// are left alone and make an empty removal.
				if (b.line < a.line || (b.line == a.line && b.column < a.column)) {
					std::swap(a, b);
				}
				te->remove_text(a.line, a.column, b.line, b.column);
				model.remove(a.line, a.column, b.line, b.column);
				edited = true;
			} break;
			case 2: {
				const Position at = pick(in, te);
				const String t = random_text(in, 8);
				// A selection left by an earlier step would be replaced by the paste, and the
				// model would then differ.
				te->deselect();
				OS::get_singleton()->set_clipboard(t);
				// The line is set before the column, because the column was picked for that line.
				te->cursor_set_line(at.line);
				te->cursor_set_column(at.column);
				te->paste();
				model.insert(at.line, at.column, t);
				edited = true;
			} break;
			case 3: {
				Position a = pick(in, te);
				Position b = pick(in, te);
				if (b.line < a.line || (b.line == a.line && b.column < a.column)) {
					std::swap(a, b);
				}
				const String t = random_text(in, 8);
				OS::get_singleton()->set_clipboard(t);
				te->select(a.line, a.column, b.line, b.column);
				// Asked before the paste, which may end the selection, and not assumed, because
				// the two picks can coincide and leave nothing to select.
				const bool active = te->is_selection_active();
				te->paste();
				if (active) {
					// Removing first keeps the start valid for the insertion, since the text
					// before it does not change.
					model.remove(a.line, a.column, b.line, b.column);
					model.insert(a.line, a.column, t);
				} else {
					// Without a selection the paste lands at the caret, wherever undo left it.
					model.sync(te);
				}
				edited = active;
			} break;
			case 4:
				te->undo();
				model.sync(te);
				break;
			case 5:
				te->redo();
				model.sync(te);
				break;
			case 6: {
				const String begin = random_text(in, 2);
				const String end = random_text(in, 2);
				te->add_color_region(begin, end, Color(1, 0, 0), in.byte() & 1);
				te->add_keyword_color(random_text(in, 3), Color(0, 1, 0));
				// Asks for the colours right away, so the regions just added are applied to the
				// current text. The limit of 64 lines bounds the cost.
				for (int i = 0; i < te->get_line_count() && i < 64; i++) {
					te->get_line_colour_map(i);
				}
			} break;
			case 7: {
				te->set_hiding_enabled(in.byte() & 1);
				const int line = in.small(te->get_line_count());
				switch (in.small(4)) {
					case 0:
						te->fold_line(line);
						break;
					case 1:
						te->unfold_line(line);
						break;
					case 2:
						te->toggle_fold_line(line);
						break;
					default:
						te->fold_all_lines();
						break;
				}
			} break;
			case 8: {
				te->set_wrap_enabled(in.byte() & 1);
				te->set_size(Size2(float(in.small(120)), 120));
				// Called directly so that the rows read below follow the new width, which runs
				// from 0 to 119 and can be narrower than one glyph.
				te->_update_wrap_at();
				te->_update_scrollbars();
				for (int i = 0; i < te->get_line_count() && i < 64; i++) {
					String joined;
					for (const String &row : te->get_wrap_rows_text(i)) {
						joined += row;
					}
					FUZZ_CHECK(joined == te->get_line(i));
				}
				const Position at = pick(in, te);
				te->cursor_set_line(at.line, true, in.byte() & 1, in.small(4));
				te->center_viewport_to_cursor();
				// The value is not tied to the number of lines, so it can point far past the end
				// of a short text.
				te->set_v_scroll(in.small(40));
			} break;
			case 9: {
				const String key = random_text(in, 3);
				const uint32_t flags = in.small(8);
				const Position from = pick(in, te);
				const PoolIntArray found = te->search(key, flags, from.line, from.column);
				// A hit is a line and column pair; a result of another size is taken as nothing
				// found.
				if (found.size() == 2) {
					const String line = te->get_line(found[TextEdit::SEARCH_RESULT_LINE]);
					const String at = line.substr(found[TextEdit::SEARCH_RESULT_COLUMN], key.length());
					FUZZ_CHECK((flags & TextEdit::SEARCH_MATCH_CASE) ? at == key : at.to_lower() == key.to_lower());
				}
			} break;
			case 10:
				te->_push_current_op_bound();
				break;
			case 11: {
				const Position at = pick(in, te);
				te->deselect();
				te->cursor_set_line(at.line);
				te->cursor_set_column(at.column);
				te->erase_before_caret();
				// Past the start of a line one character goes. At column 0 the line joins the one
				// before: with "ab" and "cd", the caret at (1, 0) removes from (0, 2) to (1, 0)
				// and gives "abcd". At the very start the text must stay as it was.
				if (at.column > 0) {
					model.remove(at.line, at.column - 1, at.line, at.column);
				} else if (at.line > 0) {
					model.remove(at.line - 1, model.lines[size_t(at.line - 1)].length(), at.line, 0);
				}
				edited = true;
			} break;
			default:
				te->set_line_as_breakpoint(in.small(te->get_line_count()), in.byte() & 1);
				break;
		}
		if (edited) {
			FUZZ_CHECK(te->get_text() == model.text());
		}
		// Flushing after some operations and not others lets queued updates pile up over several
		// edits.
		if (in.byte() & 1) {
			env.queue->flush();
		}
	}

	// Two records at most a step, fewer steps than the stack holds: all can be undone.
	if (te->get_undo_stack_size() < 1000) {
		// Makes one call more than there are records, so undo is also tried on an exhausted stack:
		// 5 records give 6 calls. The size is read once, before the undos begin.
		for (int i = te->get_undo_stack_size() + 1; i > 0; i--) {
			te->undo();
		}
		FUZZ_CHECK(te->get_text() == first);
	}

	env.tree->get_root()->remove_child(te);
	free_object(te);
	// Drains calls queued for the editor before the next input starts.
	env.queue->flush();
	OS::get_singleton()->set_clipboard(String());
}

// The theme's font holds a page texture, so both theme references are dropped before the visual
// server finishes. The OS object was made first and goes last.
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
	env.os->finalize_core();
	free_object(env.os);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	env.os = new_object<OS_Server>();
	env.os->initialize_core();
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
	ClassDB::register_class<Timer>();
	ClassDB::register_class<ShortCut>();
	ClassDB::register_virtual_class<Range>();
	ClassDB::register_virtual_class<ScrollBar>();
	ClassDB::register_class<HScrollBar>();
	ClassDB::register_class<VScrollBar>();
	ClassDB::register_class<PopupMenu>();
	ClassDB::register_class<TextEdit>();
	env.settings = new_object<ProjectSettings>();
	env.queue = new_object<MessageQueue>();
	env.engine = new_object<Engine>();
	env.input_map = new_object<InputMap>();
	env.input_map->load_from_globals();
	// The dummy rasterizer has to be current before the server is created and initialized. The
	// server in turn must be up before make_theme, which creates a texture.
	RasterizerDummy::make_current();
	env.server = new_object<VisualServerRaster>();
	env.server->init();
	env.tree = new_object<SceneTree>();
	env.tree->post_initialize();
	env.tree->init();
	env.tree->get_root()->set_attach_to_screen_rect(Rect2(0, 0, 400, 300));
	env.tree->get_root()->set_size(Size2(400, 300));
	env.theme = make_theme();
	Theme::set_default_theme(env.theme);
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

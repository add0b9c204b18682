#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ext/rope>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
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
#include "servers/visual/visual_server_raster.h"

// Three TextEdit costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), on a text of 100,000 lines of 10 to 60 characters:
// - 10,000 one-character edits at random lines (insertions and backspaces in turn, each
//   at a caret placed there), then undoing all of them and redoing all of them; against the
//   same edits and the same undo log on std::vector<std::string>, and beside it on a
//   std::vector of __gnu_cxx::crope;
// - set_text of the whole text, then get_text; against splitting the same text into a
//   std::vector<std::string> at its line breaks and joining it again;
// - a case-sensitive search for a key that is not there; against python3's str.find over
//   the same lines (bench_text_edit.py, the median CPU time of seven runs).

namespace {

const int LINES = 100000;
const int EDITS = 10000;
const char *const ABSENT_KEY = "#!";

std::string build_text() {
	std::string out;
	uint32_t x = 144;
	auto next = [&x]() {
		x = x * 1103515245u + 12345u;
		return (x >> 8) & 0xffff;
	};
	for (int i = 0; i < LINES; i++) {
		if (i) {
			out += '\n';
		}
		const int len = 10 + int(next() % 51);
		for (int k = 0; k < len; k++) {
			const uint32_t r = next() % 30;
			out += r < 4 ? ' ' : char('a' + r % 26);
		}
	}
	return out;
}

const std::string &text_100k() {
	static const std::string text = build_text();
	return text;
}

std::vector<std::string> split(const std::string &p_text) {
	std::vector<std::string> lines;
	size_t start = 0;
	while (true) {
		const size_t nl = p_text.find('\n', start);
		if (nl == std::string::npos) {
			lines.push_back(p_text.substr(start));
			return lines;
		}
		lines.push_back(p_text.substr(start, nl - start));
		start = nl + 1;
	}
}

// The edits, the same for the editor and the references: an insertion of "x" at a line
// and column, or a backspace with the caret at a line and column (never column 0, so
// that no line is joined), alternating, each at a random line of the text as it stands.
struct Edit {
	bool insert;
	int line;
	int column;
};

const std::vector<Edit> &edits() {
	static const std::vector<Edit> list = [] {
		std::vector<Edit> out;
		std::vector<std::string> lines = split(text_100k());
		uint32_t x = 7;
		auto next = [&x]() {
			x = x * 1103515245u + 12345u;
			return x >> 4;
		};
		while (int(out.size()) < EDITS) {
			const int l = int(next() % uint32_t(LINES));
			std::string &line = lines[size_t(l)];
			if (out.size() % 2 == 0) {
				const int c = int(next() % uint32_t(line.size() + 1));
				line.insert(size_t(c), 1, 'x');
				out.push_back({ true, l, c });
			} else if (!line.empty()) {
				const int c = 1 + int(next() % uint32_t(line.size()));
				line.erase(size_t(c - 1), 1);
				out.push_back({ false, l, c });
			}
		}
		return out;
	}();
	return list;
}

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *server = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
	TextEdit *edit = nullptr;

	Rig() {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		ClassDB::class_exists("Object");
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<BitmapFont>();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Timer>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<PopupMenu>();
		ClassDB::register_class<TextEdit>();
		Node::init_node_hrcr();
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		engine = new_object<Engine>();
		RasterizerDummy::make_current();
		server = new_object<VisualServerRaster>();
		server->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(1024, 768));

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
		for (CharType c = 32; c < 127; c++) {
			font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), 8);
		}
		Ref<StyleBoxEmpty> style;
		style.create_new();
		theme.create_new();
		theme->set_font("font", "TextEdit", font);
		theme->set_stylebox("normal", "TextEdit", style);
		Theme::set_default_theme(theme);

		edit = new_object<TextEdit>();
		tree->get_root()->add_child(edit);
		edit->set_size(Size2(800, 600));
		// Every edit of the run stays undoable.
		edit->set_undo_stack_max_size(EDITS * 2);
		queue->flush();
	}
};

Rig &rig() {
	static Rig *r = new Rig;
	return *r;
}

const String &text_100k_string() {
	static const String s = String::utf8(text_100k().c_str());
	return s;
}

void BM_TextEditEditsUndoRedo(benchmark::State &p_state) {
	Rig &r = rig();
	const std::vector<Edit> &list = edits();
	TextEdit *te = r.edit;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		te->set_text(text_100k_string());
		te->clear_undo_history();
		r.queue->flush();
		p_state.ResumeTiming();
		for (const Edit &e : list) {
			te->cursor_set_line(e.line);
			te->cursor_set_column(e.column);
			if (e.insert) {
				te->insert_text_at_cursor("x");
			} else {
				te->erase_before_caret();
			}
		}
		te->_push_current_op_bound();
		const int records = te->get_undo_stack_size();
		for (int i = 0; i < records; i++) {
			te->undo();
		}
		for (int i = 0; i < records; i++) {
			te->redo();
		}
		r.queue->flush();
	}
	p_state.counters["records"] = te->get_undo_stack_size();
}

// The same edits on plain strings: each kept as a record of its line, column and
// character, undone from the last and redone from the first.
struct Record {
	bool insert;
	int line;
	int column;
	char c;
};

template <class Lines>
void plain_edits(Lines &r_lines, std::vector<Record> &r_log) {
	for (const Edit &e : edits()) {
		if (e.insert) {
			r_lines[size_t(e.line)].insert(size_t(e.column), 1, 'x');
			r_log.push_back({ true, e.line, e.column, 'x' });
		} else {
			const char removed = r_lines[size_t(e.line)][size_t(e.column - 1)];
			r_lines[size_t(e.line)].erase(size_t(e.column - 1), 1);
			r_log.push_back({ false, e.line, e.column - 1, removed });
		}
	}
	for (size_t i = r_log.size(); i-- > 0;) {
		const Record &rec = r_log[i];
		if (rec.insert) {
			r_lines[size_t(rec.line)].erase(size_t(rec.column), 1);
		} else {
			r_lines[size_t(rec.line)].insert(size_t(rec.column), 1, rec.c);
		}
	}
	for (const Record &rec : r_log) {
		if (rec.insert) {
			r_lines[size_t(rec.line)].insert(size_t(rec.column), 1, rec.c);
		} else {
			r_lines[size_t(rec.line)].erase(size_t(rec.column), 1);
		}
	}
}

void BM_VectorStringEditsUndoRedo(benchmark::State &p_state) {
	const std::vector<std::string> original = split(text_100k());
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<std::string> lines = original;
		std::vector<Record> log;
		p_state.ResumeTiming();
		plain_edits(lines, log);
		benchmark::DoNotOptimize(lines.data());
	}
}

void BM_RopeEditsUndoRedo(benchmark::State &p_state) {
	const std::vector<std::string> original = split(text_100k());
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<__gnu_cxx::crope> lines;
		lines.reserve(original.size());
		for (const std::string &l : original) {
			lines.emplace_back(l.c_str());
		}
		std::vector<Record> log;
		p_state.ResumeTiming();
		plain_edits(lines, log);
		benchmark::DoNotOptimize(lines.data());
	}
}

void BM_TextEditSetGetText(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = r.edit;
	const String &text = text_100k_string();
	size_t length = 0;
	for (auto _ : p_state) {
		te->set_text(text);
		const String back = te->get_text();
		length = size_t(back.length());
		r.queue->flush();
	}
	if (length != size_t(text.length())) {
		p_state.SkipWithError("get_text gave another text");
	}
}

void BM_StdStringSplitJoin(benchmark::State &p_state) {
	const std::string &text = text_100k();
	for (auto _ : p_state) {
		const std::vector<std::string> lines = split(text);
		std::string joined;
		joined.reserve(text.size());
		for (size_t i = 0; i < lines.size(); i++) {
			if (i) {
				joined += '\n';
			}
			joined += lines[i];
		}
		benchmark::DoNotOptimize(joined.data());
	}
}

void BM_TextEditSearchAbsent(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = r.edit;
	te->set_text(text_100k_string());
	const String key = ABSENT_KEY;
	for (auto _ : p_state) {
		const PoolIntArray found = te->search(key, TextEdit::SEARCH_MATCH_CASE, 0, 0);
		if (found.size() != 0) {
			p_state.SkipWithError("the key was found");
		}
	}
}

void BM_PythonStrFindAbsent(benchmark::State &p_state) {
	const char *tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
	const std::string path = std::string(tmp) + "/bench_text_edit_lines.txt";
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		p_state.SkipWithError("cannot write the lines");
		return;
	}
	fwrite(text_100k().data(), 1, text_100k().size(), f);
	fclose(f);
	double ms = 0;
	for (auto _ : p_state) {
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_text_edit.py " + path + " '" + ABSENT_KEY + "'";
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_text_edit.py did not run");
			return;
		}
		pclose(p);
	}
	p_state.counters["python_cpu_ms"] = ms;
	remove(path.c_str());
}

} // namespace

BENCHMARK(BM_TextEditEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorStringEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RopeEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditSetGetText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringSplitJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditSearchAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonStrFindAbsent)->Unit(benchmark::kMillisecond)->Iterations(1);

// RichTextLabel: the item tree and its building operations (merging, lines, pushes and
// their reports, tables, images, removal, plain text, visible characters), the safe forms
// (deep nesting, table limits, image sizes, freeing on clear and removal), invalidation
// on edits, and random edits whose lines must keep pointing into the tree.

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "tests/scene/gui/rich_text_label_test_support.h"
#include "tests/test_utils.h"

namespace {

// The log is a function-local static outside the receiver object, so entries stay readable after
// that object is freed. Tests share it, and SetUp empties it.
std::vector<std::string> &signal_log() {
	static std::vector<std::string> log;
	return log;
}

class RichTextSignalLog : public Object {
	ZARVO_CLASS(RichTextSignalLog, Object);

public:
	// The signal's value goes through String, so a text link and a number log alike: "link" gives
	// "meta_hover_ended link" and 7 gives "meta_hover_ended 7".
	void _on_hover_ended(const Variant &p_meta) { signal_log().push_back("meta_hover_ended " + std::string(String(p_meta).utf8().get_data())); }

protected:
	static void register_methods() { ClassDB::bind_method("_on_hover_ended", &RichTextSignalLog::_on_hover_ended); }
};

class RichTextLabelTest : public RichTextFixture {
protected:
	static void SetUpTestSuite() {
		RichTextFixture::SetUpTestSuite();
		// The class is registered once for the suite, before a test creates a receiver and
		// connects to its method by name.
		RichTextSignalLog::register_class_entry();
	}
	void SetUp() override {
		RichTextFixture::SetUp();
		signal_log().clear();
	}
};

// A label kept out of the tree: the building operations need no layout.
struct Detached {
	// The label belongs to this struct and is freed at the end of the scope, also when a failed
	// ASSERT leaves the test early. Items still in the label at that point are freed with it.
	RichTextLabel *label = new_object<RichTextLabel>();
	~Detached() { free_object(label); }
	RichTextLabel *operator->() const { return label; }
};

} // namespace

TEST_F(RichTextLabelTest, NewLabelStartsAtTheMainFrame) {
	Detached l;
	RTL::ItemFrame *main = l->get_main_frame();
	EXPECT_EQ(main->index, 0);
	EXPECT_EQ(main->type, RTL::ITEM_FRAME);
	ASSERT_EQ(main->lines.size(), 1);
	// A new label's first line starts at the main frame itself, while after clear() the same line
	// has no first item until something is added. The two states make later alignment pushes
	// behave differently.
	EXPECT_EQ(main->lines[0].first_item, main);
	EXPECT_EQ(l->get_line_count(), 1);
	EXPECT_EQ(l->get_total_character_count(), 0);
	EXPECT_EQ(l->get_current_item(), main);
	EXPECT_FALSE(l->get_v_scroll()->is_visible());
	// These numbers are fixed because scripts read the same constants by name through ClassDB.
	EXPECT_EQ(int(RTL::ITEM_META), 17);
	EXPECT_EQ(int(RTL::ITEM_CUSTOMFX), 18);
	EXPECT_EQ(int(RTL::ITEM_RAINBOW), 16);

	l->add_text("a");
	EXPECT_EQ(main->first_child->index, 1);
	l->push_bold();
	EXPECT_EQ(main->last_child->index, 2);
	// Clearing restarts the item numbering: "a" had index 1 and the bold item 2, and the next text
	// gets 1 again. Only the main frame keeps its index 0.
	l->clear();
	EXPECT_EQ(main->lines[0].first_item, nullptr);
	l->add_text("b");
	EXPECT_EQ(main->first_child->index, 1);
	EXPECT_EQ(main->lines[0].first_item, main->first_child);
}

TEST_F(RichTextLabelTest, BuildingTable) {
	// Each case builds on a fresh label; "clear" first gives a line without a first item.
	const struct {
		const char *name;
		void (*build)(RichTextLabel *);
		const char *tree;
		int lines;
		const char *text;
	} cases[] = {
		{ "two texts merge", [](RichTextLabel *l) { l->add_text("a"); l->add_text("b"); }, "T(ab)@0", 1, "ab" },
		{ "bold between", [](RichTextLabel *l) { l->add_text("a"); l->push_bold(); l->add_text("b"); l->pop(); }, "T(a)@0 F@0[T(b)@0]", 1, "ab" },
		{ "empty bold between", [](RichTextLabel *l) { l->add_text("a"); l->push_bold(); l->pop(); l->add_text("b"); }, "T(a)@0 F@0 T(b)@0", 1, "ab" },
		{ "x and line feed", [](RichTextLabel *l) { l->add_text("x\n"); }, "T(x)@0 N@0", 2, "x\n" },
		{ "only a line feed", [](RichTextLabel *l) { l->add_text("\n"); }, "N@0", 2, "\n" },
		{ "two line feeds", [](RichTextLabel *l) { l->add_text("a\n\nb"); }, "T(a)@0 N@0 N@1 T(b)@2", 3, "a\n\nb" },
		{ "tab stays in the text", [](RichTextLabel *l) { l->add_text("a\tb\n"); }, "T(a\tb)@0 N@0", 2, "a\tb\n" },
		{ "empty text", [](RichTextLabel *l) { l->add_text(""); }, "", 1, "" },
		{ "indent adds a tab", [](RichTextLabel *l) { l->add_text("a"); l->push_indent(2); l->add_text("b"); l->pop(); l->newline(); },
				"T(a)@0 I@1[T(b)@1] N@1", 3, "a\tb\n" },
		{ "leading align on a new label", [](RichTextLabel *l) { l->push_align(RTL::ALIGN_CENTER); l->add_text("c"); }, "A@1[T(c)@1]", 2, "c" },
		{ "leading align after clear", [](RichTextLabel *l) { l->clear(); l->push_align(RTL::ALIGN_CENTER); l->add_text("c"); }, "A@0[T(c)@0]", 1, "c" },
		{ "align after a newline", [](RichTextLabel *l) { l->add_text("a\n"); l->push_align(RTL::ALIGN_RIGHT); }, "T(a)@0 N@0 A@1", 2, "a\n" },
		{ "align after text", [](RichTextLabel *l) { l->clear(); l->add_text("a"); l->push_list(RTL::LIST_DOTS); }, "T(a)@0 L@1", 2, "a" },
		{ "align after a colour only", [](RichTextLabel *l) { l->clear(); l->push_color(Color(1, 0, 0)); l->push_align(RTL::ALIGN_FILL); },
				"C@0[A@0]", 1, "" },
		{ "table of two cells", [](RichTextLabel *l) { l->clear(); l->push_table(2); l->push_cell(); l->add_text("a"); l->pop(); l->push_cell(); l->add_text("b"); l->pop(); l->pop(); },
				"TB@0[CELL@0[T(a)@0] CELL@0[T(b)@0]]", 1, "ab" },
		{ "text is silent in a table", [](RichTextLabel *l) { l->clear(); l->push_table(1); l->add_text("x\n"); l->newline(); },
				"TB@0", 1, "" },
		{ "set_text after a table", [](RichTextLabel *l) { l->push_table(1); l->push_cell(); l->add_text("q"); l->set_text("x"); },
				"T(x)@0", 1, "x" },
	};
	for (const auto &c : cases) {
		Detached l;
		c.build(l.label);
		EXPECT_EQ(dump(l->get_main_frame()), c.tree) << c.name;
		// Main frame lines and plain text are checked apart because they can disagree. An indent
		// pushed after "a" opens a line but adds only a tab to the text, so "a\tb\n" with its
		// single newline belongs to a label of three lines.
		EXPECT_EQ(l->get_main_frame()->lines.size(), c.lines) << c.name;
		EXPECT_EQ(str(l->get_text()), c.text) << c.name;
	}
}

TEST_F(RichTextLabelTest, CellsTakeTheirOwnLinesAndPopReturns) {
	Detached l;
	l->clear();
	l->add_text("a\n");
	l->push_table(2);
	RTL::Item *table = l->get_current_item();
	l->push_cell();
	RTL::ItemFrame *cell = l->get_current_frame();
	EXPECT_TRUE(cell->is_cell);
	EXPECT_EQ(cell->parent_frame, l->get_main_frame());
	EXPECT_EQ(cell->line_in_parent, 1);
	EXPECT_EQ(cell->line, 1);
	l->add_text("p\nq");
	EXPECT_EQ(l->get_line_count(), 2); // The cell's lines.
	// Text added in a cell is split at its newline into the cell's own lines, so the second line
	// starts directly at the text q.
	EXPECT_EQ(cell->lines[1].first_item->type, RTL::ITEM_TEXT);
	l->pop();
	// A table is an item but not a frame. Leaving the cell therefore makes the table the current
	// item while the current frame is already the main one, and a second pop is needed to leave
	// the table.
	EXPECT_EQ(l->get_current_item(), table);
	EXPECT_EQ(l->get_current_frame(), l->get_main_frame());
	l->pop();
	EXPECT_EQ(l->get_current_item(), l->get_main_frame());
	// The count follows the current frame. These two are the main frame's own lines, the one
	// holding "a" and the one holding the table, and not the two counted inside the cell.
	EXPECT_EQ(l->get_line_count(), 2);
}

TEST_F(RichTextLabelTest, RefusalsReportAndChangeNothing) {
	Ref<ImageTexture> empty_image;
	// Creating the texture object without giving it an image leaves its width at 0, which the last
	// image case relies on.
	empty_image.create_new();
	// The steps are plain function pointers and cannot capture locals, so the empty image is
	// passed to each of them as an argument.
	typedef void (*Step)(RichTextLabel *, const Ref<Texture> &);
	// The setup pushes a table and no cell, so the table itself is the current item. Its two
	// columns make 0 and 1 the valid indexes, and the cases use -1 and 2, just outside on either
	// side.
	const Step in_table = [](RichTextLabel *l, const Ref<Texture> &) { l->push_table(2); };
	const struct {
		const char *name;
		Step setup;
		Step action;
		const char *report;
	} cases[] = {
		{ "no columns", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_table(0); }, "Condition \"p_columns < 1\" is true." },
		{ "colour in a table", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->push_color(Color()); }, "Condition \"current->type == ITEM_TABLE\" is true." },
		// The table test comes before the type, level and font tests.
		{ "bad list in a table", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->push_list(RTL::ListType(7)); }, "Condition \"current->type == ITEM_TABLE\" is true." },
		{ "bad indent in a table", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->push_indent(-1); }, "Condition \"current->type == ITEM_TABLE\" is true." },
		{ "null font in a table", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->push_font(Ref<Font>()); }, "Condition \"current->type == ITEM_TABLE\" is true." },
		{ "meta in a table", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->push_meta(1); }, "Condition \"current->type == ITEM_TABLE\" is true." },
		{ "null font", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_font(Ref<Font>()); }, "Condition \"p_font.is_null()\" is true." },
		{ "column -1", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->set_table_column_expand(-1, true, 2); }, "Index p_column = -1 is out of bounds (table->columns.size() = 2)." },
		{ "column 2", in_table, [](RichTextLabel *l, const Ref<Texture> &) { l->set_table_column_expand(2, true, 2); }, "Index p_column = 2 is out of bounds (table->columns.size() = 2)." },
		{ "column outside a table", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->set_table_column_expand(0, true, 2); }, "Condition \"current->type != ITEM_TABLE\" is true." },
		{ "cell outside a table", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_cell(); }, "Condition \"current->type != ITEM_TABLE\" is true." },
		{ "pop the main frame", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->pop(); }, "Condition \"!current->parent\" is true." },
		{ "list 3", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_list(RTL::ListType(3)); }, "Index p_list = 3 is out of bounds (3 = 3)." },
		{ "list -1", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_list(RTL::ListType(-1)); }, "Index p_list = -1 is out of bounds (3 = 3)." },
		{ "indent -1", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_indent(-1); }, "Condition \"p_level < 0\" is true." },
		{ "null image", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->add_image(Ref<Texture>()); }, "Condition \"p_image.is_null()\" is true." },
		{ "image without size", nullptr, [](RichTextLabel *l, const Ref<Texture> &p_image) { l->add_image(p_image); }, "Condition \"p_image->get_width() == 0\" is true." },
		{ "1,025 columns", nullptr, [](RichTextLabel *l, const Ref<Texture> &) { l->push_table(1025); }, "Condition \"p_columns > MAX_TABLE_COLUMNS\" is true." },
	};
	for (const auto &c : cases) {
		Detached l;
		if (c.setup) {
			c.setup(l.label, empty_image);
		}
		// The state is recorded after the setup and before the action, so the setup's own changes
		// are not mistaken for effects of the refused call.
		const std::string before = dump(l->get_main_frame());
		const RTL::Item *current = l->get_current_item();
		// This holds the main frame's line count. Comparing it afterwards catches a push that
		// opens a new line first and is refused only then, which would leave an extra line behind.
		const int next_index = l->get_main_frame()->lines.size();
		ReportCapture capture;
		c.action(l.label, empty_image);
		// Exactly one report is required, so a call that is refused once and then fails again
		// further on does not pass. The assertion also guarantees that there is a last report to
		// read.
		ASSERT_EQ(capture.reports.size(), 1u) << c.name;
		EXPECT_EQ(capture.last().condition, c.report) << c.name;
		EXPECT_EQ(dump(l->get_main_frame()), before) << c.name;
		EXPECT_EQ(l->get_current_item(), current) << c.name;
		EXPECT_EQ(l->get_main_frame()->lines.size(), next_index) << c.name;
	}
	// The 1,024 columns of the limit are allowed, and so is a table pushed into a table.
	Detached l;
	ReportCapture capture;
	l->push_table(1024);
	l->push_table(2);
	EXPECT_EQ(capture.reports.size(), 0u);
	EXPECT_EQ(dump(l->get_main_frame()), "TB@1[TB@2]"); // The outer table is content: a new line.
}

// A missing side follows the 64 by 32 ratio: width 32 gives height 32 * 32 / 64 = 16, and height
// 64 gives width 64 * 64 / 32 = 128. Zero or negative on both sides means the image's own size.
// The cap applies to each side separately, so the largest widths and heights end up square and
// lose the ratio.
TEST_F(RichTextLabelTest, ImageSizesFollowTheGivenSide) {
	Ref<ImageTexture> image = texture(64, 32);
	const struct {
		int width;
		int height;
		Size2 size;
	} cases[] = {
		{ 32, 0, Size2(32, 16) },
		{ 0, 64, Size2(128, 64) },
		{ 0, 0, Size2(64, 32) },
		{ 10, 7, Size2(10, 7) },
		{ -5, -5, Size2(64, 32) },
		// Taken in 64 bits and kept within 16,384 a side: the int products wrapped.
		{ 2147483647, 0, Size2(16384, 16384) },
		{ 0, 2147483647, Size2(16384, 16384) },
		{ 100000, 3, Size2(16384, 3) },
	};
	for (const auto &c : cases) {
		Detached l;
		l->add_image(image, c.width, c.height);
		const RTL::Item *item = l->get_main_frame()->last_child;
		ASSERT_TRUE(item && item->type == RTL::ITEM_IMAGE);
		EXPECT_EQ(static_cast<const RTL::ItemImage *>(item)->size, c.size) << c.width << " " << c.height;
	}
	// Silent in a table.
	Detached l;
	l->push_table(1);
	ReportCapture capture;
	// An image added straight into a table, outside a cell, is dropped without a report, as text
	// is. The pushes in the refusal test do report.
	l->add_image(image);
	EXPECT_EQ(capture.reports.size(), 0u);
	EXPECT_EQ(dump(l->get_main_frame()), "TB@1");
}

TEST_F(RichTextLabelTest, RemoveLineDeletesOneLineAndRenumbers) {
	{
		Detached l;
		l->add_text("a\n");
		EXPECT_FALSE(l->remove_line(5));
		EXPECT_FALSE(l->remove_line(-1));
		EXPECT_EQ(l->get_line_count(), 2);
	}
	{
		// The first line keeps the main frame as its first item.
		Detached l;
		l->add_text("a\nb");
		EXPECT_TRUE(l->remove_line(0));
		EXPECT_EQ(l->get_line_count(), 1);
		EXPECT_EQ(l->get_main_frame()->lines[0].first_item, l->get_main_frame());
		EXPECT_EQ(dump(l->get_main_frame()), "T(b)@0");
		EXPECT_EQ(str(l->get_text()), "b");
	}
	{
		Detached l;
		l->clear();
		l->add_text("a\nb\nc\nd");
		EXPECT_TRUE(l->remove_line(1));
		EXPECT_EQ(dump(l->get_main_frame()), "T(a)@0 N@0 T(c)@1 N@1 T(d)@2");
		EXPECT_EQ(l->get_line_count(), 3);
		EXPECT_EQ(l->get_main_frame()->first_dirty_line, 0);
		// The last line has no newline: the line itself goes.
		EXPECT_TRUE(l->remove_line(2));
		EXPECT_EQ(dump(l->get_main_frame()), "T(a)@0 N@0 T(c)@1 N@1");
		EXPECT_EQ(l->get_line_count(), 2);
		EXPECT_EQ(l->get_main_frame()->lines[1].first_item, l->get_main_frame()->first_child->next_sibling->next_sibling);
		EXPECT_EQ(str(l->get_text()), "a\nc\n");
	}
	{
		// A styled run over two lines is emptied and removed with the line it starts on,
		// its nested newline taking a line too.
		Detached l;
		l->clear();
		l->add_text("a\n");
		l->push_color(Color(1, 0, 0));
		l->add_text("p\nq");
		l->pop();
		l->add_text("\nz");
		EXPECT_EQ(dump(l->get_main_frame()), "T(a)@0 N@0 C@1[T(p)@1 N@1 T(q)@2] N@2 T(z)@3");
		EXPECT_TRUE(l->remove_line(1));
		EXPECT_EQ(dump(l->get_main_frame()), "T(a)@0 N@0 T(z)@1");
		EXPECT_EQ(l->get_line_count(), 2);
		for (int i = 0; i < l->get_line_count(); i++) {
			const RTL::Item *first = l->get_main_frame()->lines[i].first_item;
			// A line may be without a first item, but one that it does name must still be linked
			// into the tree.
			EXPECT_TRUE(first == nullptr || !first->unlinked);
		}
	}
}

TEST_F(RichTextLabelTest, TreeWalksAndLayoutContent) {
	Detached l;
	l->add_text("a");
	l->push_bold();
	l->add_text("b");
	l->pop();
	l->newline();
	std::string walk;
	for (RTL::Item *it = l->get_main_frame(); it; it = RTL::next_item_in_order(it)) {
		walk += std::to_string(it->type) + " ";
	}
	// The walk gives a parent before its children and climbs back out when they run out: main
	// frame (0), text a (1), bold (4), the text b inside it (1), then the newline (3) that follows
	// the bold item.
	EXPECT_EQ(walk, "0 1 4 1 3 ");

	// A colour holding an underline that holds only the ignored item holds nothing.
	Detached s;
	s->clear();
	s->push_color(Color());
	RTL::Item *color = s->get_current_item();
	s->push_underline();
	s->push_meta(1);
	RTL::Item *meta = s->get_current_item();
	EXPECT_FALSE(RTL::has_layout_content(color, meta));
	// With nothing ignored, the empty meta item counts as content by itself, unlike the colour and
	// the underline around it.
	EXPECT_TRUE(RTL::has_layout_content(color, nullptr));
	s->pop();
	// The pop leaves the meta item, so the strikethrough becomes its sibling under the underline.
	// Ignoring the meta item must not stop the search from reaching the text next to it.
	s->push_strikethrough();
	s->add_text("t");
	EXPECT_TRUE(RTL::has_layout_content(color, meta));
	EXPECT_FALSE(RTL::has_layout_content(nullptr, nullptr));

	// Invalidating does not move the first dirty line forward.
	Detached d;
	d->add_text("a\nb\nc");
	d->get_main_frame()->first_dirty_line = 1;
	d->invalidate_last_line(d->get_main_frame());
	EXPECT_EQ(d->get_main_frame()->first_dirty_line, 1);
	// The value 3 equals the number of lines and so means that none is dirty. Invalidating the
	// last line, index 2, pulls it back to 2, whereas the earlier 1 was already lower and stayed.
	d->get_main_frame()->first_dirty_line = 3;
	d->invalidate_last_line(d->get_main_frame());
	EXPECT_EQ(d->get_main_frame()->first_dirty_line, 2);
}

namespace {

// Builds, tests and frees 100,000 nested style items; runs on a thread whose stack a walk
// that recursed once per level would overrun many times over.
void *deep_nesting(void *p_result) {
	// The string belongs to the thread that starts this one and is read there only after the join,
	// so no lock is needed. Each stage appends its outcome to it.
	std::string &result = *static_cast<std::string *>(p_result);
	RichTextLabel *l = new_object<RichTextLabel>();
	l->clear();
	for (int i = 0; i < 100000; i++) {
		l->push_color(Color(1, 1, 1));
	}
	l->push_align(RichTextLabel::ALIGN_LEFT); // The line holds only style items: no new line.
	result += std::to_string(l->get_line_count());
	l->add_text("deep");
	result += " " + std::string(l->get_text().utf8().get_data());
	l->clear();
	for (int i = 0; i < 100000; i++) {
		l->push_underline();
	}
	l->add_text("x\n");
	// The pushes are still open when this line is removed, whereas the next removal comes after
	// all of them have been popped. EXPECT is used because ASSERT returns without a value and does
	// not compile in a function returning a pointer.
	EXPECT_TRUE(l->remove_line(0));
	result += " " + std::to_string(l->get_main_frame()->first_child ? 1 : 0);
	// A whole nested run removed with its line: one pass, not one walk per level.
	l->clear();
	for (int i = 0; i < 100000; i++) {
		l->push_color(Color(1, 1, 1));
	}
	l->add_text("y\nz");
	for (int i = 0; i < 100000; i++) {
		l->pop();
	}
	EXPECT_TRUE(l->remove_line(0));
	// Both y and z sat inside the removed run, so the text is empty and only the line count 1 is
	// appended.
	result += " " + std::string(l->get_text().utf8().get_data()) + std::to_string(l->get_line_count());
	// This last run is left in place, so that destroying the label has to free 100,000 nested
	// levels too, and not only clear().
	for (int i = 0; i < 100000; i++) {
		l->push_strikethrough();
	}
	free_object(l);
	result += " freed";
	return nullptr;
}

} // namespace

TEST_F(RichTextLabelTest, DeepNestingNeedsNoThreadStack) {
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	// The stack is 262,144 bytes, less than three bytes for each of the 100,000 levels, so one
	// call per level cannot fit.
	pthread_attr_setstacksize(&attr, 256 * 1024);
	std::string result;
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, deep_nesting, &result), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	// The removal of line 0 empties the nested run and keeps its outermost item.
	EXPECT_EQ(result, "1 deep 1 1 freed");
}

TEST_F(RichTextLabelTest, TablesNestAtMost64Deep) {
	Detached l;
	// Each round leaves one more table open with its cell as the current item. A table pushed
	// afterwards is thus the first beyond the limit, and it is refused for its depth alone.
	for (int i = 0; i < RTL::MAX_TABLE_DEPTH; i++) {
		l->push_table(1);
		l->push_cell();
	}
	ReportCapture capture;
	l->push_table(1);
	ASSERT_EQ(capture.reports.size(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"_table_depth() >= MAX_TABLE_DEPTH\" is true.");
	// The refused push leaves the deepest cell current. A cell is an ItemFrame, so its type is
	// ITEM_FRAME, and it still takes text.
	EXPECT_EQ(l->get_current_item()->type, RTL::ITEM_FRAME);
	l->add_text("in the deepest cell");
}

TEST_F(RichTextLabelTest, ClearAndRemoveLineLetGoOfWhatTheyFree) {
	RichTextSignalLog *log = new_object<RichTextSignalLog>();
	RTL *l = label();
	l->connect("meta_hover_ended", log, "_on_hover_ended");
	l->add_text("a\n");
	l->push_meta("link");
	l->add_text("b");
	// The text and the meta item are fetched while the meta item is still current, since after the
	// pop the current item is the main frame. This is also what makes the cast in the next step
	// valid.
	RTL::Item *text = l->get_current_item()->last_child;
	l->set_hovered_meta(static_cast<RTL::ItemMeta *>(l->get_current_item()));
	l->pop();
	l->set_selection(text, 0, text, 0);
	l->get_main_frame()->first_dirty_line = 0;

	EXPECT_TRUE(l->remove_line(1));
	EXPECT_EQ(signal_log(), std::vector<std::string>{ "meta_hover_ended link" });
	EXPECT_EQ(l->get_hovered_meta(), nullptr);
	EXPECT_FALSE(l->get_selection().active);
	EXPECT_EQ(l->get_selection().from_item, nullptr);
	draw(); // Lays out and draws what is left without reaching a freed item.

	l->add_text("c");
	l->push_meta(7);
	l->add_text("d");
	l->set_hovered_meta(static_cast<RTL::ItemMeta *>(l->get_current_item()));
	l->set_selection(l->get_current_item()->first_child, 0, l->get_current_item()->first_child, 0);
	l->clear();
	EXPECT_EQ(signal_log().back(), "meta_hover_ended 7");
	// Two entries in total show that clear() ended the second hover once and that the removal had
	// not reported the first one twice.
	EXPECT_EQ(signal_log().size(), 2u);
	EXPECT_EQ(l->get_hovered_meta(), nullptr);
	EXPECT_FALSE(l->get_selection().active);
	draw();
	free_object(log);
}

TEST_F(RichTextLabelTest, VisibleCharactersAndPercent) {
	RTL *l = label(Rect2(0, 0, 400, 50));
	l->add_text("abcdefghijklmnopqrst"); // 20 characters.
	EXPECT_EQ(l->get_total_character_count(), 0); // Counted by layout.
	l->set_visible_characters(5);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 1.0f); // No count yet: left as it was.
	measure(l);
	EXPECT_EQ(l->get_total_character_count(), 20);
	// The earlier call had no total to divide by, so the same value is set again after layout: 5
	// of 20 characters is 0.25.
	l->set_visible_characters(5);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 0.25f);
	// The share is not limited to 1: 40 / 20 gives 2.0. Setting -1, which stands for all
	// characters, brings it back to 1.
	l->set_visible_characters(40);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 2.0f);
	l->set_visible_characters(-1);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 1.0f);
	l->set_percent_visible(1.0f);
	EXPECT_EQ(l->get_visible_characters(), -1);
	// The other direction multiplies by the total, 0.5 * 20 = 10, while a share of 1 is stored as
	// -1 and not as 20.
	l->set_percent_visible(0.5f);
	EXPECT_EQ(l->get_visible_characters(), 10);
	EXPECT_FLOAT_EQ(l->get_percent_visible(), 0.5f);
	draw();
	EXPECT_EQ(log->glyph_text(), "abcdefghij");
	// Zero hides the whole text and must not be confused with -1, which shows all of it. A
	// negative share is turned into -1 as well.
	l->set_visible_characters(0);
	draw();
	EXPECT_EQ(log->glyph_text(), "");
	l->set_percent_visible(-0.5f);
	EXPECT_EQ(l->get_visible_characters(), -1);
	draw();
	EXPECT_EQ(log->glyph_text(), "abcdefghijklmnopqrst");
}

TEST_F(RichTextLabelTest, EditsInvalidateOnlyFromTheLastLine) {
	RTL *l = label(Rect2(0, 0, 100, 200));
	l->add_text("a\nb\nc");
	measure(l);
	RTL::ItemFrame *main = l->get_main_frame();
	// A first dirty line equal to the line count, here 3, means that all lines are measured.
	EXPECT_EQ(main->first_dirty_line, 3);
	// Merging into the trailing text invalidates the main frame's last line.
	l->add_text("d");
	EXPECT_EQ(main->first_dirty_line, 2);
	EXPECT_EQ(dump(main), "T(a)@0 N@0 T(b)@1 N@1 T(cd)@2");
	measure(l);
	EXPECT_EQ(l->get_total_character_count(), 4); // Newlines are no characters.
	// A newline dirties the line it ends and the one it starts.
	l->newline();
	EXPECT_EQ(main->first_dirty_line, 2);
	measure(l);
	EXPECT_EQ(main->first_dirty_line, 4);
	// The line opened by the newline is empty but still takes a full height of 16. As the fourth
	// line it brings the accumulated height to 4 * 16 = 64.
	EXPECT_EQ(main->lines[3].height, 16);
	EXPECT_EQ(main->lines[3].accumulated_height, 64);
	// A resize measures everything again.
	l->set_size(Size2(90, 200));
	EXPECT_EQ(main->first_dirty_line, 0);
}

TEST_F(RichTextLabelTest, RandomEditsKeepEveryLinePointingIntoTheTree) {
	// Pushes, pops, text, images, tables, removals and clears in a fixed random order, laid
	// out and drawn as they go: no line's first item may be one the label has freed.
	RTL *l = label(Rect2(0, 0, 90, 60));
	Ref<ImageTexture> image = texture(16, 8);
	uint32_t seed = 7;
	auto next = [&seed](uint32_t p_range) {
		// The fixed seed makes a failing run repeatable, and the unsigned arithmetic wraps by
		// definition. The low eight bits are shifted out because in such a generator they repeat
		// after short periods.
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % p_range;
	};
	auto reachable = [](RTL::ItemFrame *p_main) {
		std::vector<const RTL::Item *> items;
		for (RTL::Item *it = p_main; it; it = RTL::next_item_in_order(it)) {
			items.push_back(it);
		}
		return items;
	};
	ReportCapture capture; // Refusals are expected on the way.
	for (int op = 0; op < 3000; op++) {
		// Text and pops get two of the fourteen values each. A clear needs the last value and then
		// one chance in twenty, about 1 in 280 operations or some eleven in the run, so the tree
		// has time to grow in between.
		switch (next(14)) {
			case 0:
			case 1:
				l->add_text(next(3) ? "word " : "two\nlines");
				break;
			case 2:
				l->newline();
				break;
			case 3:
				l->push_color(Color(1, 0, 0));
				break;
			case 4:
				l->push_underline();
				break;
			case 5:
				l->push_align(RTL::Align(next(4)));
				break;
			case 6:
				l->push_indent(int(next(3)));
				break;
			case 7:
				l->push_table(1 + int(next(3)));
				break;
			case 8:
				l->push_cell();
				break;
			case 9:
			case 10:
				l->pop();
				break;
			case 11:
				l->add_image(image);
				break;
			case 12:
				// The range is one larger than the line count, so the index just past the end is
				// tried as well. It also keeps the divisor in next() above zero.
				l->remove_line(int(next(uint32_t(l->get_line_count() + 1))));
				break;
			default:
				if (next(20) == 0) {
					l->clear();
				} else {
					l->push_meta(op);
				}
				break;
		}
		// The check runs on 120 of the 3,000 operations. Drawing comes first, so layout also has
		// to cope with what the preceding edits left behind.
		if (op % 25 == 0) {
			draw();
			const std::vector<const RTL::Item *> items = reachable(l->get_main_frame());
			for (const RTL::Item *it : items) {
				// Lines are kept by frames only, which covers the main frame and the table cells
				// found by the walk.
				if (it->type != RTL::ITEM_FRAME) {
					continue;
				}
				const RTL::ItemFrame *frame = static_cast<const RTL::ItemFrame *>(it);
				ASSERT_GE(frame->lines.size(), 1) << op;
				for (int i = 0; i < frame->lines.size(); i++) {
					const RTL::Item *first = frame->lines[i].first_item;
					// The search compares addresses and does not read through the pointer, so a
					// line that names a freed item fails the check instead of being followed.
					ASSERT_TRUE(!first || std::find(items.begin(), items.end(), first) != items.end()) << op << " line " << i;
				}
			}
		}
	}
}

TEST_F(RichTextLabelTest, ScriptInterfaceDefaultsAndDeclarations) {
	// add_image alone has defaults: the two sizes, both the integer 0.
	MethodBind *add_image = ClassDB::get_method("RichTextLabel", "add_image");
	ASSERT_NE(add_image, nullptr);
	const Vector<Variant> &defaults = add_image->get_default_arguments();
	ASSERT_EQ(defaults.size(), 2);
	// The type is checked besides the value, because a default of another type could also convert
	// to 0.
	EXPECT_EQ(defaults[0].get_type(), Variant::INT);
	EXPECT_EQ(int(defaults[0]), 0);
	EXPECT_EQ(int(defaults[1]), 0);
	EXPECT_EQ(ClassDB::get_method("RichTextLabel", "push_table")->get_default_arguments().size(), 0);
	EXPECT_TRUE(ClassDB::has_method("RichTextLabel", "parse_expressions_for_values"));

	// The link signals take a value of any type.
	for (const char *name : { "meta_clicked", "meta_hover_started", "meta_hover_ended" }) {
		MethodSignature signal;
		ASSERT_TRUE(ClassDB::get_signal("RichTextLabel", name, &signal)) << name;
		ASSERT_EQ(signal.arguments.size(), 1) << name;
		// The declared type NIL alone would not say that other values are accepted. The usage flag
		// marks it as standing for a value of any type, so the two are checked together.
		EXPECT_EQ(signal.arguments.front()->get().type, Variant::NIL) << name;
		EXPECT_EQ(signal.arguments.front()->get().usage, uint32_t(PROPERTY_USAGE_NIL_IS_VARIANT)) << name;
	}
	bool valid = false;
	EXPECT_EQ(ClassDB::get_integer_constant("RichTextLabel", "ITEM_CUSTOMFX", &valid), 18);
	EXPECT_EQ(ClassDB::get_integer_constant("RichTextLabel", "ITEM_META", &valid), 17);

	// Through the registry, markup set on a label outside the tree stays text.
	Detached l;
	// Properties are set by name here, which also exercises their registration. With markup
	// enabled but the label outside the tree, the plain text and the markup source both return the
	// string unchanged.
	l->set("bbcode_enabled", true);
	l->set("bbcode_text", "[b]x[/b]");
	EXPECT_EQ(str(l->get_text()), "[b]x[/b]");
	EXPECT_EQ(str(l->get_bbcode()), "[b]x[/b]");
	EXPECT_EQ(Array(l->get("custom_effects")).size(), 0);
}

/*
 * Gives the graph tests layouts whose numbers can be worked out by hand, and records signals as
 * text. GraphFixture fills the theme that the widget fixture's SetUp leaves ready, then offers
 * rows and nodes to lay out with it. GraphSignalLog::watch connects a signal to the handler for
 * its argument count and binds the signal's name, so that one object can log many signals and tell
 * them apart. The log exists from SetUp to TearDown, so watch can be called just between the two.
 */
#ifndef ZARVO_TESTS_GRAPH_TEST_SUPPORT_H
#define ZARVO_TESTS_GRAPH_TEST_SUPPORT_H

// What the graph node and graph editor tests share: a theme with empty frames of known
// margins, icons of known sizes and the 8 px bitmap font; rows with a chosen minimum
// size; and a recorder that logs signals with their arguments.

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/gui/graph_node.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

// A row whose own minimum size is set by the test.
class GraphRow : public Control {
	ZARVO_CLASS(GraphRow, Control);

public:
	Size2 own_minimum;
	Size2 get_minimum_size() const override { return own_minimum; }
};

// Logs each signal it watches as "<signal>[ <arg> ...]".
class GraphSignalLog : public Object {
	ZARVO_CLASS(GraphSignalLog, Object);

public:
	std::vector<std::string> entries;

	static std::string text(const Variant &p_value) {
		if (p_value.get_type() == Variant::OBJECT) {
			// The cast gives null both for a null object and for one that is not a node; both are
			// logged as "null".
			const Node *n = Object::cast_to<Node>(p_value.operator Object *());
			return n ? std::string(String(n->get_name()).utf8().get_data()) : "null";
		}
		return String(p_value).utf8().get_data();
	}
	void _on0(const String &p_what) { entries.push_back(p_what.utf8().get_data()); }
	// Bound values follow the emitted ones, so the signal's name arrives last but is written
	// first: "moved" emitted with 3 gives "moved 3".
	void _on1(const Variant &p_a, const String &p_what) {
		entries.push_back(std::string(p_what.utf8().get_data()) + " " + text(p_a));
	}
	void _on2(const Variant &p_a, const Variant &p_b, const String &p_what) {
		entries.push_back(std::string(p_what.utf8().get_data()) + " " + text(p_a) + " " + text(p_b));
	}
	void _on3(const Variant &p_a, const Variant &p_b, const Variant &p_c, const String &p_what) {
		entries.push_back(std::string(p_what.utf8().get_data()) + " " + text(p_a) + " " + text(p_b) + " " + text(p_c));
	}
	void _on4(const Variant &p_a, const Variant &p_b, const Variant &p_c, const Variant &p_d, const String &p_what) {
		entries.push_back(std::string(p_what.utf8().get_data()) + " " + text(p_a) + " " + text(p_b) + " " + text(p_c) + " " +
				text(p_d));
	}
	void watch(Object *p_source, const char *p_signal, int p_args) {
		Vector<Variant> binds;
		binds.push_back(String(p_signal));
		// p_args is the index into this table, from 0 to 4, and has to equal the number of
		// arguments the signal emits, or the call will not fit the handler.
		static const char *const methods[5] = { "_on0", "_on1", "_on2", "_on3", "_on4" };
		p_source->connect(p_signal, this, methods[p_args], binds);
	}
	int count(const std::string &p_prefix) const {
		int n = 0;
		for (const std::string &e : entries) {
			// Adds 1 for a match at the start. With the entries "drag 1" and "dragged", the prefix
			// "drag" counts 2 and "drag " counts 1; an empty prefix counts every entry.
			n += e.compare(0, p_prefix.size(), p_prefix) == 0;
		}
		return n;
	}

protected:
	static void register_methods() {
		// watch connects by these names, so they must match its table.
		ClassDB::bind_method("_on0", &GraphSignalLog::_on0);
		ClassDB::bind_method("_on1", &GraphSignalLog::_on1);
		ClassDB::bind_method("_on2", &GraphSignalLog::_on2);
		ClassDB::bind_method("_on3", &GraphSignalLog::_on3);
		ClassDB::bind_method("_on4", &GraphSignalLog::_on4);
	}
};

class GraphFixture : public WidgetFixture {
protected:
	GraphSignalLog *signals = nullptr;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		GraphRow::register_class_entry();
		GraphSignalLog::register_class_entry();
		GraphNode::register_class_entry();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		signals = new_object<GraphSignalLog>();
		// The frame: sides 16, top 24 (the title line), bottom 6.
		theme->set_stylebox("frame", "GraphNode", empty_box(16, 24, 16, 6));
		// Margins unlike the frame's, so a layout taken from the other box gives other positions.
		theme->set_stylebox("selectedframe", "GraphNode", empty_box(2, 2, 2, 2));
		theme->set_stylebox("comment", "GraphNode", empty_box(16, 30, 16, 6));
		theme->set_stylebox("commentfocus", "GraphNode", empty_box(16, 30, 16, 6));
		theme->set_stylebox("breakpoint", "GraphNode", empty_box(0, 0, 0, 0));
		theme->set_stylebox("position", "GraphNode", empty_box(0, 0, 0, 0));
		theme->set_icon("port", "GraphNode", texture(10, 10));
		theme->set_icon("close", "GraphNode", texture(12, 12));
		theme->set_icon("resizer", "GraphNode", texture(8, 8));
		theme->set_font("title_font", "GraphNode", font);
		theme->set_color("title_color", "GraphNode", Color(1, 1, 1, 1));
		theme->set_color("close_color", "GraphNode", Color(1, 1, 1, 1));
		theme->set_color("resizer_color", "GraphNode", Color(1, 1, 1, 1));
		theme->set_constant("separation", "GraphNode", 4);
		theme->set_constant("title_offset", "GraphNode", 20);
		theme->set_constant("title_h_offset", "GraphNode", 0);
		theme->set_constant("close_offset", "GraphNode", 18);
		theme->set_constant("close_h_offset", "GraphNode", 0);
		theme->set_constant("port_offset", "GraphNode", 0);
	}

	void TearDown() override {
		free_object(signals);
		signals = nullptr;
		WidgetFixture::TearDown();
	}

	static Ref<StyleBoxEmpty> empty_box(float p_left, float p_top, float p_right, float p_bottom) {
		Ref<StyleBoxEmpty> s;
		// A new box for each call, so changing the margins of one theme entry leaves the others
		// alone.
		s.create_new();
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}

	GraphRow *row(Node *p_parent, const Size2 &p_minimum, const char *p_name = "row") {
		GraphRow *r = make_node<GraphRow>(p_name);
		// Set before add_child, so that the parent finds the right minimum at its first layout.
		r->own_minimum = p_minimum;
		p_parent->add_child(r);
		return r;
	}

	// A graph node under the root with three 20 px rows.
	GraphNode *three_row_node(const Size2 &p_size = Size2(200, 100)) {
		// The default height just holds the rows: top 24, three rows of 20, two gaps of 4 and
		// bottom 6 make 98 of the 100.
		GraphNode *n = add<GraphNode>(Rect2(Point2(), p_size), "node");
		for (int i = 0; i < 3; i++) {
			row(n, Size2(30, 20));
		}
		return n;
	}

	static std::vector<std::string> conditions(const ReportCapture &p_capture) {
		std::vector<std::string> out;
		// Keeps just the condition texts, in the order of the reports, so that a test can compare
		// them with a plain list of strings.
		for (const ReportCapture::Report &r : p_capture.reports) {
			out.push_back(r.condition);
		}
		return out;
	}
};

#endif // ZARVO_TESTS_GRAPH_TEST_SUPPORT_H

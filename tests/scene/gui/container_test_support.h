#ifndef ZARVO_TESTS_CONTAINER_TEST_SUPPORT_H
#define ZARVO_TESTS_CONTAINER_TEST_SUPPORT_H

// What the container tests share: children with a chosen minimum size and size flags, a
// container that logs its passes, a style box and a texture that record where they are
// drawn, and a fixture that flushes the deferred calls the passes run on.

#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/gui/container.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_test_support.h"

inline std::vector<std::string> &layout_log() {
	static std::vector<std::string> log;
	return log;
}

// A control whose own minimum size is set by the test.
class LayoutChild : public Control {
	ZARVO_CLASS(LayoutChild, Control);

public:
	Size2 own_minimum;

	Size2 get_minimum_size() const override { return own_minimum; }
	void set_own_minimum(const Size2 &p_minimum) {
		own_minimum = p_minimum;
		minimum_size_changed();
	}
};

// A plain container that logs each pass: the notification, then the signal.
class SortRecorder : public Container {
	ZARVO_CLASS(SortRecorder, Container);

public:
	// Asks for another pass from inside its own pass.
	bool requeue_in_pass = false;

	void _on_sort_children() { layout_log().push_back(node_name(this) + " signal"); }

protected:
	static void register_methods() { ClassDB::bind_method("_on_sort_children", &SortRecorder::_on_sort_children); }
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_POSTINITIALIZE) {
			connect("sort_children", this, "_on_sort_children");
		} else if (p_what == NOTIFICATION_SORT_CHILDREN) {
			layout_log().push_back(node_name(this) + " sort");
			if (requeue_in_pass) {
				queue_sort();
			}
		}
	}
};

// Records the rectangles it is drawn into.
class RecordingStyleBox : public StyleBox {
	ZARVO_CLASS(RecordingStyleBox, StyleBox);

public:
	float get_style_margin(Margin p_margin) const override {
		(void)p_margin;
		return 0;
	}
	void draw(RID p_canvas_item, const Rect2 &p_rect) const override {
		(void)p_canvas_item;
		layout_log().push_back("style " + CanvasItemCallLog::str(p_rect));
	}
};

// A texture of a chosen size that records where it is drawn.
class RecordingTexture : public Texture {
	ZARVO_CLASS(RecordingTexture, Texture);

public:
	int width = 0;
	int height = 0;

	RID get_rid() const override { return RID(); }
	int get_width() const override { return width; }
	int get_height() const override { return height; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override { (void)p_flags; }
	uint32_t get_flags() const override { return 0; }
	void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
			const Ref<Texture> &p_normal_map) const override {
		(void)p_canvas_item;
		(void)p_modulate;
		(void)p_transpose;
		(void)p_normal_map;
		layout_log().push_back("texture " + CanvasItemCallLog::str(p_pos));
	}
};

class ContainerFixture : public ControlFixture {
protected:
	static void SetUpTestSuite() {
		ControlFixture::SetUpTestSuite();
		LayoutChild::register_class_entry();
		SortRecorder::register_class_entry();
		RecordingStyleBox::register_class_entry();
		RecordingTexture::register_class_entry();
	}
	void SetUp() override {
		ControlFixture::SetUp();
		layout_log().clear();
	}
	void TearDown() override {
		ControlFixture::TearDown();
		layout_log().clear();
	}

	void flush() { queue->flush(); }

	// A container of the given size, in the tree under the root.
	template <class T>
	T *container(const char *p_name, const Size2 &p_size) {
		T *c = make_node<T>(p_name);
		root->add_child(c);
		c->set_size(p_size);
		return c;
	}

	LayoutChild *child(Node *p_parent, const char *p_name, const Size2 &p_minimum, int p_h_flags = Control::SIZE_FILL,
			int p_v_flags = Control::SIZE_FILL) {
		LayoutChild *c = make_node<LayoutChild>(p_name);
		c->own_minimum = p_minimum;
		c->set_h_size_flags(p_h_flags);
		c->set_v_size_flags(p_v_flags);
		p_parent->add_child(c);
		return c;
	}

	// A recording style box with these content margins.
	static Ref<RecordingStyleBox> style(float p_left, float p_top, float p_right, float p_bottom) {
		Ref<RecordingStyleBox> s;
		s.create_new();
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}

	static Ref<RecordingTexture> texture(int p_width, int p_height) {
		Ref<RecordingTexture> t;
		t.create_new();
		t->width = p_width;
		t->height = p_height;
		return t;
	}

	using Rects = std::vector<Rect2>;
	static Rects rects(const std::vector<Control *> &p_controls) {
		Rects out;
		for (const Control *c : p_controls) {
			out.push_back(c->get_rect());
		}
		return out;
	}
};

#endif // ZARVO_TESTS_CONTAINER_TEST_SUPPORT_H

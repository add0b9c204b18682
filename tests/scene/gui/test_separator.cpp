// Separators: the minimum size from the theme's thickness and the style box drawn across
// the control, centred with the odd pixel below (or right).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/separator.h"
#include "tests/scene/gui/widget_test_support.h"

namespace {

class SeparatorTest : public WidgetFixture {
protected:
	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_virtual_class<Separator>();
		ClassDB::register_class<HSeparator>();
		ClassDB::register_class<VSeparator>();
		ClassDB::register_class<StyleBoxLine>();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		for (const char *type : { "HSeparator", "VSeparator" }) {
			Ref<StyleBoxLine> line;
			line.create_new();
			line->set_thickness(2);
			line->set_vertical(String(type) == "VSeparator");
			line->set_color(Color(0, 1, 0, 1));
			line->set_grow_begin(0);
			line->set_grow_end(0);
			theme->set_stylebox("separator", type, line);
			theme->set_constant("separation", type, 4);
		}
	}
};

} // namespace

TEST_F(SeparatorTest, MinimumSizesAndCreation) {
	HSeparator *h = add<HSeparator>(Rect2(0, 0, 10, 10), "h");
	VSeparator *v = add<VSeparator>(Rect2(0, 0, 10, 10), "v");
	EXPECT_EQ(h->get_minimum_size(), Size2(3, 4));
	EXPECT_EQ(v->get_minimum_size(), Size2(4, 3));
	EXPECT_TRUE(h->is_class("Separator"));
	EXPECT_FALSE(ClassDB::can_instance("Separator"));
	EXPECT_TRUE(ClassDB::can_instance("HSeparator"));
	EXPECT_TRUE(ClassDB::can_instance("VSeparator"));
}

TEST_F(SeparatorTest, TheLineIsCentredWithTheOddPixelAfterIt) {
	const struct {
		bool vertical;
		Size2 size;
		const char *line;
	} cases[] = {
		// 49 rows above the line of 2, 50 below.
		{ false, Size2(60, 101), "canvas_item_add_rect [(0 49) (60 2)] (0 1 0 1)" },
		// The size is truncated first: 10.9 x 5.9 is 10 x 5.
		{ false, Size2(10.9f, 5.9f), "canvas_item_add_rect [(0 1) (10 2)] (0 1 0 1)" },
		{ true, Size2(7, 30), "canvas_item_add_rect [(2 0) (2 30)] (0 1 0 1)" },
		// Narrower than the line: drawn partly outside.
		{ true, Size2(0, 30), "canvas_item_add_rect [(-1 0) (2 30)] (0 1 0 1)" },
	};
	for (const auto &c : cases) {
		Separator *s = c.vertical ? static_cast<Separator *>(add<VSeparator>(Rect2())) : static_cast<Separator *>(add<HSeparator>(Rect2()));
		s->set_custom_minimum_size(Size2());
		// The minimum size (4 across) would grow a smaller control: lift it for the narrow case.
		s->add_constant_override("separation", 0);
		s->set_size(c.size);
		EXPECT_EQ(drawn("canvas_item_add"), std::vector<std::string>{ c.line }) << c.line;
		root->remove_child(s);
		free_object(s);
	}
}

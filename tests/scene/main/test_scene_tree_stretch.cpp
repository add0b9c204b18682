// Screen stretch of the root viewport. Each case runs in a child process whose platform
// object answers the window size the case gives it.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

// The state one stretch computation should leave behind: the root's own size, the part of the
// window it is drawn to, the size override that scales 2D content, and the black bars.
struct Expected {
	Size2 root_size;
	Rect2 screen_rect;
	bool override_enabled;
	// Compared only while the override is enabled; cases without one put an empty size here.
	Size2 override_size;
	bool override_stretch;
	// Left, top, right, bottom, the order of get_black_bar_margin's index. The first two match the
	// position of screen_rect.
	int bars[4];
};

// Returns the outcome instead of using gtest expectations: the cases run in a child process, and
// the parent judges that child by its exit code. A mismatch therefore prints the whole actual
// state to stderr, labelled with the case name.
bool check(const char *p_case, SceneTree *p_tree, const Expected &p_expected) {
	Viewport *root = p_tree->get_root();
	bool ok = root->get_size() == p_expected.root_size && root->get_attach_to_screen_rect() == p_expected.screen_rect &&
			root->is_size_override_enabled() == p_expected.override_enabled &&
			root->is_size_override_stretch_enabled() == p_expected.override_stretch &&
			(!p_expected.override_enabled || root->get_size_override() == p_expected.override_size);
	for (int i = 0; i < 4; i++) {
		ok = ok && p_tree->get_black_bar_margin(i) == p_expected.bars[i];
	}
	if (!ok) {
		const Rect2 rect = root->get_attach_to_screen_rect();
		fprintf(stderr, "%s: size %g x %g, rect %g %g %g %g, override %d %g x %g stretch %d, bars %d %d %d %d\n", p_case,
				root->get_size().x, root->get_size().y, rect.position.x, rect.position.y, rect.size.x, rect.size.y,
				int(root->is_size_override_enabled()), root->get_size_override().x, root->get_size_override().y,
				int(root->is_size_override_stretch_enabled()), p_tree->get_black_bar_margin(0), p_tree->get_black_bar_margin(1),
				p_tree->get_black_bar_margin(2), p_tree->get_black_bar_margin(3));
	}
	return ok;
}

// Runs p_body over a fresh tree in a window of p_window; the child's exit code.
template <class F>
int with_tree(const Size2 &p_window, F p_body) {
	// The window size must be in place before the tree is created, because the tree asks the
	// platform object for it when it computes the stretch.
	ResizableOS *os = install_resizable_os();
	set_window_size(os, p_window);
	bool ok = false;
	{
		// The inner scope fixes the order of teardown. The tree is finished and freed while the
		// queue and settings still exist, these two go at the closing brace, and only then is the
		// platform object removed.
		ProjectSettings settings;
		MessageQueue queue;
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		ok = p_body(tree, os);
		tree->finish();
		free_object(tree);
	}
	remove_resizable_os(os);
	return ok ? 0 : 1;
}

// The window stays at 1280 x 600 throughout, and every set_screen_stretch call recomputes the root
// at once, so the steps need no idle frame between them.
int worked_example() {
	return with_tree(Size2(1280, 600), [](SceneTree *p_tree, ResizableOS *) {
		// The window's aspect, 1280 / 600 = 2.13, is wider than the base's 1024 / 600 = 1.71. The
		// height is kept, the width becomes 1024, and the remaining 256 pixels are split into two
		// side bars of 128.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600));
		bool ok = check("keep", p_tree,
				{ Size2(1024, 600), Rect2(128, 0, 1024, 600), true, Size2(1024, 600), true, { 128, 0, 128, 0 } });
		// Here the extra width goes to the content instead of to bars: the override keeps its
		// height of 600 and widens from 1024 to 1280.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP_HEIGHT, Size2(1024, 600));
		// check stands before ok in the condition on purpose. The other way round, an earlier
		// failure would short-circuit it and this case would neither run nor print.
		ok = check("keep height", p_tree,
					 { Size2(1280, 600), Rect2(0, 0, 1280, 600), true, Size2(1280, 600), true, { 0, 0, 0, 0 } }) &&
				ok;
		// The viewport mode gives the root the base size and scales its image.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_VIEWPORT, SceneTree::STRETCH_ASPECT_KEEP, Size2(1024, 600));
		ok = check("viewport keep", p_tree,
					 { Size2(1024, 600), Rect2(128, 0, 1024, 600), false, Size2(), false, { 128, 0, 128, 0 } }) &&
				ok;
		// A relatively taller window keeps the width and bars the top and bottom.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1280, 320));
		// The base aspect, 1280 / 320 = 4, now exceeds the window's 2.13. The full width gives a
		// height of 1280 / 4 = 320, and the other 280 pixels make bars of 140.
		ok = check("taller", p_tree,
					 { Size2(1280, 320), Rect2(0, 140, 1280, 320), true, Size2(1280, 320), true, { 0, 140, 0, 140 } }) &&
				ok;
		// The sizes are floored after 32-bit division: 1280 / (1280 / 300) is 299.99998.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(1280, 300));
		// Flooring leaves 299 rows, so the bars share 600 - 299 = 301, or 150.5 each, which rounds
		// to 151. The override keeps the unfloored base height of 300.
		ok = check("floored", p_tree,
					 { Size2(1280, 299), Rect2(0, 151, 1280, 299), true, Size2(1280, 300), true, { 0, 151, 0, 151 } }) &&
				ok;
		return ok;
	});
}

// Odd window sizes show the rounding: 1025 / 2 = 512.5 becomes 512 and 601 / 2 = 300.5 becomes
// 300. The image still covers the full 1025 x 601 window.
int disabled_mode_with_shrink() {
	return with_tree(Size2(1025, 601), [](SceneTree *p_tree, ResizableOS *) {
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2(), 2.0f);
		return check("disabled", p_tree, { Size2(512, 300), Rect2(0, 0, 1025, 601), false, Size2(), false, { 0, 0, 0, 0 } });
	});
}

// Window and base are both 4:3, so the four aspects from keep to expand must all give the same
// result without bars. The font factor is the scale between the two, 1600 / 800 = 2.
int equal_aspects_and_expand() {
	return with_tree(Size2(1600, 1200), [](SceneTree *p_tree, ResizableOS *p_os) {
		bool ok = true;
		p_tree->set_use_font_oversampling(true);
		// Relies on the aspect values being consecutive, from keep at 1 to expand at 4. Ignore, at
		// 0, is left out.
		for (int aspect = SceneTree::STRETCH_ASPECT_KEEP; aspect <= SceneTree::STRETCH_ASPECT_EXPAND; aspect++) {
			p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, aspect, Size2(800, 600));
			ok = check("equal", p_tree,
						 { Size2(1600, 1200), Rect2(0, 0, 1600, 1200), true, Size2(800, 600), true, { 0, 0, 0, 0 } }) &&
					ok;
			ok = ok && p_tree->get_font_oversampling() == 2.0f;
		}
		// Expand never bars, even when the aspects differ.
		set_window_size(p_os, Size2(1000, 300));
		// Changing the window size recomputes nothing by itself; the tree picks it up in idle. The
		// aspect is still expand, left by the last round of the loop. The window's aspect of 3.33
		// beats the base's 1.33, so the height stays 600 and the width grows to 600 * 3.33 = 2000.
		p_tree->idle(0.1f);
		ok = check("expand", p_tree,
					 { Size2(1000, 300), Rect2(0, 0, 1000, 300), true, Size2(2000, 600), true, { 0, 0, 0, 0 } }) &&
				ok;
		return ok;
	});
}

// One capture spans the whole case, so its count is cumulative: 0 while oversampling is off, then
// 1, 2 and 3 as recomputations follow.
int oversampling_warnings() {
	return with_tree(Size2(800, 600), [](SceneTree *p_tree, ResizableOS *p_os) {
		ReportCapture capture;
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_IGNORE, Size2(400, 300));
		// Off: no warning, and the factor is left alone.
		bool ok = capture.count() == 0 && p_tree->get_font_oversampling() == 1.0f;
		// Turning the option on recomputes the stretch immediately, which gives the first warning
		// without an idle frame.
		p_tree->set_use_font_oversampling(true);
		ok = ok && capture.count() == 1 &&
				capture.last().condition ==
						"Font oversampling only works with the stretch modes \"Keep Width\", \"Keep Height\" and \"Expand\", not \"Ignore\". To remove this warning, disable Rendering > Quality > Dynamic Fonts > Use Oversampling in the Project Settings." &&
				capture.last().kind == ERR_KIND_WARNING;
		// The same value again recomputes nothing.
		p_tree->set_use_font_oversampling(true);
		ok = ok && capture.count() == 1;
		// Every recomputation warns again, the one of a window resize included.
		set_window_size(p_os, Size2(800, 500));
		p_tree->idle(0.1f);
		ok = ok && capture.count() == 2;
		// Oversampling is still on, and the viewport mode has a warning of its own, so the text
		// has to differ from the aspect warning above.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_VIEWPORT, SceneTree::STRETCH_ASPECT_KEEP, Size2(400, 300));
		ok = ok && capture.count() == 3 &&
				capture.last().condition ==
						"Font oversampling does not work in \"Viewport\" stretch mode, only \"2D\". To remove this warning, disable Rendering > Quality > Dynamic Fonts > Use Oversampling in the Project Settings.";
		if (!ok) {
			fprintf(stderr, "reports: %d\n", int(capture.count()));
		}
		return ok;
	});
}

int stored_settings() {
	return with_tree(Size2(800, 600), [](SceneTree *p_tree, ResizableOS *) {
		// The fractions are cut off on storing: 800.9 x 600.9 is kept as 800 x 600. The omitted
		// fourth argument leaves the shrink at 1.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_VIEWPORT, SceneTree::STRETCH_ASPECT_EXPAND, Size2(800.9f, 600.9f));
		bool ok = p_tree->get_stretch_min_size() == Size2(800, 600) && p_tree->get_stretch_shrink() == 1.0f &&
				p_tree->get_stretch_mode() == SceneTree::STRETCH_MODE_VIEWPORT &&
				p_tree->get_stretch_aspect() == SceneTree::STRETCH_ASPECT_EXPAND;
		// From a script, three arguments leave the shrink at 1.
		p_tree->call("set_screen_stretch", SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Vector2(400, 300));
		// The root size shows that the call took effect: base and window are both 4:3, so 2D mode
		// gives the root the full 800 x 600, where viewport mode would give it 400 x 300.
		ok = ok && p_tree->get_stretch_shrink() == 1.0f && p_tree->get_stretch_mode() == SceneTree::STRETCH_MODE_2D &&
				p_tree->get_root()->get_size() == Size2(800, 600);
		return ok;
	});
}

// A shrink that is not a positive number would divide the window into no size: it is
// refused with the other settings, which stay as they were. A minimum size past the int
// range, or of no number, is stored saturated.
int refused_shrinks_and_saturated_sizes() {
	return with_tree(Size2(1025, 601), [](SceneTree *p_tree, ResizableOS *) {
		// Establishes a state that differs from the refused calls in shrink, mode and minimum
		// size, so that a partly applied call would show.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2(), 2.0f);
		bool ok = true;
		// NaN needs its own case because every ordered comparison with it is false: a test for
		// "zero or less" would let it through.
		for (const float shrink : { 0.0f, -1.0f, NAN }) {
			ReportCapture capture;
			p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_2D, SceneTree::STRETCH_ASPECT_KEEP, Size2(400, 300), shrink);
			ok = ok && capture.count() == 1 && capture.last().message == "The stretch shrink must be a positive number.";
			ok = ok && p_tree->get_stretch_shrink() == 2.0f && p_tree->get_stretch_mode() == SceneTree::STRETCH_MODE_DISABLED &&
					p_tree->get_stretch_min_size() == Size2();
			// The root must also keep the 512 x 300 computed from the first call, not just the
			// stored settings.
			ok = check("refused", p_tree, { Size2(512, 300), Rect2(0, 0, 1025, 601), false, Size2(), false, { 0, 0, 0, 0 } }) &&
					ok;
		}
		// Converting a float outside the int range is undefined in C++, so such values are clamped
		// first: NaN gives 0 and 1e20 the largest int. The expected value is cast to float as
		// well, since a 32-bit float cannot hold INT32_MAX exactly and rounds it up to 2147483648.
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2(NAN, 1e20f), 2.0f);
		ok = ok && p_tree->get_stretch_min_size() == Size2(0, float(INT32_MAX));
		p_tree->set_screen_stretch(SceneTree::STRETCH_MODE_DISABLED, SceneTree::STRETCH_ASPECT_IGNORE, Size2(-1e20f, 0), 2.0f);
		ok = ok && p_tree->get_stretch_min_size() == Size2(float(INT32_MIN), 0);
		if (!ok) {
			fprintf(stderr, "shrink %g, mode %d, minimum %g x %g\n", p_tree->get_stretch_shrink(), p_tree->get_stretch_mode(),
					p_tree->get_stretch_min_size().x, p_tree->get_stretch_min_size().y);
		}
		return ok;
	});
}

} // namespace

// EXPECT_EXIT runs the statement in a child process, so replacing the platform object cannot
// affect other tests. The suite name ends in DeathTest because gtest runs such suites before the
// others.
TEST(SceneTreeStretchDeathTest, RefusedShrinksAndSaturatedMinimumSizes) {
	EXPECT_EXIT(std::exit(refused_shrinks_and_saturated_sizes()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeStretchDeathTest, WorkedExampleKeepAndKeepHeight) {
	EXPECT_EXIT(std::exit(worked_example()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeStretchDeathTest, DisabledModeDividesTheWindowByTheShrink) {
	EXPECT_EXIT(std::exit(disabled_mode_with_shrink()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeStretchDeathTest, EqualAspectsGiveNoBarsAndExpandNever) {
	EXPECT_EXIT(std::exit(equal_aspects_and_expand()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeStretchDeathTest, OversamplingWarningsOnEveryRecomputation) {
	EXPECT_EXIT(std::exit(oversampling_warnings()), ::testing::ExitedWithCode(0), "");
}

TEST(SceneTreeStretchDeathTest, StoredSettingsTruncateTheMinimumSize) {
	EXPECT_EXIT(std::exit(stored_settings()), ::testing::ExitedWithCode(0), "");
}

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "scene/resources/gradient.h"
#include "tests/scene/resources/curve_test_support.h"
#include "tests/test_utils.h"

namespace {

std::vector<float> offsets_of(const Ref<Gradient> &p_gradient) {
	std::vector<float> out;
	PoolRealArray offsets = p_gradient->get_offsets();
	for (int i = 0; i < offsets.size(); i++) {
		out.push_back(float(offsets[i]));
	}
	return out;
}

void expect_color(const Color &p_got, float p_r, float p_g, float p_b, float p_a) {
	EXPECT_FLOAT_EQ(p_got.r, p_r);
	EXPECT_FLOAT_EQ(p_got.g, p_g);
	EXPECT_FLOAT_EQ(p_got.b, p_b);
	EXPECT_FLOAT_EQ(p_got.a, p_a);
}

void register_gradient_classes() {
	curve_test_register_classes();
	curve_test_register<Gradient>();
	curve_test_register<GradientTexture>();
}

Ref<Gradient> new_gradient() {
	Ref<Gradient> g;
	g.create_new();
	return g;
}

class GradientRamp : public ::testing::Test {
protected:
	static void SetUpTestSuite() { register_gradient_classes(); }
};

} // namespace

TEST_F(GradientRamp, NewGradientSamplesBlackToWhite) {
	Ref<Gradient> g = new_gradient();
	EXPECT_EQ(g->get_point_count(), 2);
	expect_color(g->interpolate(0.5f), 0.5f, 0.5f, 0.5f, 1.0f);
	expect_color(g->interpolate(-1.0f), 0, 0, 0, 1);
	expect_color(g->interpolate(2.0f), 1, 1, 1, 1);
	// NaN compares neither less nor greater: the search stops at the middle point.
	expect_color(g->interpolate(NAN), 0, 0, 0, 1);
	g->add_point(0.5f, Color(1, 0, 0, 1));
	expect_color(g->interpolate(NAN), 1, 0, 0, 1);
}

TEST_F(GradientRamp, PointsKeepStoredOrderUntilAnIndexedAccess) {
	Ref<Gradient> g = new_gradient();
	g->add_point(0.25f, Color(1, 0, 0, 1));
	EXPECT_EQ(offsets_of(g), (std::vector<float>{ 0.0f, 1.0f, 0.25f }));
	EXPECT_FLOAT_EQ(g->get_offset(1), 0.25f);
	EXPECT_EQ(offsets_of(g), (std::vector<float>{ 0.0f, 0.25f, 1.0f }));

	// Removing before any sorting access removes the last stored point.
	Ref<Gradient> h = new_gradient();
	h->add_point(0.25f, Color(1, 0, 0, 1));
	h->remove_point(2);
	EXPECT_EQ(offsets_of(h), (std::vector<float>{ 0.0f, 1.0f }));

	// A failed index check does not sort.
	Ref<Gradient> k = new_gradient();
	k->add_point(0.25f, Color(1, 0, 0, 1));
	{
		ReportCapture capture;
		EXPECT_FLOAT_EQ(k->get_offset(3), 0.0f);
		expect_color(k->get_color(-1), 0, 0, 0, 1);
		k->set_offset(5, 1.0f);
		k->set_color(5, Color());
		ASSERT_EQ(capture.count(), 4u);
		EXPECT_EQ(capture.reports[0].function, "get_offset");
		EXPECT_NE(capture.reports[0].condition.find("pos"), std::string::npos);
		EXPECT_NE(capture.reports[0].condition.find("points.size()"), std::string::npos);
	}
	EXPECT_EQ(offsets_of(k), (std::vector<float>{ 0.0f, 1.0f, 0.25f }));
}

// A ramp whose points still wait for their sort, sampled by several threads at once (the
// textures of levels loaded on several threads share it): it is sorted once, whole, and
// every thread samples the sorted ramp.
TEST_F(GradientRamp, ThreadsSamplingAnUnsortedRampAtOnceSeeItSortedOnce) {
	for (int round = 0; round < 50; round++) {
		Ref<Gradient> g = new_gradient();
		PoolRealArray offsets;
		PoolColorArray colors;
		for (int i = 0; i < 64; i++) {
			// Given from the end: the points wait, unsorted.
			offsets.push_back(1.0f - i / 63.0f);
			colors.push_back(Color(1.0f - i / 63.0f, 0, 0, 1));
		}
		g->set_offsets(offsets);
		g->set_colors(colors);
		std::atomic<int> wrong{ 0 };
		run_together(4, [&](int) {
			for (int k = 0; k <= 10; k++) {
				if (std::fabs(g->interpolate(k / 10.0f).r - k / 10.0f) > 1e-5f) {
					wrong++;
				}
			}
		});
		EXPECT_EQ(wrong.load(), 0);
		const std::vector<float> sorted = offsets_of(g);
		ASSERT_EQ(sorted.size(), 64u);
		for (int i = 0; i < 64; i++) {
			EXPECT_FLOAT_EQ(sorted[i], i / 63.0f);
		}
	}
}

TEST_F(GradientRamp, SamplingAtAndAroundPoints) {
	Ref<Gradient> g = new_gradient();
	PoolRealArray offsets;
	offsets.push_back(-2.0f);
	offsets.push_back(3.0f);
	g->set_offsets(offsets);
	PoolColorArray colors;
	colors.push_back(Color(0.2f, 0.4f, 0.6f, 0.8f));
	colors.push_back(Color(2.0f, -1.0f, 0.0f, 1.0f));
	g->set_colors(colors);
	expect_color(g->interpolate(-2.0f), 0.2f, 0.4f, 0.6f, 0.8f);
	expect_color(g->interpolate(3.0f), 2.0f, -1.0f, 0.0f, 1.0f);
	const float t = (0.5f - -2.0f) / (3.0f - -2.0f);
	const Color got = g->interpolate(0.5f);
	EXPECT_EQ(got.r, 0.2f + t * (2.0f - 0.2f));
	EXPECT_EQ(got.g, 0.4f + t * (-1.0f - 0.4f));

	// Coinciding offsets: no division by zero away from them.
	Ref<Gradient> same = new_gradient();
	same->set_offset(0, 0.5f);
	same->set_offset(1, 0.5f);
	const Color below = same->interpolate(0.25f);
	const Color above = same->interpolate(0.75f);
	EXPECT_FALSE(std::isnan(below.r));
	EXPECT_FALSE(std::isnan(above.r));
	EXPECT_EQ(below.r, same->get_color(0).r);
	EXPECT_EQ(above.r, same->get_color(1).r);
}

TEST_F(GradientRamp, ResizingAndEmptyLists) {
	Ref<Gradient> g = new_gradient();
	PoolRealArray three;
	three.push_back(0.0f);
	three.push_back(0.5f);
	three.push_back(1.0f);
	g->set_offsets(three);
	ASSERT_EQ(g->get_point_count(), 3);
	expect_color(g->get_color(2), 0, 0, 0, 1);

	// A longer colour array adds points at offset 0.
	PoolColorArray four;
	for (int i = 0; i < 4; i++) {
		four.push_back(Color(0.25f * i, 0, 0, 1));
	}
	g->set_colors(four);
	EXPECT_EQ(offsets_of(g), (std::vector<float>{ 0.0f, 0.5f, 1.0f, 0.0f }));

	g->set_colors(PoolColorArray());
	EXPECT_EQ(g->get_point_count(), 0);
	expect_color(g->interpolate(0.3f), 0, 0, 0, 1);
	ReportCapture capture;
	expect_color(g->get_color(0), 0, 0, 0, 1);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(GradientRamp, RemoveKeepsTheLastPointAndSignalsCount) {
	Ref<Gradient> g = new_gradient();
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	g->connect("changed", counter, "hit");
	g->remove_point(0);
	EXPECT_EQ(counter->hits, 1);
	{
		ReportCapture capture;
		g->remove_point(0);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "remove_point");
		EXPECT_EQ(capture.last().condition, "Condition \"points.size() <= 1\" is true.");
		g->remove_point(4);
		EXPECT_NE(capture.last().condition.find("p_index"), std::string::npos);
	}
	EXPECT_EQ(g->get_point_count(), 1);
	EXPECT_EQ(counter->hits, 1);

	// Every edit emits once.
	g->add_point(0.5f, Color());
	g->set_offset(0, 0.1f);
	g->set_color(0, Color());
	g->set_offsets(g->get_offsets());
	g->set_colors(g->get_colors());
	EXPECT_EQ(counter->hits, 6);
	g->disconnect("changed", counter, "hit");
	free_object(counter);
}

// ---- GradientTexture ----

class GradientTextureTest : public CurveServerFixture {
protected:
	static void SetUpTestSuite() {
		CurveServerFixture::SetUpTestSuite();
		register_gradient_classes();
	}

	static std::vector<uint8_t> pixels(const Ref<GradientTexture> &p_texture) {
		std::vector<uint8_t> out;
		Ref<Image> img = p_texture->get_data();
		if (img.is_null()) {
			return out;
		}
		PoolVector<uint8_t> data = img->get_data();
		PoolVector<uint8_t>::Read r = data.read();
		out.assign(r.ptr(), r.ptr() + data.size());
		return out;
	}
};

TEST_F(GradientTextureTest, BakesTheDefaultRamp) {
	Ref<GradientTexture> t;
	t.create_new();
	EXPECT_EQ(t->get_width(), 2048);
	EXPECT_EQ(t->get_height(), 1);
	EXPECT_TRUE(t->has_alpha());
	EXPECT_EQ(t->get_flags(), 4u);
	EXPECT_TRUE(t->get_gradient().is_null());
	t->set_width(256);
	t->set_gradient(new_gradient());
	std::vector<uint8_t> px = pixels(t);
	ASSERT_EQ(px.size(), 256u * 4);
	// Truncation in double: offset i/255 times 255.
	const int expect[][2] = { { 0, 0 }, { 1, 1 }, { 128, 128 }, { 255, 255 } };
	for (const auto &e : expect) {
		EXPECT_EQ(px[e[0] * 4 + 0], e[1]) << e[0];
		EXPECT_EQ(px[e[0] * 4 + 3], 255) << e[0];
	}
	// Width 3: the middle pixel samples 0.5, 127.5 truncated.
	t->set_width(3);
	queue->flush();
	px = pixels(t);
	ASSERT_EQ(px.size(), 12u);
	EXPECT_EQ(px[4], 127);
	EXPECT_EQ(px[8], 255);

	// Channels outside 0..1 clamp.
	Ref<Gradient> wild = new_gradient();
	wild->set_color(0, Color(-0.5f, 2.0f, 0.0f, 1.0f));
	t->set_gradient(wild);
	px = pixels(t);
	EXPECT_EQ(px[0], 0);
	EXPECT_EQ(px[1], 255);
}

TEST_F(GradientTextureTest, SignalsAndDeferredWidthChanges) {
	Ref<GradientTexture> t;
	t.create_new();
	queue->flush();
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	t->connect("changed", counter, "hit");
	Ref<Gradient> g = new_gradient();
	t->set_gradient(g);
	EXPECT_EQ(counter->hits, 2); // the bake and the replacement
	t->set_gradient(g);
	EXPECT_EQ(counter->hits, 2);
	g->add_point(0.5f, Color(1, 0, 0, 1)); // rebaked before add_point returns
	EXPECT_EQ(counter->hits, 3);
	EXPECT_EQ(pixels(t)[1024 * 4], 255);

	// Several widths, one bake at the flush, at the last width.
	t->set_width(10);
	t->set_width(20);
	t->set_width(30);
	EXPECT_EQ(counter->hits, 3);
	queue->flush();
	EXPECT_EQ(counter->hits, 4);
	EXPECT_EQ(pixels(t).size(), 30u * 4);

	// A null gradient keeps the last image.
	t->set_gradient(Ref<Gradient>());
	EXPECT_EQ(counter->hits, 5);
	EXPECT_EQ(pixels(t).size(), 30u * 4);
	g->add_point(0.1f, Color());
	EXPECT_EQ(counter->hits, 5);
	t->disconnect("changed", counter, "hit");
	free_object(counter);
}

// A texture loading on a worker bakes each change at once there: queued for the main
// thread, the bake would run there while the worker still set the width, or after the
// worker dropped the texture. Nothing is left queued for the main thread.
TEST_F(GradientTextureTest, ChangesOnAWorkerBakeAtOnceThere) {
	Ref<GradientTexture> t;
	size_t baked = 0;
	std::thread worker([&]() {
		t.create_new();
		t->set_gradient(new_gradient());
		t->set_width(30);
		baked = pixels(t).size();
	});
	worker.join();
	EXPECT_EQ(baked, 30u * 4);
	CurveTestCounter *counter = new_object<CurveTestCounter>();
	t->connect("changed", counter, "hit");
	queue->flush();
	EXPECT_EQ(counter->hits, 0);
	t->disconnect("changed", counter, "hit");
	free_object(counter);
}

TEST_F(GradientTextureTest, RefusesWidthsNoImageHolds) {
	Ref<GradientTexture> t;
	t.create_new();
	t->set_gradient(new_gradient());
	t->set_width(1);
	queue->flush();
	std::vector<uint8_t> px = pixels(t);
	ASSERT_EQ(px.size(), 4u);
	EXPECT_EQ(px[0], 0); // offset 0, not 0 / 0
	for (int bad : { 0, -4, 16385, 1 << 30 }) {
		ReportCapture capture;
		t->set_width(bad);
		EXPECT_EQ(capture.count(), 1u) << bad;
		EXPECT_EQ(t->get_width(), 1);
	}
	t->set_width(16384);
	queue->flush();
	EXPECT_EQ(pixels(t).size(), 16384u * 4);
}

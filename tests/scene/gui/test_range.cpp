// Range: snapping and clamping order, the ratio mappings (linear and exponential), the
// signals of linked ranges in and out of the tree, sharing and unsharing, and the
// refusal of numbers that are not finite.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/gui/range.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/scene/gui/range_test_support.h"
#include "tests/test_utils.h"

namespace {

// A concrete range that logs its hook calls to the shared log.
class RangeProbe : public Range {
	ZARVO_CLASS(RangeProbe, Range);

public:
	std::vector<std::string> *hook_log = nullptr;
	std::string tag;

protected:
	void value_changed_hook(double p_value) override {
		if (hook_log) {
			hook_log->push_back(tag + " hook " + std::string(String(Variant(p_value)).utf8().get_data()));
		}
	}
};

// Frees the range it is connected to, from inside the signal.
class RangeFreer : public Object {
	ZARVO_CLASS(RangeFreer, Object);

public:
	Range *target = nullptr;
	void on_value(double p_value) {
		(void)p_value;
		if (target) {
			Range *r = target;
			target = nullptr;
			free_object(r);
		}
	}
	void on_changed() { on_value(0); }

protected:
	static void register_methods() {
		ClassDB::bind_method("on_value", &RangeFreer::on_value);
		ClassDB::bind_method("on_changed", &RangeFreer::on_changed);
	}
};

class RangeTest : public ControlFixture {
protected:
	RangeSignalLog *signals = nullptr;

	static void SetUpTestSuite() {
		ControlFixture::SetUpTestSuite();
		RangeProbe::register_class_entry();
		RangeSignalLog::register_class_entry();
		RangeFreer::register_class_entry();
	}
	void SetUp() override {
		ControlFixture::SetUp();
		signals = new_object<RangeSignalLog>();
	}
	void TearDown() override {
		ControlFixture::TearDown();
		free_object(signals);
	}

	RangeProbe *probe(const char *p_name, bool p_in_tree = true) {
		RangeProbe *r = make_node<RangeProbe>(p_name);
		r->hook_log = &signals->lines;
		r->tag = p_name;
		signals->listen(r, p_name, { "value_changed", "changed" });
		if (p_in_tree) {
			root->add_child(r);
		} else {
			owned.push_back(r);
		}
		return r;
	}
	std::vector<RangeProbe *> owned;
	void free_owned() {
		for (RangeProbe *r : owned) {
			free_object(r);
		}
		owned.clear();
	}
};

} // namespace

TEST_F(RangeTest, SetValueSnapsRoundsAndClampsInOrder) {
	const struct {
		const char *name;
		double min, max, step, page;
		bool rounded, greater, lesser;
		double set;
		double expected;
	} cases[] = {
		{ "above max", 0, 100, 1, 0, false, false, false, 150, 100 },
		{ "page lowers the top", 0, 100, 1, 10, false, false, false, 150, 90 },
		{ "page with allow_greater", 0, 100, 1, 10, false, true, false, 150, 150 },
		{ "max - page below min gives min", 0, 5, 1, 10, false, false, false, 3, 0 },
		{ "grid starts at zero: 0.7 to 1", 0.5, 10, 1, 0, false, false, false, 0.7, 1 },
		{ "grid starts at zero: 0.4 to 0, then min", 0.5, 10, 1, 0, false, false, false, 0.4, 0.5 },
		{ "halves away from zero", -10, 10, 1, 0, false, false, false, -2.5, -3 },
		{ "no snap with step 0", 0, 100, 0, 0, false, false, false, 2.25, 2.25 },
		{ "no snap with a negative step", 0, 100, -1, 0, false, false, false, 2.25, 2.25 },
		{ "rounded after the step", 0, 100, 0.1, 0, true, false, false, 2.5, 3 },
		{ "below min with allow_lesser", 0, 100, 1, 0, false, false, true, -7, -7 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		RangeProbe *r = probe("R");
		r->set_min(c.min);
		r->set_max(c.max);
		r->set_step(c.step);
		r->set_page(c.page);
		r->set_use_rounded_values(c.rounded);
		r->set_allow_greater(c.greater);
		r->set_allow_lesser(c.lesser);
		r->set_value(c.set);
		EXPECT_DOUBLE_EQ(r->get_value(), c.expected);
		r->queue_delete();
		queue->flush();
	}
}

// The snap rounds as std::round does, to the last bit and the sign of a zero, also at
// the edges of whole doubles and for quotients past them.
TEST_F(RangeTest, SnappingRoundsExactlyAsTheLibraryDoes) {
	ReportCapture capture; // The quotients past the largest double are refused.
	RangeProbe *r = probe("R", false);
	r->set_allow_greater(true);
	r->set_allow_lesser(true);
	// A zero of either sign equals the other: each value is set after another one.
	auto set_after_another = [r](double p_value) {
		r->set_value(777);
		r->set_value(p_value);
	};
	const double values[] = { 0.5, -0.5, 2.5, -2.5, 1.4999999999999998, 0.49999999999999994, -0.49999999999999994, -0.3,
		4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 1e300, -1e300, 5e-324, -5e-324,
		123456.789, -98765.4321 };
	for (const double step : { 1.0, 0.25, 3.0, 1e-300 }) {
		r->set_step(step);
		for (const double x : values) {
			const double expected = std::round(x / step) * step;
			set_after_another(x);
			if (!std::isfinite(expected)) {
				continue; // Refused, as every value that is not a number.
			}
			EXPECT_EQ(std::signbit(r->get_value()), std::signbit(expected)) << x << " step " << step;
			EXPECT_EQ(r->get_value(), expected) << x << " step " << step;
		}
	}
	r->set_step(0);
	r->set_use_rounded_values(true);
	for (const double x : values) {
		set_after_another(x);
		EXPECT_EQ(std::signbit(r->get_value()), std::signbit(std::round(x))) << x;
		EXPECT_EQ(r->get_value(), std::round(x)) << x;
	}
	free_owned();
}

TEST_F(RangeTest, AnExactMatchEmitsNothing) {
	RangeProbe *r = probe("R");
	r->set_value(150);
	EXPECT_EQ(r->get_value(), 100);
	r->set_value(150);
	r->set_value(100);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "R hook 100", "R value_changed 100" }));
}

TEST_F(RangeTest, BoundSettersReportValuesBeforeChanged) {
	RangeProbe *a = probe("A");
	RangeProbe *b = probe("B");
	a->share(b);
	b->set_value(60);
	signals->lines.clear();
	b->set_max(50);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "A hook 50", "A value_changed 50", "B hook 50", "B value_changed 50",
									  "A changed", "B changed" }));
	EXPECT_EQ(a->get_value(), 50);
	// The step does not re-snap the value.
	signals->lines.clear();
	a->set_step(20);
	EXPECT_EQ(a->get_value(), 50);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "A changed", "B changed" }));
}

TEST_F(RangeTest, LinkedRangesAreToldInLinkingOrder) {
	// Whatever the addresses, the ranges speak in the order they joined the record:
	// the creator first, then each range it was shared with.
	for (int order = 0; order < 2; order++) {
		SCOPED_TRACE(order);
		RangeProbe *first = probe("first");
		RangeProbe *second = probe("second");
		RangeProbe *creator = order == 0 ? first : second;
		RangeProbe *joiner = order == 0 ? second : first;
		creator->share(joiner);
		signals->lines.clear();
		joiner->set_value(7);
		const std::string c = creator->tag;
		const std::string j = joiner->tag;
		EXPECT_EQ(signals->lines,
				(std::vector<std::string>{ c + " hook 7", c + " value_changed 7", j + " hook 7", j + " value_changed 7" }));
		first->queue_delete();
		second->queue_delete();
		queue->flush();
	}
}

TEST_F(RangeTest, OnlyRangesInTheTreeSpeak) {
	RangeProbe *in = probe("in");
	RangeProbe *out = probe("out", false);
	in->share(out);
	signals->lines.clear();
	out->set_value(42);
	EXPECT_EQ(in->get_value(), 42);
	EXPECT_EQ(out->get_value(), 42);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "in hook 42", "in value_changed 42" }));
	// A range outside the tree changes silently when it is alone.
	out->unshare();
	signals->lines.clear();
	out->set_value(9);
	EXPECT_EQ(out->get_value(), 9);
	EXPECT_EQ(in->get_value(), 42);
	EXPECT_TRUE(signals->lines.empty());
	free_owned();
}

TEST_F(RangeTest, ShareTellsOnlyTheJoiningRange) {
	RangeProbe *a = probe("A");
	a->set_max(10);
	a->set_value(4);
	RangeProbe *b = probe("B", false);
	b->set_value(80);
	signals->lines.clear();
	a->share(b);
	// The joining range hears "changed" and its value even outside the tree.
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "B changed", "B hook 4", "B value_changed 4" }));
	EXPECT_EQ(b->get_max(), 10);
	// Sharing again changes nothing in the record.
	a->share(b);
	EXPECT_EQ(b->get_value(), 4);
	// Unshared, the copy keeps the numbers and goes its own way.
	signals->lines.clear();
	b->unshare();
	EXPECT_TRUE(signals->lines.empty());
	b->set_value(2);
	EXPECT_EQ(a->get_value(), 4);
	EXPECT_EQ(b->get_value(), 2);
	EXPECT_EQ(b->get_max(), 10);
	// A range freed while linked leaves the record to the others.
	a->share(b);
	free_owned();
	a->set_value(5);
	EXPECT_EQ(a->get_value(), 5);
}

TEST_F(RangeTest, ShareRefusesWhatIsNotARange) {
	RangeProbe *a = probe("A");
	ReportCapture capture;
	a->share(nullptr);
	Node *plain = make_node<Node>("plain");
	root->add_child(plain);
	a->call("share", Variant(plain));
	a->call("share", Variant());
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.reports[0].condition, "Parameter \"p_range\" is null.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!r\" is true.");
	EXPECT_EQ(capture.reports[2].condition, "Condition \"!r\" is true.");
}

TEST_F(RangeTest, RatioTable) {
	const struct {
		const char *name;
		double min, max, step;
		bool exp;
		double ratio;
		double value;
	} cases[] = {
		// The min-based grid gives 7; set_value snaps it to 6 on the zero-based one.
		{ "min-based grid, then snapped again", 1, 11, 3, false, 0.5, 6 },
		{ "no snap with step 0", 0, 10, 0, false, 0.25, 2.5 },
		{ "exp from 0 starts at 1", 0, 100, 0, true, 0, 1 },
		{ "exp to 1 reaches max", 0, 100, 0, true, 1, 100 },
		{ "exp from 1", 1, 100, 0, true, 0, 1 },
		{ "exp middle with min 1", 1, 100, 0, true, 0.5, 10 },
		{ "exp end with min 1", 1, 100, 0, true, 1, 100 },
		{ "clamped above", 0, 10, 1, false, 3, 10 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		RangeProbe *r = probe("R", false);
		r->set_min(c.min);
		r->set_max(c.max);
		r->set_step(c.step);
		r->set_exp_ratio(c.exp);
		r->set_value(c.min + 0.5);
		r->set_as_ratio(c.ratio);
		EXPECT_NEAR(r->get_value(), c.value, 1e-9);
		free_owned();
	}
}

TEST_F(RangeTest, ExpRatioReadMatchesTheFloatLogarithm) {
	// Recomputed outside the engine: python3 -c "import math; print(math.log2(10)/math.log2(100))"
	// gives 0.5; the engine narrows the value to a float and takes its logarithm in float.
	RangeProbe *r = probe("R", false);
	r->set_min(1);
	r->set_max(100);
	r->set_step(0);
	r->set_exp_ratio(true);
	r->set_value(10);
	const double expected = double(logf(10.0f)) / 0.6931471805599453 / (std::log(100.0) / 0.6931471805599453);
	EXPECT_EQ(r->get_as_ratio(), expected);
	EXPECT_NEAR(r->get_as_ratio(), 0.5, 1e-6);
	free_owned();
}

TEST_F(RangeTest, RatioReadEdges) {
	RangeProbe *r = probe("R", false);
	r->set_step(0);
	r->set_value(25);
	EXPECT_EQ(r->get_as_ratio(), 0.25);
	// A value stored below min (allow_lesser) reads as ratio 0.
	r->set_allow_lesser(true);
	r->set_value(-5);
	EXPECT_EQ(r->get_as_ratio(), 0.0);
	// min = max, or closer than the tolerance: 1 whatever the value.
	r->set_min(50);
	r->set_max(50);
	EXPECT_EQ(r->get_as_ratio(), 1.0);
	r->set_max(50.0000001);
	EXPECT_EQ(r->get_as_ratio(), 1.0);
	free_owned();
}

TEST_F(RangeTest, TogglingAFlagReclampsNothing) {
	RangeProbe *r = probe("R");
	r->set_allow_lesser(true);
	r->set_value(-5);
	signals->lines.clear();
	r->set_allow_lesser(false);
	EXPECT_EQ(r->get_value(), -5);
	EXPECT_TRUE(signals->lines.empty());
	r->set_value(-5);
	EXPECT_EQ(r->get_value(), 0);
}

TEST_F(RangeTest, SettersRefuseNumbersThatAreNotFinite) {
	RangeProbe *r = probe("R");
	r->set_value(30);
	signals->lines.clear();
	const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
		-std::numeric_limits<double>::infinity() };
	ReportCapture capture;
	for (double v : bad) {
		r->set_value(v);
		r->set_min(v);
		r->set_max(v);
		r->set_step(v);
		r->set_page(v);
		r->set_as_ratio(v);
	}
	EXPECT_EQ(capture.count(), 18u);
	EXPECT_EQ(r->get_value(), 30);
	EXPECT_EQ(r->get_min(), 0);
	EXPECT_EQ(r->get_max(), 100);
	EXPECT_EQ(r->get_step(), 1);
	EXPECT_EQ(r->get_page(), 0);
	EXPECT_TRUE(signals->lines.empty());
	// A snap that overflows is refused too.
	r->set_allow_greater(true);
	r->set_step(1e-300);
	r->set_value(1e300);
	EXPECT_EQ(r->get_value(), 30);
}

TEST_F(RangeTest, BoundsAreListedBeforeTheValue) {
	RangeProbe *r = probe("R", false);
	List<PropertyInfo> props;
	r->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		const std::string n = String(p.name).utf8().get_data();
		if (n == "min_value" || n == "max_value" || n == "step" || n == "page" || n == "value" || n == "ratio") {
			names.push_back(n);
			if (n == "ratio") {
				EXPECT_EQ(p.usage, 0u);
			}
		}
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "min_value", "max_value", "step", "page", "value", "ratio" }));
	// Loaded in list order, a saved value is clamped against the saved bounds.
	r->set("min_value", 10);
	r->set("max_value", 20);
	r->set("value", 50);
	EXPECT_EQ(r->get_value(), 20);
	free_owned();
}

TEST_F(RangeTest, AHandlerMayFreeTheRangeItHears) {
	// A bound setter whose "value_changed" frees the range, and a share whose "changed"
	// frees the joining range: the rest of the broadcast skips them. The object model
	// reports each free from inside an emission.
	ReportCapture capture;
	RangeFreer freer;
	RangeProbe *a = probe("A");
	RangeProbe *b = probe("B");
	a->share(b);
	a->set_value(60);
	freer.target = a;
	a->connect("value_changed", &freer, "on_value");
	signals->lines.clear();
	b->set_max(50);
	EXPECT_EQ(freer.target, nullptr);
	EXPECT_EQ(b->get_value(), 50);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "A hook 50", "A value_changed 50", "B hook 50", "B value_changed 50",
									  "B changed" }));

	RangeProbe *c = probe("C");
	freer.target = c;
	c->connect("changed", &freer, "on_changed");
	b->share(c);
	EXPECT_EQ(freer.target, nullptr);
	b->set_value(10);
	EXPECT_EQ(b->get_value(), 10);
	EXPECT_EQ(capture.count(), 2u);
}

namespace {

// A range that shares its record with no other, freed by its own handler: a value change
// inside a bound setter, and the "changed" of a step, end with the handler.
TEST_F(RangeTest, ALoneRangeFreedByItsHandlerIsToldNothingMore) {
	ReportCapture capture;
	RangeFreer freer;
	RangeProbe *a = probe("A");
	a->set_value(60);
	freer.target = a;
	a->connect("value_changed", &freer, "on_value");
	signals->lines.clear();
	a->set_max(50);
	EXPECT_EQ(freer.target, nullptr);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "A hook 50", "A value_changed 50" }));

	RangeProbe *b = probe("B");
	freer.target = b;
	b->connect("changed", &freer, "on_changed");
	signals->lines.clear();
	b->set_step(0.5);
	EXPECT_EQ(freer.target, nullptr);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "B changed" }));
	EXPECT_EQ(capture.count(), 2u);
}

} // namespace

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "scene/animation/tween.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "support/easing_equations.h"
#include "support/easing_formulas.h"

// Tweens and the easing equations against plain C++ doing the same work in the same run:
// - 10,000 float tweens of one Tween node over 600 idle frames of a scene tree, against a
//   plain loop that advances 10,000 times, evaluates the same equation through the table
//   and writes the result with Object::set_indexed to the same properties;
// - the 44 equations through the table over 10^6 points each, against a switch that
//   calls the same formulas directly, where the compiler may inline them.
// Further rows stand beside the references (by id, records by id, runtime arguments) to
// show how much of a difference the reference's shortcuts make. The figures are
// measurements, none of them a target.
// Run with --benchmark_enable_random_interleaving=true; every case repeats five times.

namespace {

const int TWEENS = 10000;
const int FRAMES = 600;
const float FRAME_STEP = 1.0f / 60.0f;
// Long enough that no record finishes however many iterations run.
const float DURATION = 1e9f;
const int POINTS = 1000000;

class BenchTarget : public Object {
	ZARVO_CLASS(BenchTarget, Object);

	float value = 0;

protected:
	static void register_methods() {
		ClassDB::bind_method("set_value", &BenchTarget::set_value);
		ClassDB::bind_method("get_value", &BenchTarget::get_value);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
	}

public:
	void set_value(float p_value) { value = p_value; }
	float get_value() const { return value; }
};

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	ClassDB::register_class<BenchTarget>();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	atexit(engine_down);
}

std::vector<BenchTarget *> make_targets() {
	std::vector<BenchTarget *> targets;
	for (int i = 0; i < TWEENS; i++) {
		BenchTarget *target = new_object<BenchTarget>();
		target->post_initialize();
		targets.push_back(target);
	}
	return targets;
}

void free_targets(std::vector<BenchTarget *> &p_targets) {
	for (BenchTarget *target : p_targets) {
		free_object(target);
	}
	p_targets.clear();
}

} // namespace

// ---- 10,000 float tweens ----

static void BM_TweenFloatFrames(benchmark::State &state) {
	engine_up();
	std::vector<BenchTarget *> targets = make_targets();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Tween *tween = new_object<Tween>();
	tween->post_initialize();
	tree->get_root()->add_child(tween);
	for (BenchTarget *target : targets) {
		tween->interpolate_property(target, NodePath(":value"), 0.0f, 1.0f, DURATION, Tween::TRANS_QUAD,
				Tween::EASE_IN_OUT);
	}
	tween->start();
	tree->idle(FRAME_STEP);
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			tree->idle(FRAME_STEP);
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * TWEENS);
	tree->finish();
	free_object(tree);
	free_targets(targets);
}
BENCHMARK(BM_TweenFloatFrames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_PlainFloatFrames(benchmark::State &state) {
	engine_up();
	std::vector<BenchTarget *> targets = make_targets();
	std::vector<float> elapsed(size_t(TWEENS), 0.0f);
	Vector<StringName> key;
	key.push_back(StringName("value"));
	const easing::Equation equation = easing::table[easing::TRANSITION_QUAD][easing::EASE_IN_OUT];
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			for (int i = 0; i < TWEENS; i++) {
				elapsed[size_t(i)] += FRAME_STEP;
				const float value = equation(elapsed[size_t(i)], 0.0f, 1.0f, DURATION);
				targets[size_t(i)]->set_indexed(key, value);
			}
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * TWEENS);
	free_targets(targets);
}
BENCHMARK(BM_PlainFloatFrames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Beside the reference, not instead of it: the same plain loop, but it also finds each
// object by its id every frame, as anything must that drives objects which may be freed
// meanwhile. The difference to the tween is then the tween's own work.
static void BM_PlainFloatFramesById(benchmark::State &state) {
	engine_up();
	std::vector<BenchTarget *> targets = make_targets();
	std::vector<ObjectID> ids;
	for (BenchTarget *target : targets) {
		ids.push_back(target->get_instance_id());
	}
	std::vector<float> elapsed(size_t(TWEENS), 0.0f);
	Vector<StringName> key;
	key.push_back(StringName("value"));
	const easing::Equation equation = easing::table[easing::TRANSITION_QUAD][easing::EASE_IN_OUT];
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			for (int i = 0; i < TWEENS; i++) {
				elapsed[size_t(i)] += FRAME_STEP;
				const float value = equation(elapsed[size_t(i)], 0.0f, 1.0f, DURATION);
				if (Object *object = ObjectDB::get_instance(ids[size_t(i)])) {
					object->set_indexed(key, value);
				}
			}
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * TWEENS);
	free_targets(targets);
}
BENCHMARK(BM_PlainFloatFramesById)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Beside the reference, not instead of it: what the frame step must do for each record,
// laid out as densely as it can be. Each record keeps the state the step reads (whether it
// is active or finished, its elapsed time, delay and duration, its equation, the driven
// object's id and key, its base and change); every frame each record is checked, its
// object found by id, its time advanced and tested against the delay and the end, and the
// eased value written. No signals, no list, no value types: the difference to the tween
// is then how its records are kept and what its step does besides.
static void BM_PlainFloatRecordsById(benchmark::State &state) {
	engine_up();
	std::vector<BenchTarget *> targets = make_targets();
	struct Record {
		bool active = true;
		bool finished = false;
		uint8_t trans = easing::TRANSITION_QUAD;
		uint8_t ease = easing::EASE_IN_OUT;
		float elapsed = 0;
		float delay = 0;
		float duration = DURATION;
		float b = 0;
		float c = 1;
		ObjectID id = 0;
		Vector<StringName> key;
	};
	Vector<StringName> key;
	key.push_back(StringName("value"));
	std::vector<Record> records(targets.size());
	for (size_t i = 0; i < targets.size(); i++) {
		records[i].id = targets[i]->get_instance_id();
		records[i].key = key;
	}
	for (auto _ : state) {
		for (int frame = 0; frame < FRAMES; frame++) {
			for (Record &record : records) {
				if (!record.active || record.finished) {
					continue;
				}
				Object *object = ObjectDB::get_instance(record.id);
				if (!object) {
					continue;
				}
				record.elapsed += FRAME_STEP;
				if (record.elapsed < record.delay) {
					continue;
				}
				if (record.elapsed > record.delay + record.duration) {
					record.elapsed = record.delay + record.duration;
					record.finished = true;
				}
				const easing::Equation equation = easing::table[record.trans][record.ease];
				const float value = equation(record.elapsed - record.delay, record.b, record.c, record.duration);
				object->set_indexed(record.key, value);
			}
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * FRAMES * TWEENS);
	free_targets(targets);
}
BENCHMARK(BM_PlainFloatRecordsById)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- The 44 equations ----

static void BM_EasingTable(benchmark::State &state) {
	for (auto _ : state) {
		float sum = 0;
		for (int trans = 0; trans < easing::TRANSITION_COUNT; trans++) {
			for (int ease = 0; ease < easing::EASE_COUNT; ease++) {
				const easing::Equation equation = easing::table[trans][ease];
				for (int i = 0; i < POINTS; i++) {
					sum += equation(float(i) / POINTS, 0.0f, 1.0f, 1.0f);
				}
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 44 * POINTS);
}
BENCHMARK(BM_EasingTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

namespace {

float by_switch(int p_entry, float t, float b, float c, float d) {
	using namespace easing::formulas;
	switch (p_entry) {
		case 0:
		case 1:
		case 2:
		case 3:
			return linear::in(t, b, c, d);
		case 4:
			return sine::in(t, b, c, d);
		case 5:
			return sine::out(t, b, c, d);
		case 6:
			return sine::in_out(t, b, c, d);
		case 7:
			return out_in<sine::out, sine::in>(t, b, c, d);
		case 8:
			return quint::in(t, b, c, d);
		case 9:
			return quint::out(t, b, c, d);
		case 10:
			return quint::in_out(t, b, c, d);
		case 11:
			return out_in<quint::out, quint::in>(t, b, c, d);
		case 12:
			return quart::in(t, b, c, d);
		case 13:
			return quart::out(t, b, c, d);
		case 14:
			return quart::in_out(t, b, c, d);
		case 15:
			return out_in<quart::out, quart::in>(t, b, c, d);
		case 16:
			return quad::in(t, b, c, d);
		case 17:
			return quad::out(t, b, c, d);
		case 18:
			return quad::in_out(t, b, c, d);
		case 19:
			return out_in<quad::out, quad::in>(t, b, c, d);
		case 20:
			return expo::in(t, b, c, d);
		case 21:
			return expo::out(t, b, c, d);
		case 22:
			return expo::in_out(t, b, c, d);
		case 23:
			return out_in<expo::out, expo::in>(t, b, c, d);
		case 24:
			return elastic::in(t, b, c, d);
		case 25:
			return elastic::out(t, b, c, d);
		case 26:
			return elastic::in_out(t, b, c, d);
		case 27:
			return out_in<elastic::out, elastic::in>(t, b, c, d);
		case 28:
			return cubic::in(t, b, c, d);
		case 29:
			return cubic::out(t, b, c, d);
		case 30:
			return cubic::in_out(t, b, c, d);
		case 31:
			return out_in<cubic::out, cubic::in>(t, b, c, d);
		case 32:
			return circ::in(t, b, c, d);
		case 33:
			return circ::out(t, b, c, d);
		case 34:
			return circ::in_out(t, b, c, d);
		case 35:
			return out_in<circ::out, circ::in>(t, b, c, d);
		case 36:
			return bounce::in(t, b, c, d);
		case 37:
			return bounce::out(t, b, c, d);
		case 38:
			return bounce::in_out(t, b, c, d);
		case 39:
			return out_in<bounce::out, bounce::in>(t, b, c, d);
		case 40:
			return back::in(t, b, c, d);
		case 41:
			return back::out(t, b, c, d);
		case 42:
			return back::in_out(t, b, c, d);
		default:
			return out_in<back::out, back::in>(t, b, c, d);
	}
}

} // namespace

static void BM_EasingSwitch(benchmark::State &state) {
	for (auto _ : state) {
		float sum = 0;
		for (int entry = 0; entry < 44; entry++) {
			for (int i = 0; i < POINTS; i++) {
				sum += by_switch(entry, float(i) / POINTS, 0.0f, 1.0f, 1.0f);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 44 * POINTS);
}
BENCHMARK(BM_EasingSwitch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Beside the reference, not instead of it: the same switch, but b, c and d are not known to
// the compiler, as the table's functions cannot know them. In the reference they are the
// constants 0, 1 and 1, which fold the divisions and products around each formula away.
static void BM_EasingSwitchRuntimeArguments(benchmark::State &state) {
	// Read through volatiles: benchmark::DoNotOptimize on a float lvalue does not keep its
	// value here (0, 1 and 1 came out as 0, -5.4e11 and a denormal).
	static volatile float runtime_b = 0.0f;
	static volatile float runtime_c = 1.0f;
	static volatile float runtime_d = 1.0f;
	const float b = runtime_b;
	const float c = runtime_c;
	const float d = runtime_d;
	for (auto _ : state) {
		float sum = 0;
		for (int entry = 0; entry < 44; entry++) {
			for (int i = 0; i < POINTS; i++) {
				sum += by_switch(entry, float(i) / POINTS, b, c, d);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 44 * POINTS);
}
BENCHMARK(BM_EasingSwitchRuntimeArguments)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

#include <benchmark/benchmark.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/object.h"
#include "core/string_name.h"

// Calls through the object model against a direct C++ virtual call in the same run: a
// bound method through Object::call with 0, 1 and 3 arguments, and a property read and
// write by name through the registered accessors.

namespace {

class BenchTarget : public Object {
	ZARVO_CLASS(BenchTarget, Object);

	int value = 0;

protected:
	static void register_methods() {
		ClassDB::bind_method("get_value", &BenchTarget::get_value);
		ClassDB::bind_method("set_value", &BenchTarget::set_value);
		ClassDB::bind_method("sum3", &BenchTarget::sum3);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}

public:
	virtual int get_value() const { return value; }
	virtual void set_value(int p_value) { value = p_value; }
	virtual int sum3(int p_a, int p_b, int p_c) { return p_a + p_b + p_c; }
};

// The engine pieces the calls need, set up once for the whole run.
BenchTarget *target() {
	static BenchTarget *instance = []() {
		StringName::setup();
		CoreNameTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<BenchTarget>();
		return static_cast<BenchTarget *>(ClassDB::instance("BenchTarget"));
	}();
	return instance;
}

} // namespace

static void BM_DirectVirtualCall0(benchmark::State &state) {
	BenchTarget *t = target();
	for (auto _ : state) {
		// The pointer is opaque to the optimiser, so the call stays virtual.
		benchmark::DoNotOptimize(t);
		benchmark::DoNotOptimize(t->get_value());
	}
}
BENCHMARK(BM_DirectVirtualCall0);

static void BM_DirectVirtualCall3(benchmark::State &state) {
	BenchTarget *t = target();
	int a = 1, b = 2, c = 3;
	for (auto _ : state) {
		benchmark::DoNotOptimize(t);
		benchmark::DoNotOptimize(t->sum3(a, b, c));
	}
}
BENCHMARK(BM_DirectVirtualCall3);

static void BM_ObjectCall0(benchmark::State &state) {
	BenchTarget *t = target();
	const StringName method("get_value");
	Variant::CallError error;
	for (auto _ : state) {
		benchmark::DoNotOptimize(t->call(method, nullptr, 0, error));
	}
}
BENCHMARK(BM_ObjectCall0);

static void BM_ObjectCall1(benchmark::State &state) {
	BenchTarget *t = target();
	const StringName method("set_value");
	const Variant arg = 5;
	const Variant *args[1] = { &arg };
	Variant::CallError error;
	for (auto _ : state) {
		benchmark::DoNotOptimize(t->call(method, args, 1, error));
	}
}
BENCHMARK(BM_ObjectCall1);

static void BM_ObjectCall3(benchmark::State &state) {
	BenchTarget *t = target();
	const StringName method("sum3");
	const Variant a = 1, b = 2, c = 3;
	const Variant *args[3] = { &a, &b, &c };
	Variant::CallError error;
	for (auto _ : state) {
		benchmark::DoNotOptimize(t->call(method, args, 3, error));
	}
}
BENCHMARK(BM_ObjectCall3);

static void BM_PropertyGet(benchmark::State &state) {
	BenchTarget *t = target();
	const StringName property("value");
	for (auto _ : state) {
		benchmark::DoNotOptimize(t->get(property));
	}
}
BENCHMARK(BM_PropertyGet);

static void BM_PropertySet(benchmark::State &state) {
	BenchTarget *t = target();
	const StringName property("value");
	const Variant value = 7;
	for (auto _ : state) {
		t->set(property, value);
	}
	benchmark::DoNotOptimize(t->get_value());
}
BENCHMARK(BM_PropertySet);

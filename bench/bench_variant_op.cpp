#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>

#include "core/ustring.h"
#include "core/variant.h"

// The operator table through Variant::evaluate (int + int, float * float, String +
// String) against a plain std::variant of the same kinds, dispatched with std::visit over
// both operands, doing the same work in the same run: it too decides by the operator and
// both operand types, rejects pairs it does not know, and builds its result as a new
// value returned by value. The engine's String is UTF-32 with a shared buffer; the
// reference uses std::u32string on the system heap.

namespace {

enum RefOp {
	REF_ADD,
	REF_MULTIPLY,
};

typedef std::variant<std::monostate, bool, int64_t, double, std::u32string> RefValue;

template <class... F>
struct Overloaded : F... {
	using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

RefValue reference_evaluate(RefOp p_op, const RefValue &p_a, const RefValue &p_b, bool &r_valid) {
	r_valid = true;
	return std::visit(
			Overloaded{
					[&](int64_t p_x, int64_t p_y) -> RefValue {
						return p_op == REF_ADD ? int64_t(uint64_t(p_x) + uint64_t(p_y)) : int64_t(uint64_t(p_x) * uint64_t(p_y));
					},
					[&](double p_x, double p_y) -> RefValue { return p_op == REF_ADD ? p_x + p_y : p_x * p_y; },
					[&](const std::u32string &p_x, const std::u32string &p_y) -> RefValue {
						if (p_op != REF_ADD) {
							r_valid = false;
							return RefValue();
						}
						return p_x + p_y;
					},
					[&](const auto &, const auto &) -> RefValue {
						r_valid = false;
						return RefValue();
					} },
			p_a, p_b);
}

void BM_Evaluate_IntAdd(benchmark::State &p_state) {
	Variant a = int64_t(12345);
	Variant b = int64_t(678);
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		Variant r = Variant::evaluate(Variant::OP_ADD, a, b);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Evaluate_IntAdd);

void BM_Reference_IntAdd(benchmark::State &p_state) {
	RefValue a = int64_t(12345);
	RefValue b = int64_t(678);
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		RefValue r = reference_evaluate(REF_ADD, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Reference_IntAdd);

void BM_Evaluate_FloatMultiply(benchmark::State &p_state) {
	Variant a = 1.5;
	Variant b = 2.25;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		Variant r = Variant::evaluate(Variant::OP_MULTIPLY, a, b);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Evaluate_FloatMultiply);

void BM_Reference_FloatMultiply(benchmark::State &p_state) {
	RefValue a = 1.5;
	RefValue b = 2.25;
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		RefValue r = reference_evaluate(REF_MULTIPLY, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Reference_FloatMultiply);

// Short names joined, as scripts build paths and messages.
void BM_Evaluate_StringAdd(benchmark::State &p_state) {
	Variant a = "player_";
	Variant b = "health";
	for (auto _ : p_state) {
		Variant r = Variant::evaluate(Variant::OP_ADD, a, b);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Evaluate_StringAdd);

void BM_Reference_StringAdd(benchmark::State &p_state) {
	RefValue a = std::u32string(U"player_");
	RefValue b = std::u32string(U"health");
	bool valid;
	for (auto _ : p_state) {
		RefValue r = reference_evaluate(REF_ADD, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_Reference_StringAdd);

// The interpreter's form: the result goes into a slot that lives on, so neither side
// builds and destroys a value per operation.
void BM_ApplyIntoSlot_IntAdd(benchmark::State &p_state) {
	Variant a = int64_t(12345);
	Variant b = int64_t(678);
	Variant r;
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		Variant::apply_operator(Variant::OP_ADD, a, b, r, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ApplyIntoSlot_IntAdd);

void BM_ReferenceIntoSlot_IntAdd(benchmark::State &p_state) {
	RefValue a = int64_t(12345);
	RefValue b = int64_t(678);
	RefValue r;
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		r = reference_evaluate(REF_ADD, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ReferenceIntoSlot_IntAdd);

void BM_ApplyIntoSlot_FloatMultiply(benchmark::State &p_state) {
	Variant a = 1.5;
	Variant b = 2.25;
	Variant r;
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		Variant::apply_operator(Variant::OP_MULTIPLY, a, b, r, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ApplyIntoSlot_FloatMultiply);

void BM_ReferenceIntoSlot_FloatMultiply(benchmark::State &p_state) {
	RefValue a = 1.5;
	RefValue b = 2.25;
	RefValue r;
	bool valid;
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(a);
		r = reference_evaluate(REF_MULTIPLY, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ReferenceIntoSlot_FloatMultiply);

void BM_ApplyIntoSlot_StringAdd(benchmark::State &p_state) {
	Variant a = "player_";
	Variant b = "health";
	Variant r;
	bool valid;
	for (auto _ : p_state) {
		Variant::apply_operator(Variant::OP_ADD, a, b, r, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ApplyIntoSlot_StringAdd);

void BM_ReferenceIntoSlot_StringAdd(benchmark::State &p_state) {
	RefValue a = std::u32string(U"player_");
	RefValue b = std::u32string(U"health");
	RefValue r;
	bool valid;
	for (auto _ : p_state) {
		r = reference_evaluate(REF_ADD, a, b, valid);
		benchmark::DoNotOptimize(r);
	}
}
BENCHMARK(BM_ReferenceIntoSlot_StringAdd);

} // namespace

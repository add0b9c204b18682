#ifndef ZARVO_VARIANT_CALL_TEST_SUPPORT_H
#define ZARVO_VARIANT_CALL_TEST_SUPPORT_H

// Calls built-in methods by name the way a script does, for the tests of the method
// families.

#include <string>
#include <vector>

#include "core/variant.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

// p_self.p_method(p_args...) through Variant::call; the call must succeed.
inline Variant call_method(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args = {}) {
	std::vector<const Variant *> argptrs;
	for (const Variant &arg : p_args) {
		argptrs.push_back(&arg);
	}
	Variant::CallError error;
	Variant ret = p_self.call_returning(p_method, argptrs.empty() ? nullptr : argptrs.data(), int(argptrs.size()), error);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
	return ret;
}

// One call of a table: the value called on, the arguments, the result's text form, the
// value's text form afterwards, and the condition of the one report it makes ("" for
// none).
struct MethodCase {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	std::string result;
	std::string self_after;
	std::string report;
};

// The text form, with the elements of every pooled array spelled out.
inline std::string shown(const Variant &p_value) {
	if (p_value.get_type() >= Variant::POOL_BYTE_ARRAY) {
		return text(Variant::convert_to_Array(p_value));
	}
	return text(p_value);
}

inline void run_method_cases(const std::vector<MethodCase> &p_cases) {
	for (const MethodCase &c : p_cases) {
		Variant self = c.self;
		SCOPED_TRACE(shown(self) + "." + c.method + " with " + std::to_string(c.args.size()) + " argument(s)");
		ReportCapture capture;
		const Variant result = call_method(self, c.method, c.args);
		EXPECT_EQ(shown(result), c.result);
		EXPECT_EQ(shown(self), c.self_after);
		if (c.report.empty()) {
			EXPECT_EQ(capture.count(), 0u);
		} else {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, c.report);
		}
	}
}

// A call that leaves its value unchanged and reports nothing: the value called on, the
// method, the arguments and the result's text form.
struct PureCase {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	std::string result;
};

inline void run_pure_cases(const std::vector<PureCase> &p_cases) {
	std::vector<MethodCase> cases;
	for (const PureCase &c : p_cases) {
		cases.push_back({ c.self, c.method, c.args, c.result, shown(c.self), "" });
	}
	run_method_cases(cases);
}

#endif // ZARVO_VARIANT_CALL_TEST_SUPPORT_H
